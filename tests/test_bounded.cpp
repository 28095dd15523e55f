// Bounded decoding in the modern listing: every packet body and subpacket is
// decoded within its declared length. A decoder that would read past the end
// stops there with a warning, and the listing goes on at the declared end,
// where the classic listing goes on reading wherever the decoder left off.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "packets.h"
#include "streams.h"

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

// The same with an empty hashed area and `area` unhashed.
std::string unhashed_signature(const std::string& area) {
  return packet(2, hex("04 00 01 02  00 00") + be16(area.size()) + area + hex("ab cd 00 00"));
}

// Subpackets whose lengths run past the end of their area: the creation
// time declares 31 octets with 5 left, the issuer fingerprint 47 with 21,
// the image attribute 40 with 20.
const std::string TIME_PAST = hex("1f 02  5f 00 00 00 aa");
const std::string TIME_PAST_OUT =
    "signature creation time(sub 2)(30 bytes)\n"
    "\t\tTime - Sat Jul  4 04:05:20 UTC 2020\n";
const std::string FPR_PAST = hex("2f 21  04  01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14");
const std::string FPR_PAST_OUT =
    "\tHashed Sub: issuer fingerprint(sub 33)(46 bytes)\n"
    "\t\tKey version - 4\n"
    "\t\tFingerprint - 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 \n";
// An image header of 16 octets (version 1, JPEG), then 4 octets of image.
const std::string IMAGE_PAST = packet(17, hex("28 01  10 00 01 01  00 00 00 00 00 00 00 00 00 00 00 00  ff d8 ff e0"));
const std::string IMAGE_PAST_OUT =
    "New: User Attribute Packet(tag 17)(22 bytes)\n"
    "\tSub: image attribute(sub 1)(39 bytes)\n"
    "\t\tImage encoding - JPEG(enc 1)\n"
    "\t\tImage data(23 bytes)\n";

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
    // A subpacket whose length runs past its area stops at the area's end,
    // with the one warning that says so.
    {"subpacket past its area",
     {"--modern", "-u"},
     signature(hex("09 10 01 02 03")),
     signature_out(hex("09 10 01 02 03"),
                   "\tHashed Sub: issuer key ID(sub 16)(8 bytes)\n"
                   "\t\tKey ID - 0x010203\n"),
     PAST_AREA,
     0},
    // Its decoder reads what it needs within the area: the warning still
    // says that the length is wrong, and the next area and packet follow.
    {"creation time past the hashed area",
     {"--modern", "-u"},
     signature(TIME_PAST) + USER_ID,
     signature_out(TIME_PAST, "\tHashed Sub: " + TIME_PAST_OUT) + USER_ID_OUT,
     PAST_AREA,
     0},
    {"creation time past the unhashed area",
     {"--modern", "-u"},
     unhashed_signature(TIME_PAST) + USER_ID,
     signature_out(TIME_PAST, "\tSub: " + TIME_PAST_OUT) + USER_ID_OUT,
     PAST_AREA,
     0},
    {"subpackets after the one past the area are not read",
     {"--modern", "-u"},
     signature(TIME_PAST + hex("02 19 01")) + USER_ID,
     signature_out(TIME_PAST + hex("02 19 01"), "\tHashed Sub: " + TIME_PAST_OUT) + USER_ID_OUT,
     PAST_AREA,
     0},
    {"issuer fingerprint past the area",
     {"--modern", "-u"},
     signature(FPR_PAST) + USER_ID,
     signature_out(FPR_PAST, FPR_PAST_OUT) + USER_ID_OUT,
     PAST_AREA,
     0},
    {"image attribute past the packet body",
     {"--modern", "-u"},
     IMAGE_PAST + USER_ID,
     IMAGE_PAST_OUT + USER_ID_OUT,
     PAST_AREA,
     0},
    // A five-octet length of 2^31 and more runs past any area; the classic
    // count wraps around to a positive area left.
    {"five-octet subpacket length of 2^32 - 16",
     {"--modern", "-u"},
     signature(hex("ff ff ff ff f0 02  5f 00 00 00")) + USER_ID,
     signature_out(hex("ff ff ff ff f0 02  5f 00 00 00"),
                   "\tHashed Sub: signature creation time(sub 2)(-17 bytes)\n"
                   "\t\tTime - Sat Jul  4 04:05:20 UTC 2020\n") +
         USER_ID_OUT,
     PAST_AREA,
     0},
    // The classic listing reads the declared length into what follows.
    {"creation time past the hashed area, classic",
     {"-u"},
     signature(TIME_PAST) + USER_ID,
     "New: Signature Packet(tag 2)(19 bytes)\n" + SIG_HEAD + "\tHashed Sub: " + TIME_PAST_OUT +
         "\tSub: unknown(sub 43, critical)(-1 bytes)\n"
         "\tSub: reserved(sub 0)(3519 bytes)\n",
     "vorpex: unexpected end of file.\n",
     1},
    {"image attribute past the packet body, classic",
     {"-u"},
     IMAGE_PAST + USER_ID,
     IMAGE_PAST_OUT,
     "vorpex: unexpected end of file.\n",
     1},
    // A compressed data packet of length 0 has no algorithm octet: the
    // modern listing takes none from the next header, and lists that packet.
    {"compressed data of length 0",
     {"--modern"},
     hex("c8 00  a8 03 50 47 50") + USER_ID,
     "New: Compressed Data Packet(tag 8)\nOld: Marker Packet(tag 10)(3 bytes)\n\tString - ...\n" + USER_ID_OUT,
     SHORT_BODY,
     0},
    {"compressed data of length 0, old format",
     {"--modern"},
     hex("a0 00  a8 03 50 47 50"),
     "Old: Compressed Data Packet(tag 8)\nOld: Marker Packet(tag 10)(3 bytes)\n\tString - ...\n",
     SHORT_BODY,
     0},
    // The classic listing reads the algorithm octet whatever the length, and
    // ends there, in every build (no algorithm 168 is inflated).
    {"compressed data of length 0, classic",
     {},
     hex("c8 00  a8 03 50 47 50"),
     "New: Compressed Data Packet(tag 8)\n\tComp alg - unknown(comp 168)\n",
     "vorpex: can't uncompress without zlib/bzip2.\n",
     1},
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
// Each case of a subpacket past its area gives the same listing from a pipe
// as from a file (where a skip may seek), text and JSON alike.
TEST(SubpacketPastArea, FromAPipeAsFromAFile) {
  const std::vector<std::string> inputs = {signature(TIME_PAST) + USER_ID, unhashed_signature(TIME_PAST) + USER_ID,
                                           signature(FPR_PAST) + USER_ID, IMAGE_PAST + USER_ID};
  for (const std::string& input : inputs) {
    for (const char* listing : {"--modern", "--json"}) {
      Result file = run({listing, "-u"}, input);
      EXPECT_EQ(file.err, PAST_AREA) << listing;
      EXPECT_EQ(file.status, 0);
      EXPECT_EQ(run_pipe({listing, "-u"}, input), file) << listing;
    }
  }
}

// A subpacket that declares more than its area, where both are larger than
// the input block, so that the skip of its body would seek on a file: from a
// file and from a pipe, it stops at the area's end.
TEST(SubpacketPastArea, BeyondTheInputBlock) {
  const size_t area = 200'000;
  std::string input = packet_header(17, area) + hex("ff 00 04 93 e0  64") + std::string(area - 6, '\x11') + USER_ID;
  Result expected{
      "New: User Attribute Packet(tag 17)(200000 bytes)\n"
      "\tSub: private or experimental use(sub 100)(299999 bytes)\n" +
          USER_ID_OUT,
      PAST_AREA, 0};
  EXPECT_EQ(run({"--modern"}, input), expected);
  EXPECT_EQ(run_pipe({"--modern"}, input), expected);
}

// The JSON listing has the warning in the record of the packet whose area
// it is, and lists the next packet.
TEST(SubpacketPastArea, JsonRecord) {
  Result r = run({"--json"}, signature(TIME_PAST) + USER_ID);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> records = lines_of(r.out);
  ASSERT_EQ(records.size(), 4u) << r.out;
  // The subpacket declares 30 octets; its range ends with its area's.
  EXPECT_NE(records[1].find(R"("hashed_subpackets":{"offset":6,"header":{"offset":6,"length":2},)"
                            R"("subpackets":[{"offset":8,"header":{"offset":8,"length":2},"area":"hashed","type":2,)"
                            R"("name":"signature creation time","critical":false,"body_length":30,)"
                            R"("fields":{"creation_time":{"offset":10,"length":4,"value":1593835520,)"
                            R"("time":"2020-07-04T04:05:20Z"},"trailing":{"offset":14,"length":1}},"length":7}],)"
                            R"("length":9})"),
            std::string::npos)
      << records[1];
  EXPECT_TRUE(records[1].ends_with(R"("warnings":["subpacket runs past the end of its area."]})")) << records[1];
  EXPECT_NE(records[2].find(R"("tag":13)"), std::string::npos);
}

// Body lengths of 2^31 octets and more, in sparse files: `head`, then `gap`
// octets of zeros (a hole, passed over with a seek), then `tail`.
Result run_sparse(const std::vector<std::string>& args, const std::string& head, long long gap,
                  const std::string& tail) {
  FILE* f = std::tmpfile();
  if (!f) return {};
  std::fwrite(head.data(), 1, head.size(), f);
  fseeko(f, static_cast<off_t>(head.size() + static_cast<unsigned long long>(gap)), SEEK_SET);
  std::fwrite(tail.data(), 1, tail.size(), f);
  std::rewind(f);
  return run_streams(args, f);
}

// A literal data packet's fields: binary, no file name, a time; its body is
// then `length` octets in all.
const std::string LITERAL_FIELDS = hex("62 00 5f 00 00 00");
const std::string LITERAL_OUT =
    "\tFormat - binary\n"
    "\tFilename - \n"
    "\tFile modified time - Sat Jul  4 04:05:20 UTC 2020\n"
    "\tLiteral - ...\n";

struct LongBody {
  std::string name;
  std::vector<std::string> args;
  std::string header;
  long long length;  // of the body after the header
  std::string out;   // the listing before the user ID's
  bool user_id;      // the user ID after the body is listed
};

const LongBody LONG_BODIES[] = {
    {"five octets of 0xAAAAAAAA",
     {"--modern", "-u"},
     hex("cb ff aa aa aa aa"),
     0xAAAAAAAAll,
     "New: Literal Data Packet(tag 11)(2863311530 bytes)\n" + LITERAL_OUT,
     true},
    {"five octets of 0xFFFFFFFF",
     {"--modern", "-u"},
     hex("cb ff ff ff ff ff"),
     0xFFFFFFFFll,
     "New: Literal Data Packet(tag 11)(4294967295 bytes)\n" + LITERAL_OUT,
     true},
    {"old format, four octets of 0xFFFFFFFF",
     {"--modern", "-u"},
     hex("ae ff ff ff ff"),
     0xFFFFFFFFll,
     "Old: Literal Data Packet(tag 11)(4294967295 bytes)\n" + LITERAL_OUT,
     true},
    // The classic listing keeps RFC 4880's reading of its day: the body runs
    // to the end, and the decoder reads only its fixed fields.
    {"five octets of 0xFFFFFFFF, classic",
     {"-u"},
     hex("cb ff ff ff ff ff"),
     0xFFFFFFFFll,
     "New: Literal Data Packet(tag 11)(until eof)\n" + LITERAL_OUT,
     false},
    {"old format, four octets of 0xFFFFFFFF, classic",
     {"-u"},
     hex("ae ff ff ff ff"),
     0xFFFFFFFFll,
     "Old: Literal Data Packet(tag 11)(until eof)\n" + LITERAL_OUT,
     false},
};

void PrintTo(const LongBody& c, std::ostream* os) { *os << c.name; }

class LongBodyLength : public testing::TestWithParam<LongBody> {};

TEST_P(LongBodyLength, ListedAsTheyAre) {
  const LongBody& c = GetParam();
  Result r = run_sparse(c.args, c.header + LITERAL_FIELDS, c.length - 6, USER_ID);
  EXPECT_EQ(r, (Result{c.out + (c.user_id ? USER_ID_OUT : ""), "", 0}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LongBodyLength, testing::ValuesIn(LONG_BODIES), CaseName());

// A last chunk of 0xFFFFFFFF octets is skipped, and the next packet listed.
TEST(LongBodyLengths, LastChunkOf0xFFFFFFFF) {
  std::string head = hex("cb e3") + LITERAL_FIELDS + "xy" + hex("ff ff ff ff ff");
  Result r = run_sparse({"--modern", "-u"}, head, 0xFFFFFFFFll, USER_ID);
  EXPECT_EQ(r, (Result{"New: Literal Data Packet(tag 11)(8 bytes) partial start\n" + LITERAL_OUT +
                           "New: \t(4294967295 bytes) partial end\n" + USER_ID_OUT,
                       "", 0}));
  // The classic listing takes it for the end of the stream.
  r = run_sparse({"-u"}, head, 0xFFFFFFFFll, USER_ID);
  EXPECT_EQ(r, (Result{"New: Literal Data Packet(tag 11)(8 bytes) partial start\n" + LITERAL_OUT +
                           "New: \t(-1 bytes) partial end\n",
                       "", 0}));
}

// JSON has the lengths as unsigned numbers.
TEST(LongBodyLengths, JsonLengths) {
  Result r = run_sparse({"--json"}, hex("cb ff aa aa aa aa") + LITERAL_FIELDS, 0xAAAAAAAAll - 6, USER_ID);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> records = lines_of(r.out);
  ASSERT_EQ(records.size(), 4u) << r.out;
  EXPECT_NE(records[1].find(R"("length_form":"fixed","length_octets":5},"tag":11,)"), std::string::npos);
  EXPECT_NE(records[1].find(R"("body_length":2863311530,)"), std::string::npos) << records[1];
  // The literal data is the body less its six octets of fields, to the
  // packet's end (past INT_MAX octets).
  EXPECT_NE(records[1].find(R"("literal":{"offset":12,"length":2863311524}},"length":2863311536})"), std::string::npos)
      << records[1];
  EXPECT_NE(records[2].find(R"("tag":13)"), std::string::npos);

  std::string head = hex("cb e3") + LITERAL_FIELDS + "xy" + hex("ff ff ff ff ff");
  r = run_sparse({"--json"}, head, 0xFFFFFFFFll, USER_ID);
  records = lines_of(r.out);
  ASSERT_EQ(records.size(), 4u) << r.out;
  EXPECT_NE(records[1].find(R"({"offset":15,"length":4294967295,"header":{"offset":10,"length":5},"last":true}],)"
                            R"("length":4294967310})"),
            std::string::npos)
      << records[1];
}

// The JSON record of an empty compressed packet has the warning, and the
// packet after it its own record.
TEST(BoundedJson, EmptyCompressedPacket) {
  Result r = run({"--json"}, hex("c8 00  a8 03 50 47 50"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, SHORT_BODY);
  std::vector<std::string> records = lines_of(r.out);
  ASSERT_EQ(records.size(), 4u) << r.out;
  EXPECT_NE(records[1].find(R"("tag":8,"tag_name":"Compressed Data Packet","body_length":0,"fields":{},"length":2,)"
                            R"("warnings":["packet body too short for its fields."]})"),
            std::string::npos)
      << records[1];
  EXPECT_NE(records[2].find(R"("tag":10,)"), std::string::npos);
}

// A subpacket's warning is in the subpacket's object, not the record's.
TEST(BoundedJson, WarningInTheSubpacket) {
  Result r = run({"--json"}, signature(hex("04 10 01 02 03")) + USER_ID);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(R"("fields":{"key_id":{"offset":10,"length":3,"value":"010203"}},)"
                       R"("warnings":["subpacket too short for its fields."],"length":5}],"length":7},)"),
            std::string::npos)
      << r.out;
  std::vector<std::string> records = lines_of(r.out);
  ASSERT_GE(records.size(), 2u) << r.out;
  EXPECT_FALSE(records[1].ends_with(R"("warnings":["subpacket too short for its fields."]})")) << records[1];
  EXPECT_NE(r.out.find("\"tag\":13"), std::string::npos) << r.out;
}

}  // namespace
