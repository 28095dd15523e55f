// Bounded decoding in the modern listing: every packet body and subpacket is
// decoded within its declared length. A decoder that would read past the end
// stops there with a warning, and the listing goes on at the declared end,
// where the classic listing goes on reading wherever the decoder left off.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "packets.h"

namespace {

using namespace std::string_literals;

const std::string USER_ID = hex("b4 02 68 69");  // "hi"
const std::string USER_ID_OUT = "Old: User ID Packet(tag 13)(2 bytes)\n\tUser ID - hi\n";

const std::string SHORT_SUB = "vorpex: subpacket too short for its fields.\n";
const std::string PAST_AREA = "vorpex: subpacket runs past the end of its area.\n";
const std::string SHORT_BODY = "vorpex: packet body too short for its fields.\n";

// A v4 signature whose hashed area is `area` (its declared length is the
// area's own), no unhashed subpackets, the hash prefix ab cd and an RSA
// integer of 0 bits.
std::string signature(const std::string& area) {
  return packet(2, hex("04 00 01 02") + be16(area.size()) + area + hex("00 00 ab cd 00 00"));
}

std::string signature_out(const std::string& area, const std::string& lines) {
  return "New: Signature Packet(tag 2)(" + std::to_string(area.size() + 12) + " bytes)\n" + SIG_HEAD + lines + SIG_TAIL;
}

const Case CASES[] = {
    // The example of the field: a creation time subpacket that declares 2
    // octets (the type and one octet of the time). The classic listing reads
    // four octets of time and lists what follows as subpackets.
    {"short subpacket, classic",
     {"-u"},
     signature(hex("02 02 5f")) + USER_ID,
     "New: Signature Packet(tag 2)(15 bytes)\n" + SIG_HEAD +
         "\tHashed Sub: signature creation time(sub 2)(1 bytes)\n"
         "\t\tTime - Sat Jul  4 04:08:11 UTC 2020\n"
         "\tSub: unknown(sub 52, critical)(-1 bytes)\n"
         "\tSub: unknown(sub 104)(1 bytes)\n",
     "vorpex: unexpected end of file.\n",
     1},
    {"short subpacket, modern",
     {"--modern", "-u"},
     signature(hex("02 02 5f")) + USER_ID,
     signature_out(hex("02 02 5f"), "\tHashed Sub: signature creation time(sub 2)(1 bytes)\n") + USER_ID_OUT,
     SHORT_SUB,
     0},
    // The subpackets after a short one are listed from its declared end.
    {"subpacket after a short one",
     {"--modern", "-u"},
     signature(hex("02 02 5f  02 19 01")),
     signature_out(hex("02 02 5f  02 19 01"),
                   "\tHashed Sub: signature creation time(sub 2)(1 bytes)\n"
                   "\tHashed Sub: primary User ID(sub 25)(1 bytes)\n"
                   "\t\tPrimary - Yes\n"),
     SHORT_SUB,
     0},
    // A key ID subpacket of 3 octets: its line is ended where the octets end.
    {"line cut at the subpacket end",
     {"--modern", "-u"},
     signature(hex("04 10 01 02 03")),
     signature_out(hex("04 10 01 02 03"),
                   "\tHashed Sub: issuer key ID(sub 16)(3 bytes)\n"
                   "\t\tKey ID - 0x010203\n"),
     SHORT_SUB,
     0},
    // A subpacket whose length runs past its area stops at the area's end.
    {"subpacket past its area",
     {"--modern", "-u"},
     signature(hex("09 10 01 02 03")),
     signature_out(hex("09 10 01 02 03"),
                   "\tHashed Sub: issuer key ID(sub 16)(8 bytes)\n"
                   "\t\tKey ID - 0x010203\n"),
     SHORT_SUB,
     0},
    // A subpacket header cut by the end of the area.
    {"subpacket header past its area",
     {"--modern", "-u"},
     signature(hex("ff 00")),
     signature_out(hex("ff 00"), ""),
     PAST_AREA,
     0},
    // A body too short for its fields: the next packet is still listed.
    {"short packet body",
     {"--modern", "-u"},
     hex("c6 03 04 5f 00") + USER_ID,
     "New: Public Key Packet(tag 6)(3 bytes)\n\tVer 4 - new\n" + USER_ID_OUT,
     SHORT_BODY,
     0},
    {"short packet body, classic",
     {"-u"},
     hex("c6 03 04 5f 00") + USER_ID,
     "New: Public Key Packet(tag 6)(3 bytes)\n"
     "\tVer 4 - new\n"
     "\tPublic key creation time - Sat Jul  4 16:53:22 UTC 2020\n"
     "\tPub alg - unknown(pub 104)\n"
     "\tUnknown public key(pub 104)\n"
     "New: ",
     "vorpex: unexpected end of file.\n",
     1},
    // What a decoder leaves of its body is passed over.
    {"octets after the fields",
     {"--modern", "-u"},
     hex("cd 04 01 02 03 04") + USER_ID,
     "New: User ID Packet(tag 13)(4 bytes)\n\tUser ID - \x01\x02\x03\x04\n" + USER_ID_OUT,
     "",
     0},
    // A partial body is decoded within its first chunk.
    {"partial body, first chunk",
     {"--modern", "-u"},
     hex("c6 e0 04  01 00") + USER_ID,
     "New: Public Key Packet(tag 6)(1 bytes) partial start\n"
     "\tVer 4 - new\n"
     "New: \t(1 bytes) partial end\n" +
         USER_ID_OUT,
     SHORT_BODY,
     0},
    // The input's end inside a body is still the end of the input.
    {"end of input inside a fenced body",
     {"--modern", "-u"},
     hex("cd 04 01 02"),
     "New: User ID Packet(tag 13)(4 bytes)\n\tUser ID - \x01\x02",
     "vorpex: unexpected end of file.\n",
     1},
};

class Bounded : public CaseTest {};
TEST_P(Bounded, ListsExactly) { expect_exact(); }
INSTANTIATE_TEST_SUITE_P(Cases, Bounded, testing::ValuesIn(CASES), CaseName());

// The JSON listing carries the warning in the record of its packet and
// stays valid where a field was cut.
TEST(BoundedJson, WarningInTheRecord) {
  Result r = run({"--json"}, signature(hex("04 10 01 02 03")) + USER_ID);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("{\"key\":\"key_id\",\"value\":\"010203\"}]}]}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"warnings\":[\"subpacket too short for its fields.\"]}\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"tag\":13"), std::string::npos) << r.out;
}

}  // namespace
