// The subpacket walkers of signature areas and user attributes: area
// lengths, every subpacket length form, lengths that run past the area or
// wrap the count, critical bits, reserved and unassigned types.
//
// Signature areas sit in a version 4 RSA/SHA1 binary-document signature:
//   04 00 01 02 | hashed length, area | unhashed length, area | ab cd | 00 00
#include <gtest/gtest.h>

#include "harness.h"
#include "packets.h"

namespace {

const std::string NEXT = "New: Reserved(tag 0)(0 bytes)\n";
const std::string EOF_MSG = "vorpex: unexpected end of file.\n";

std::string sig(int len) { return "New: Signature Packet(tag 2)(" + std::to_string(len) + " bytes)\n" + SIG_HEAD; }
std::string created(const std::string& length, const std::string& time) {
  return "\tHashed Sub: signature creation time(sub 2)(" + length + " bytes)\n\t\tTime - " + time + "\n";
}
const std::string EPOCH = "Thu Jan  1 00:00:00 UTC 1970";

class Walkers : public CaseTest {};

TEST_P(Walkers, ListExactly) { expect_exact(); }

const Case SIGNATURE_AREA_CASES[] = {
    // Two octets are consumed for a length of 0 while the area count drops
    // by 1; the second subpacket thus lies past the declared 2 octets.
    {"subpacket length 0 shows -1",
     {},
     hex("c2 10  04 00 01 02  00 02  00 00  00 0b  00 00  ab cd  00 00"),
     sig(16) +
         "\tHashed Sub: reserved(sub 0)(-1 bytes)\n\tHashed Sub: preferred symmetric algorithms(sub 11)(-1 bytes)\n" +
         SIG_TAIL,
     "",
     0},
    {"a subpacket that runs past its area ends the walk",
     {},
     hex("c2 10  04 00 01 02  00 02  03 21 aa bb  00 00  ab cd  00 00"),
     sig(16) + "\tHashed Sub: unknown(sub 33)(2 bytes)\n" + SIG_TAIL,
     "",
     0},
    {"a decoder reading past its area",
     {"-u"},
     hex("c2 12  04 00 01 02  00 03  05 02 00 00 00 00  00 00  ab cd  00 00"),
     sig(18) + created("4", EPOCH) + SIG_TAIL,
     "",
     0},
    {"two-octet length 192 00",
     {},
     hex("c2 c0 0e  04 00 01 02  00 c2  c0 00 21") + std::string(191, '\0') + hex("00 00  ab cd  00 00"),
     sig(206) + "\tHashed Sub: unknown(sub 33)(191 bytes)\n" + SIG_TAIL,
     "",
     0},
    // Unlike a packet length, 224 is not a partial length here.
    {"two-octet length 224 00 is 8384",
     {},
     hex("89 20 ce  04 00 01 02  20 c2  e0 00 21") + std::string(8383, '\x55') + hex("00 00  ab cd  00 00"),
     "Old: Signature Packet(tag 2)(8398 bytes)\n" + SIG_HEAD + "\tHashed Sub: unknown(sub 33)(8383 bytes)\n" + SIG_TAIL,
     "",
     0},
    // 5 octets of length and 5 of subpacket use up the area of 10.
    {"a five-octet length costs five",
     {"-u"},
     hex("c2 16  04 00 01 02  00 0a  ff 00 00 00 05 02 00 00 00 00  00 00  ab cd  00 00"),
     sig(22) + created("4", EPOCH) + SIG_TAIL,
     "",
     0},
    {"a huge five-octet length ends the walk",
     {"-u"},
     hex("c2 16  04 00 01 02  00 0a  ff 7f ff ff ff 02 00 00 00 00  00 00  ab cd  00 00"),
     sig(22) + created("2147483646", EPOCH) + SIG_TAIL,
     "",
     0},
    // 2^31 is the most negative length; one less than it is clamped, not
    // wrapped to the largest.
    {"a five-octet length of 2^31",
     {"-u"},
     hex("c2 16  04 00 01 02  00 0a  ff 80 00 00 00 02 00 00 00 00  00 00  ab cd  00 00"),
     sig(22) + created("-2147483648", EPOCH) + SIG_TAIL,
     "",
     0},
    // A length of -1 gives one octet back to the area count: after 5 + 5
    // octets, 1 is left, so one more subpacket is read.
    {"a five-octet length of 0xFFFFFFFF grows the area",
     {"-u"},
     hex("c2 1c  04 00 01 02  00 0a  ff ff ff ff ff 02 00 00 00 00  05 02 7f ff ff ff  00 00  ab cd  00 00"),
     sig(28) + created("-2", EPOCH) + created("4", "Tue Jan 19 03:14:07 UTC 2038") + SIG_TAIL,
     "",
     0},
    {"a huge length on an unassigned type runs out of input",
     {},
     hex("c2 16  04 00 01 02  00 0a  ff 7f ff ff ff 21 00 00 00 00  00 00  ab cd  00 00"),
     sig(22) + "\tHashed Sub: unknown(sub 33)(2147483646 bytes)\n",
     EOF_MSG,
     1},
    {"critical bit on a named type",
     {"-u"},
     hex("c2 12  04 00 01 02  00 06  05 82 00 00 00 00  00 00  ab cd  00 00"),
     sig(18) + "\tHashed Sub: signature creation time(sub 2)(critical)(4 bytes)\n\t\tTime - " + EPOCH + "\n" + SIG_TAIL,
     "",
     0},
    {"unassigned types in the unhashed area",
     {},
     hex("c2 16  04 00 01 02  00 00  00 0a  02 21 aa  02 a1 bb  01 7f  01 ff  ab cd  00 00"),
     sig(22) +
         "\tSub: unknown(sub 33)(1 bytes)\n"
         "\tSub: unknown(sub 33, critical)(1 bytes)\n"
         "\tSub: unknown(sub 127)(0 bytes)\n"
         "\tSub: unknown(sub 127, critical)(0 bytes)\n" +
         SIG_TAIL,
     "",
     0},
    {"reserved types are named and skipped",
     {},
     hex("c2 2a  04 00 01 02  00 1e"
         "  02 00 a0  02 01 a1  02 08 a2  02 0d a3  02 0e a4  02 0f a5  02 11 a6  02 12 a7  02 13 a8  02 80 a9"
         "  00 00  ab cd  00 00"),
     sig(42) +
         "\tHashed Sub: reserved(sub 0)(1 bytes)\n"
         "\tHashed Sub: reserved(sub 1)(1 bytes)\n"
         "\tHashed Sub: reserved(sub 8)(1 bytes)\n"
         "\tHashed Sub: reserved(sub 13)(1 bytes)\n"
         "\tHashed Sub: reserved(sub 14)(1 bytes)\n"
         "\tHashed Sub: reserved(sub 15)(1 bytes)\n"
         "\tHashed Sub: reserved(sub 17)(1 bytes)\n"
         "\tHashed Sub: reserved(sub 18)(1 bytes)\n"
         "\tHashed Sub: reserved(sub 19)(1 bytes)\n"
         "\tHashed Sub: reserved(sub 0)(critical)(1 bytes)\n" +
         SIG_TAIL,
     "",
     0},
    {"cut short in a five-octet length", {}, hex("c2 16  04 00 01 02  00 0a  ff 00 00"), sig(22), EOF_MSG, 1},
};

INSTANTIATE_TEST_SUITE_P(SignatureAreas, Walkers, testing::ValuesIn(SIGNATURE_AREA_CASES), CaseName());

const Case USER_ATTRIBUTE_CASES[] = {
    {"an empty attribute lists nothing",
     {},
     hex("d1 00  c0 00"),
     "New: User Attribute Packet(tag 17)(0 bytes)\n" + NEXT,
     "",
     0},
    {"a negative length lists nothing",
     {},
     hex("d1 ff 80 00 00 00  c0 00"),
     "New: User Attribute Packet(tag 17)(-2147483648 bytes)\n" + NEXT,
     "",
     0},
    {"a body running to the end lists nothing",
     {},
     hex("d1 ff ff ff ff ff  02 00 aa"),
     "New: User Attribute Packet(tag 17)(until eof)\n",
     "",
     0},
    // The whole octet is the type: 0x81 is not a critical image attribute.
    {"types 0, 2 and up, and an image",
     {},
     hex("d1 20  02 00 aa  02 02 bb  02 81 cc  02 ff dd"
         "  13 01  10 00 01 01  00 00 00 00 00 00 00 00 00 00 00 00  ff d8"),
     "New: User Attribute Packet(tag 17)(32 bytes)\n"
     "\tSub: unknown(sub 0)(1 bytes)\n"
     "\tSub: unknown(sub 2)(1 bytes)\n"
     "\tSub: unknown(sub 129)(1 bytes)\n"
     "\tSub: unknown(sub 255)(1 bytes)\n"
     "\tSub: image attribute(sub 1)(18 bytes)\n"
     "\t\tImage encoding - JPEG(enc 1)\n"
     "\t\tImage data(2 bytes)\n",
     "",
     0},
    {"length 0 and a five-octet length",
     {},
     hex("d1 08  00 00  ff 00 00 00 02 05 aa  c0 00"),
     "New: User Attribute Packet(tag 17)(8 bytes)\n"
     "\tSub: unknown(sub 0)(-1 bytes)\n"
     "\tSub: unknown(sub 5)(1 bytes)\n" +
         NEXT,
     "",
     0},
    {"two-octet length 224 00",
     {},
     hex("d1 ff 00 00 20 c2  e0 00 03") + std::string(8383, 'x') + hex("c0 00"),
     "New: User Attribute Packet(tag 17)(8386 bytes)\n\tSub: unknown(sub 3)(8383 bytes)\n" + NEXT,
     "",
     0},
    {"a huge length runs out of input",
     {},
     hex("d1 06  ff 7f ff ff ff 02"),
     "New: User Attribute Packet(tag 17)(6 bytes)\n\tSub: unknown(sub 2)(2147483646 bytes)\n",
     EOF_MSG,
     1},
    {"cut short before the type octet",
     {},
     hex("d1 05  04"),
     "New: User Attribute Packet(tag 17)(5 bytes)\n",
     EOF_MSG,
     1},
};

INSTANTIATE_TEST_SUITE_P(UserAttributes, Walkers, testing::ValuesIn(USER_ATTRIBUTE_CASES), CaseName());

}  // namespace
