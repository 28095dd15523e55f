// Signature packets: one-pass signatures, signature types, versions 2 to 4
// and unknown versions, each signature algorithm, and the remaining-length
// arithmetic that skips what is not understood.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// What the octets "c0 00" print. Inputs end with them to show where the decoder stopped: if it
// left a body octet unread or took one too many, the next header would be read from the wrong
// place and this line would not follow.
const std::string NEXT = "New: Reserved(tag 0)(0 bytes)\n";
// The text for a time of four zero octets. Cases that expect it pass "-u", which gives the time in
// UTC and so keeps the result independent of the machine's time zone.
const std::string EPOCH = "Thu Jan  1 00:00:00 UTC 1970";

// One fixture serves the four tables of this file. The prefix given at each instantiation
// (OnePass, Old, New, Versions) keeps their tests apart, so names must be unique only within one
// table.
class Signatures : public CaseTest {};

TEST_P(Signatures, ListExactly) { expect_exact(); }

// ---- one-pass signatures ----

std::string one_pass(const std::string& next) {
  // Belongs to the body octets 03 01 08 11 fe dc ba 98 76 54 32 10; only the text for the 13th
  // octet varies. The length in the first line is fixed at 13, so rows with another declared
  // length write their text out in full.
  return "New: One-Pass Signature Packet(tag 4)(13 bytes)\n"
         "\tNew version(3)\n"
         "\tSig type - Signature of a canonical text document(0x01).\n"
         "\tHash alg - SHA256(hash 8)\n"
         "\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
         "\tKey ID - 0xFEDCBA9876543210\n"
         "\tNext packet - " +
         next + "\n";
}

// Of the flags tried, 00 alone means that another one-pass signature follows; 01 and ff both give
// the other text. In the longer body, 20 octets are declared and 13 taken, so the remaining seven,
// "c0 05" and five octets, are listed as a packet of their own. In the shorter one, 2 are declared
// but 13 are still taken, and "c0 00" is the next header. The cut key ID shows the two octets that
// were there.
const Case ONE_PASS_CASES[] = {
    {"nesting flags 00, 01 and ff",
     {},
     hex("c4 0d  03 01 08 11  fe dc ba 98 76 54 32 10  00"
         "c4 0d  03 01 08 11  fe dc ba 98 76 54 32 10  01"
         "c4 0d  03 01 08 11  fe dc ba 98 76 54 32 10  ff"),
     one_pass("another one pass signature") + one_pass("other than one pass signature") +
         one_pass("other than one pass signature"),
     "",
     0},
    // Always 13 octets: the next header is the 14th octet of the body.
    {"a longer body still takes 13 octets",
     {},
     hex("c4 14  03 01 08 11  fe dc ba 98 76 54 32 10  00  c0 05 aa bb cc dd ee"),
     "New: One-Pass Signature Packet(tag 4)(20 bytes)\n"
     "\tNew version(3)\n"
     "\tSig type - Signature of a canonical text document(0x01).\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
     "\tKey ID - 0xFEDCBA9876543210\n"
     "\tNext packet - another one pass signature\n"
     "New: Reserved(tag 0)(5 bytes)\n",
     "",
     0},
    {"a shorter body reads on into what follows",
     {},
     hex("c4 02  03 01  08 11  fe dc ba 98 76 54 32 10  01  c0 00"),
     "New: One-Pass Signature Packet(tag 4)(2 bytes)\n"
     "\tNew version(3)\n"
     "\tSig type - Signature of a canonical text document(0x01).\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
     "\tKey ID - 0xFEDCBA9876543210\n"
     "\tNext packet - other than one pass signature\n" +
         NEXT,
     "",
     0},
    {"cut short in the key ID",
     {},
     hex("c4 0d  03 01 08 11  fe dc"),
     "New: One-Pass Signature Packet(tag 4)(13 bytes)\n"
     "\tNew version(3)\n"
     "\tSig type - Signature of a canonical text document(0x01).\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
     "\tKey ID - 0xFEDC",
     "vorpex: unexpected end of file.\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(OnePass, Signatures, testing::ValuesIn(ONE_PASS_CASES), CaseName());

// ---- signature types ----

struct TypeText {
  // Must fit one octet, as it is cast to a char for the input. Being an unsigned int, it appears
  // as a number in a failure message, where a char type would appear as a character.
  unsigned int type;
  // The whole text behind "Sig type - ", compared as it stands, including the place of the full
  // stop, which differs for 0x11.
  const char* text;
};

// The last four rows are values without a text of their own: 03 and 1a directly follow known
// types, and ff is the largest octet. They print two hex digits without "0x".
const TypeText SIG_TYPES[] = {
    {0x00, "Signature of a binary document(0x00)."},
    {0x01, "Signature of a canonical text document(0x01)."},
    {0x02, "Standalone signature(0x02)."},
    {0x10, "Generic certification of a User ID and Public Key packet(0x10)."},
    {0x11, "Persona certification of a User ID and Public Key packet.(0x11)"},
    {0x12, "Casual certification of a User ID and Public Key packet(0x12)."},
    {0x13, "Positive certification of a User ID and Public Key packet(0x13)."},
    {0x18, "Subkey Binding Signature(0x18)."},
    {0x19, "Primary Key Binding Signature(0x19)."},
    {0x1f, "Signature directly on a key(0x1f)."},
    {0x20, "Key revocation signature(0x20)."},
    {0x28, "Subkey revocation signature(0x28)."},
    {0x30, "Certification revocation signature(0x30)."},
    {0x40, "Timestamp signature(0x40)."},
    {0x50, "Third-Party Confirmation signature(0x50)."},
    {0x03, "unknown(03)"},
    {0x05, "unknown(05)"},
    {0x1a, "unknown(1a)"},
    {0xff, "unknown(ff)"},
};

TEST(SignatureType, EveryTextThroughAVersion4Signature) {
  for (const TypeText& t : SIG_TYPES) {
    // The 12 octets of the body are version, type, algorithm and hash (4), two empty area lengths
    // (4), the hash prefix ab cd (2) and an RSA value of 0 bits (2). Adding the char appends
    // exactly one octet, also for type 00, which a C string could not carry.
    std::string input = hex("c2 0c  04") + static_cast<char>(t.type) + hex("01 02  00 00  00 00  ab cd  00 00");
    std::string out = "New: Signature Packet(tag 2)(12 bytes)\n\tVer 4 - new\n\tSig type - " + std::string(t.text) +
                      "\n"
                      "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
                      "\tHash alg - SHA1(hash 2)\n"
                      "\tHash left 2 bytes - ab cd \n"
                      "\tRSA m^d mod n(0 bits) - ...\n"
                      "\t\t-> PKCS-1\n";
    EXPECT_EQ(run({}, input), (Result{out, "", 0})) << "type " << t.type;
  }
}

// ---- versions 2 and 3 ----

std::string old_head(int len, int version, const std::string& material, const std::string& pub,
                     const std::string& hash) {
  // Describes the 19 octets that come before the signature values: version, material length, type
  // 13, time (4), key ID (8), algorithm, hash and the prefix ab cd. The time 80 00 00 00 is one
  // second past the largest signed 32-bit value, so the 2038 date shows that it is read as
  // unsigned; a signed reading would fall in 1901.
  return "New: Signature Packet(tag 2)(" + std::to_string(len) + " bytes)\n\tVer " + std::to_string(version) +
         " - old\n"
         "\tHash material(" +
         material +
         " bytes):\n"
         "\t\tSig type - Positive certification of a User ID and Public Key packet(0x13).\n"
         "\t\tCreation time - Tue Jan 19 03:14:08 UTC 2038\n"
         "\tKey ID - 0x0102030405060708\n"
         "\tPub alg - " +
         pub + "\n\tHash alg - " + hash + "\n\tHash left 2 bytes - ab cd \n";
}

// A declared length is 19 plus the values. A value starts with two octets of bit count, followed
// by as many octets as the bits need: "00 08 ff" takes 3, giving 22 for RSA; "00 00" takes 2 and
// "00 01 01" takes 3, giving 24 for ElGamal. The value itself is printed only in the row with
// "-i"; the others expect "...". For algorithm 22 the rest is 23 - 19 = 4 octets in one row and 0
// in the other, and both must reach the same next header.
const Case OLD_CASES[] = {
    {"version 3, RSA",
     {"-u", "-i"},
     hex("c2 16  03 05 13 80 00 00 00  01 02 03 04 05 06 07 08  01 08  ab cd  00 08 ff  c0 00"),
     old_head(22, 3, "5", "RSA Encrypt or Sign(pub 1)", "SHA256(hash 8)") +
         "\tRSA m^d mod n(8 bits) - ff \n"
         "\t\t-> PKCS-1\n" +
         NEXT,
     "",
     0},
    // The material length decides nothing: type and time are read anyway.
    {"version 3, hashed material length ignored",
     {"-u"},
     hex("c2 16  03 00 13 80 00 00 00  01 02 03 04 05 06 07 08  03 02  ab cd  00 08 ff  c0 00"),
     old_head(22, 3, "0", "RSA Sign-Only(pub 3)", "SHA1(hash 2)") +
         "\tRSA m^d mod n(8 bits) - ...\n"
         "\t\t-> PKCS-1\n" +
         NEXT,
     "",
     0},
    {"version 2, DSA",
     {"-u"},
     hex("c2 19  02 05 13 80 00 00 00  01 02 03 04 05 06 07 08  11 02  ab cd  00 08 01  00 08 02  c0 00"),
     old_head(25, 2, "5", "DSA Digital Signature Algorithm(pub 17)", "SHA1(hash 2)") +
         "\tDSA r(8 bits) - ...\n"
         "\tDSA s(8 bits) - ...\n"
         "\t\t-> hash(DSA q bits)\n" +
         NEXT,
     "",
     0},
    {"version 3, ElGamal 16",
     {"-u"},
     hex("c2 18  03 05 13 80 00 00 00  01 02 03 04 05 06 07 08  10 01  ab cd  00 00  00 01 01  c0 00"),
     old_head(24, 3, "5", "ElGamal Encrypt-Only(pub 16)", "MD5(hash 1)") +
         "\tElGamal a = g^k mod p(0 bits) - ...\n"
         "\tElGamal b = (h - a*x)/k mod p - 1(1 bits) - ...\n" +
         NEXT,
     "",
     0},
    // 19 octets read, so the remaining 4 are skipped and the next header
    // is the first octet after the body.
    {"version 3, algorithm 22 skips the rest",
     {"-u"},
     hex("c2 17  03 05 13 80 00 00 00  01 02 03 04 05 06 07 08  16 02  ab cd  01 02 03 04  c0 00"),
     old_head(23, 3, "5", "unknown(pub 22)", "SHA1(hash 2)") + "\tUnknown signature(pub 22)\n" + NEXT,
     "",
     0},
    {"version 3, algorithm 22 in a body of exactly 19",
     {"-u"},
     hex("c2 13  03 05 13 80 00 00 00  01 02 03 04 05 06 07 08  16 02  ab cd  c0 00"),
     old_head(19, 3, "5", "unknown(pub 22)", "SHA1(hash 2)") + "\tUnknown signature(pub 22)\n" + NEXT,
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(Old, Signatures, testing::ValuesIn(OLD_CASES), CaseName());

// ---- version 4 ----

std::string new_head(int len, const std::string& pub) {
  // Covers the first four body octets, with type 00 and hash 02 fixed. It stops before the two
  // areas, so that a case can put subpacket lines between this text and HASH_LEFT.
  return "New: Signature Packet(tag 2)(" + std::to_string(len) +
         " bytes)\n"
         "\tVer 4 - new\n"
         "\tSig type - Signature of a binary document(0x00).\n"
         "\tPub alg - " +
         pub +
         "\n"
         "\tHash alg - SHA1(hash 2)\n";
}
// Follows the subpackets of both areas, or comes straight after new_head when the areas are empty.
const std::string HASH_LEFT = "\tHash left 2 bytes - ab cd \n";

// Without area contents, 10 octets come before the values: four of head, two for each area length
// and the prefix. The skip for algorithm 19 is the declared length less 10 and less both area
// lengths: 15 - 10 = 5 with empty areas, and 29 - 10 - 6 - 10 = 3 with both filled. Where the area
// declares 2, it is 20 - 10 - 2 = 8, which passes over "c0 02 aa bb"; a skip counted from the
// octets really read would list those four as a packet.
const Case NEW_CASES[] = {
    {"empty areas",
     {},
     hex("c2 0c  04 00 01 02  00 00  00 00  ab cd  00 00  c0 00"),
     new_head(12, "RSA Encrypt or Sign(pub 1)") + HASH_LEFT + "\tRSA m^d mod n(0 bits) - ...\n\t\t-> PKCS-1\n" + NEXT,
     "",
     0},
    {"DSA",
     {},
     hex("c2 10  04 00 11 02  00 00  00 00  ab cd  00 01 01  00 01 01  c0 00"),
     new_head(16, "DSA Digital Signature Algorithm(pub 17)") + HASH_LEFT +
         "\tDSA r(1 bits) - ...\n\tDSA s(1 bits) - ...\n\t\t-> hash(DSA q bits)\n" + NEXT,
     "",
     0},
    {"ElGamal 20 has no trailing line",
     {},
     hex("c2 0e  04 00 14 02  00 00  00 00  ab cd  00 00  00 00  c0 00"),
     new_head(14, "Reserved formerly ElGamal Encrypt or Sign(pub 20)") + HASH_LEFT +
         "\tElGamal a = g^k mod p(0 bits) - ...\n\tElGamal b = (h - a*x)/k mod p - 1(0 bits) - ...\n" + NEXT,
     "",
     0},
    {"algorithm 19 skips the rest",
     {},
     hex("c2 0f  04 00 13 02  00 00  00 00  ab cd  aa bb cc dd ee  c0 00"),
     new_head(15, "Reserved for ECDSA(pub 19)") + HASH_LEFT + "\tUnknown signature(pub 19)\n" + NEXT,
     "",
     0},
    {"algorithm 19 skips the rest after both areas",
     {"-u"},
     hex("c2 1d  04 00 13 02  00 06  05 02 00 00 00 00  00 0a  09 10 01 02 03 04 05 06 07 08  ab cd  aa bb cc"
         "  c0 00"),
     new_head(29, "Reserved for ECDSA(pub 19)") +
         "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
         "\t\tTime - " +
         EPOCH +
         "\n"
         "\tSub: issuer key ID(sub 16)(8 bytes)\n"
         "\t\tKey ID - 0x0102030405060708\n" +
         HASH_LEFT + "\tUnknown signature(pub 19)\n" + NEXT,
     "",
     0},
    // The hashed area declares 2 octets but its subpacket takes 6; the skip
    // is counted from the declared 2, so it takes 4 octets past the body,
    // and the next header is the "c0 00" after them.
    {"the rest is counted from the declared area lengths",
     {"-u"},
     hex("c2 14  04 00 13 02  00 02  05 02 00 00 00 00  00 00  ab cd  01 02 03 04   c0 02 aa bb  c0 00"),
     new_head(20, "Reserved for ECDSA(pub 19)") +
         "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
         "\t\tTime - " +
         EPOCH + "\n" + HASH_LEFT + "\tUnknown signature(pub 19)\n" + NEXT,
     "",
     0},
    {"algorithm 19 in a body running to the end skips nothing",
     {},
     hex("8b  04 00 13 02  00 00  00 00  ab cd  aa bb cc"),
     "Old: Signature Packet(tag 2)(until eof)\n"
     "\tVer 4 - new\n"
     "\tSig type - Signature of a binary document(0x00).\n"
     "\tPub alg - Reserved for ECDSA(pub 19)\n"
     "\tHash alg - SHA1(hash 2)\n" +
         HASH_LEFT + "\tUnknown signature(pub 19)\n",
     "",
     0},
    {"an embedded signature is listed between the outer subpackets",
     {"-u"},
     hex("c2 2a  04 18 01 02  00 00"
         "  00 1e  13 20  04 19 01 08  00 06 05 02 7f ff ff ff  00 00  12 34  00 00"
         "         09 10  01 02 03 04 05 06 07 08"
         "  ab cd  00 00"),
     "New: Signature Packet(tag 2)(42 bytes)\n"
     "\tVer 4 - new\n"
     "\tSig type - Subkey Binding Signature(0x18).\n"
     "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
     "\tHash alg - SHA1(hash 2)\n"
     "\tSub: embedded signature(sub 32)(18 bytes)\n"
     "\tVer 4 - new\n"
     "\tSig type - Primary Key Binding Signature(0x19).\n"
     "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
     "\t\tTime - Tue Jan 19 03:14:07 UTC 2038\n"
     "\tHash left 2 bytes - 12 34 \n"
     "\tRSA m^d mod n(0 bits) - ...\n"
     "\t\t-> PKCS-1\n"
     "\tSub: issuer key ID(sub 16)(8 bytes)\n"
     "\t\tKey ID - 0x0102030405060708\n" +
         HASH_LEFT + "\tRSA m^d mod n(0 bits) - ...\n\t\t-> PKCS-1\n",
     "",
     0},
};

// The lengths of the embedded signature must agree at three levels. Its body has 18 octets; the
// subpacket length 13 (19) also counts the type octet 20; the area length 1e (30) is 1 + 19 for
// that subpacket and 1 + 9 for the issuer key ID. With the 10 fixed octets and an empty RSA value
// of 2, the outer body comes to 42. The inner lines have the same indentation as the outer ones
// and no packet line of their own.
INSTANTIATE_TEST_SUITE_P(New, Signatures, testing::ValuesIn(NEW_CASES), CaseName());

// ---- unknown versions ----

const Case VERSION_CASES[] = {
    {"versions 0, 1 and 5 skip the rest of the body",
     {},
     hex("c2 03  00 aa bb  c2 01  01  c2 05  05 aa bb cc dd  c0 00"),
     "New: Signature Packet(tag 2)(3 bytes)\n\tVer 0 - unknown\n"
     "New: Signature Packet(tag 2)(1 bytes)\n\tVer 1 - unknown\n"
     "New: Signature Packet(tag 2)(5 bytes)\n\tVer 5 - unknown\n" +
         NEXT,
     "",
     0},
    {"an unknown version in a body running to the end skips nothing",
     {},
     hex("8b  05 aa bb cc"),
     "Old: Signature Packet(tag 2)(until eof)\n\tVer 5 - unknown\n",
     "",
     0},
    {"an unknown version in an empty body",
     {},
     hex("c2 00  ff  c0 00"),
     "New: Signature Packet(tag 2)(0 bytes)\n\tVer 255 - unknown\n" + NEXT,
     "",
     0},
};

// The version octet has already been taken, so the skip is the declared length less one: 2, 0 and
// 4 octets for versions 0, 1 and 5. With an empty body, ff is still read as the version, the count
// becomes -1 and nothing is skipped, so "c0 00" is the next header. A body without a length ends
// the listing after the version line, and its remaining octets are not taken for packets.
INSTANTIATE_TEST_SUITE_P(Versions, Signatures, testing::ValuesIn(VERSION_CASES), CaseName());

}  // namespace
