// Session-key packets, encrypted data, compressed data and the plain packets
// (marker, literal data, trust, user ID, user attribute, private, reserved),
// and the session-key mode that tells encrypted data where its cipher is
// named.
#include <gtest/gtest.h>

#include "harness.h"
#include "vorpex.h"

namespace {

using namespace std::string_literals;

// ---- packets used in more than one case, with their listings ----

// Public-key encrypted session key, RSA, 13 octets.
const std::string PKESK = hex("84 0d  03  01 23 45 67 89 ab cd ef  01  00 08 ff");
// The 13 octets are the version, 8 of key ID, the algorithm and an integer of 3: the bit count 00
// 08 and the value ff. The value shows as "..." without -i.
const std::string PKESK_OUT =
    "Old: Public-Key Encrypted Session Key Packet(tag 1)(13 bytes)\n"
    "\tNew version(3)\n"
    "\tKey ID - 0x0123456789ABCDEF\n"
    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
    "\tRSA m^e mod n(8 bits) - ...\n"
    "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n";

// Symmetric-key encrypted session key: AES-256, iterated and salted S2K
// (11 octets), no encrypted session key: 13 octets.
const std::string SKESK = hex("8c 0d  04 09  03 08 01 02 03 04 05 06 07 08 60");
// Kept apart from the header line so that cases with another body length can reuse it. The count
// comes from the coded octet 60, 96 in decimal: (16 + 0) << (6 + 6) = 65536, with the low four
// bits giving the 0 and the high four the first 6.
const std::string SKESK_FIELDS =
    "\tNew version(4)\n"
    "\tSym alg - AES with 256-bit key(sym 9)\n"
    "\tIterated and salted string-to-key(s2k 3):\n"
    "\t\tHash alg - SHA256(hash 8)\n"
    "\t\tSalt - 01 02 03 04 05 06 07 08 \n"
    "\t\tCount - 65536(coded count 96)\n";
// Two octets of version and algorithm and the 11 of the specifier fill the 13 exactly, so no
// session key lines follow.
const std::string SKESK_OUT = "Old: Symmetric-Key Encrypted Session Key Packet(tag 3)(13 bytes)\n" + SKESK_FIELDS;
// Expected whenever the octets left after the specifier are not exactly 0, which includes a
// negative rest and a body that runs to the end of the input.
const std::string SESSION_KEY_LINES = "\tEncrypted session key\n\t\t-> sym alg(1 bytes) + session key\n";

// The wording for plain encrypted data when no session-key packet is pending. Integrity protected
// data prints no such line in that state.
const std::string IDEA_LINE = "\tEncrypted data [sym alg is IDEA, simple string-to-key]\n";
const std::string SYM_LINE = "\tEncrypted data [sym alg is specified in sym-key encrypted session key]\n";
const std::string PUB_LINE = "\tEncrypted data [sym alg is specified in pub-key encrypted session key]\n";
// Follows every integrity protected packet, after the line that names the session key if there is
// one.
const std::string MDC_LINE = "\t\t(plain text + MDC SHA1(20 bytes))\n";

// Symmetrically encrypted data, 2 octets.
const std::string SED = hex("a4 02 aa bb");
// The header alone, since the line after it depends on what came before; a case appends IDEA_LINE,
// SYM_LINE or PUB_LINE.
const std::string SED_HEAD = "Old: Symmetrically Encrypted Data Packet(tag 9)(2 bytes)\n";

// Symmetrically encrypted and integrity protected data, version 1.
const std::string SEIPD = hex("d2 03 01 aa bb");
// The version octet belongs to the 3 bytes and is listed at once, so it is part of the head; the
// two octets after it are skipped.
const std::string SEIPD_HEAD = "New: Symmetrically Encrypted and MDC Packet(tag 18)(3 bytes)\n\tVer 1\n";

// Length 14 is 20 octets. They are skipped and not printed, so the filler value does not matter.
const std::string MDC = hex("d3 14") + std::string(20, '\x5a');
const std::string MDC_OUT = "New: Modification Detection Code Packet(tag 19)(20 bytes)\n\tMDC - SHA1(20 bytes)\n";

const std::string MARKER = hex("a8 03 50 47 50");
const std::string MARKER_OUT = "Old: Marker Packet(tag 10)(3 bytes)\n\tString - ...\n";

// Six octets: the format letter b, a file name length of 0 and four of time. There is no data.
const std::string LITERAL = hex("ac 06 62 00 00 00 00 00");
// The time is written in UTC, so a case that uses this string has to pass -u or its result depends
// on the local time zone.
const std::string LITERAL_OUT =
    "Old: Literal Data Packet(tag 11)(6 bytes)\n"
    "\tFormat - binary\n"
    "\tFilename - \n"
    "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n"
    "\tLiteral - ...\n";

const std::string TRUST = hex("b0 02 00 03");
const std::string TRUST_OUT = "Old: Trust Packet(tag 12)(2 bytes)\n\tTrust - 00 03 \n";

// Mostly placed after the packet under test: it is listed correctly only if that packet consumed
// exactly its own body.
const std::string USER_ID = hex("b4 01 41");
const std::string USER_ID_OUT = "Old: User ID Packet(tag 13)(1 bytes)\n\tUser ID - A\n";

// Adds nothing to CaseTest. Its own name gives these tables a suite of their own, to which several
// instantiations can be attached.
class TagFuncs : public CaseTest {};

// The one test body for the tables of this fixture; each row gives arguments, input, output, error
// text and exit status.
TEST_P(TagFuncs, ListsExactly) { expect_exact(); }

// Which line an encrypted-data packet prints depends on the last
// session-key packet before it; each encrypted-data packet forgets it.
const Case SESSION_KEY_MODE_CASES[] = {
    {"encrypted data first in the stream", {}, SED, SED_HEAD + IDEA_LINE, "", 0},
    {"encrypted data after a public-key session key, then again",
     {},
     PKESK + SED + SED,
     PKESK_OUT + SED_HEAD + PUB_LINE + SED_HEAD + IDEA_LINE,
     "",
     0},
    {"encrypted data after a symmetric-key session key", {"-u"}, SKESK + SED, SKESK_OUT + SED_HEAD + SYM_LINE, "", 0},
    {"the last of several session keys wins, public-key last",
     {},
     SKESK + PKESK + SED,
     SKESK_OUT + PKESK_OUT + SED_HEAD + PUB_LINE,
     "",
     0},
    {"the last of several session keys wins, symmetric-key last",
     {},
     PKESK + SKESK + SED,
     PKESK_OUT + SKESK_OUT + SED_HEAD + SYM_LINE,
     "",
     0},
    {"integrity protected data with no session key", {}, SEIPD, SEIPD_HEAD + MDC_LINE, "", 0},
    {"integrity protected data after a symmetric-key session key",
     {},
     SKESK + SEIPD + MDC,
     SKESK_OUT + SEIPD_HEAD + SYM_LINE + MDC_LINE + MDC_OUT,
     "",
     0},
    {"integrity protected data after a public-key session key",
     {},
     PKESK + SEIPD,
     PKESK_OUT + SEIPD_HEAD + PUB_LINE + MDC_LINE,
     "",
     0},
    {"integrity protected data forgets the session key",
     {},
     PKESK + SEIPD + SEIPD + SED,
     PKESK_OUT + SEIPD_HEAD + PUB_LINE + MDC_LINE + SEIPD_HEAD + MDC_LINE + SED_HEAD + IDEA_LINE,
     "",
     0},
    {"plain packets between session key and data change nothing",
     {"-u"},
     SKESK + MARKER + LITERAL + TRUST + USER_ID + MDC + SED,
     SKESK_OUT + MARKER_OUT + LITERAL_OUT + TRUST_OUT + USER_ID_OUT + MDC_OUT + SED_HEAD + SYM_LINE,
     "",
     0},
    {"plain packets between public-key session key and protected data",
     {"-u"},
     PKESK + MARKER + LITERAL + TRUST + SEIPD,
     PKESK_OUT + MARKER_OUT + LITERAL_OUT + TRUST_OUT + SEIPD_HEAD + PUB_LINE + MDC_LINE,
     "",
     0},
};
// The rows above treat the state as a single slot. A session-key packet overwrites it, marker,
// literal data, trust, user ID and modification detection code leave it alone, and encrypted data
// of either kind uses and clears it. In the input PKESK, SEIPD, SEIPD, SED the first protected
// packet prints PUB_LINE, the second only its MDC line, and the last falls back to IDEA_LINE.
INSTANTIATE_TEST_SUITE_P(SessionKeyMode, TagFuncs, testing::ValuesIn(SESSION_KEY_MODE_CASES), CaseName());

// The version is only named, 2 as old, 3 as new and others as unknown, and decoding goes on in the
// same way. The algorithm decides how many integers are read: one for RSA, two for ElGamal and
// DSA. With -i the octets are shown, so 00 09 01 ff is 9 bits in two octets. The closing "-> m"
// line is printed for unknown algorithms too. In the last case the key ID is written octet by
// octet, so the three octets that exist are already in the output, with no line end, when the
// input stops.
const Case PUBLIC_KEY_SESSION_KEY_CASES[] = {
    {"RSA encrypt-only with -i",
     {"-i"},
     hex("84 0e  03  01 23 45 67 89 ab cd ef  02  00 09 01 ff"),
     "Old: Public-Key Encrypted Session Key Packet(tag 1)(14 bytes)\n"
     "\tNew version(3)\n"
     "\tKey ID - 0x0123456789ABCDEF\n"
     "\tPub alg - RSA Encrypt-Only(pub 2)\n"
     "\tRSA m^e mod n(9 bits) - 01 ff \n"
     "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n",
     "",
     0},
    {"RSA sign-only, version 2",
     {},
     hex("84 0d  02  01 23 45 67 89 ab cd ef  03  00 01 01"),
     "Old: Public-Key Encrypted Session Key Packet(tag 1)(13 bytes)\n"
     "\tOld version(2)\n"
     "\tKey ID - 0x0123456789ABCDEF\n"
     "\tPub alg - RSA Sign-Only(pub 3)\n"
     "\tRSA m^e mod n(1 bits) - ...\n"
     "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n",
     "",
     0},
    {"ElGamal, unknown version 4",
     {},
     hex("84 10  04  01 23 45 67 89 ab cd ef  10  00 01 01  00 10 aa bb"),
     "Old: Public-Key Encrypted Session Key Packet(tag 1)(16 bytes)\n"
     "\tUnknown version(4)\n"
     "\tKey ID - 0x0123456789ABCDEF\n"
     "\tPub alg - ElGamal Encrypt-Only(pub 16)\n"
     "\tElGamal g^k mod p(1 bits) - ...\n"
     "\tElGamal m * y^k mod p(16 bits) - ...\n"
     "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n",
     "",
     0},
    {"ElGamal encrypt or sign",
     {},
     hex("84 10  03  01 23 45 67 89 ab cd ef  14  00 01 01  00 10 aa bb"),
     "Old: Public-Key Encrypted Session Key Packet(tag 1)(16 bytes)\n"
     "\tNew version(3)\n"
     "\tKey ID - 0x0123456789ABCDEF\n"
     "\tPub alg - Reserved formerly ElGamal Encrypt or Sign(pub 20)\n"
     "\tElGamal g^k mod p(1 bits) - ...\n"
     "\tElGamal m * y^k mod p(16 bits) - ...\n"
     "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n",
     "",
     0},
    {"DSA",
     {},
     hex("84 10  03  01 23 45 67 89 ab cd ef  11  00 08 01  00 09 01 02"),
     "Old: Public-Key Encrypted Session Key Packet(tag 1)(16 bytes)\n"
     "\tNew version(3)\n"
     "\tKey ID - 0x0123456789ABCDEF\n"
     "\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
     "\tDSA ?(8 bits) - ...\n"
     "\tDSA ?(9 bits) - ...\n"
     "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n",
     "",
     0},
    // The rest of the body (len - 10 octets) is skipped: the trust packet
    // after it is listed, and the encrypted data names the session key.
    {"unknown algorithm 99 skips the rest and sets the mode",
     {},
     hex("84 0d  03  01 23 45 67 89 ab cd ef  63  aa bb cc") + TRUST + SED,
     "Old: Public-Key Encrypted Session Key Packet(tag 1)(13 bytes)\n"
     "\tNew version(3)\n"
     "\tKey ID - 0x0123456789ABCDEF\n"
     "\tPub alg - unknown(pub 99)\n"
     "\t\tunknown(pub 99)\n"
     "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n" +
         TRUST_OUT + SED_HEAD + PUB_LINE,
     "",
     0},
    // A body that runs to the end: only the fixed fields are read.
    {"unknown algorithm 0 until eof reads nothing more",
     {},
     hex("87  03  01 23 45 67 89 ab cd ef  00"),
     "Old: Public-Key Encrypted Session Key Packet(tag 1)(until eof)\n"
     "\tNew version(3)\n"
     "\tKey ID - 0x0123456789ABCDEF\n"
     "\tPub alg - unknown(pub 0)\n"
     "\t\tunknown(pub 0)\n"
     "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n",
     "",
     0},
    {"cut short inside the key ID",
     {},
     hex("84 0d  03  01 23 45"),
     "Old: Public-Key Encrypted Session Key Packet(tag 1)(13 bytes)\n\tNew version(3)\n\tKey ID - 0x012345",
     "vorpex: unexpected end of file.\n",
     1},
};
INSTANTIATE_TEST_SUITE_P(PublicKeySessionKey, TagFuncs, testing::ValuesIn(PUBLIC_KEY_SESSION_KEY_CASES), CaseName());

// What decides each case is the body length less 2 octets for version and algorithm, less the size
// of the specifier. The full specifier takes 11 octets, so 46 leaves 33; the simple one takes 2,
// so 4 leaves 0 and the session key lines are not printed; an unknown one counts as 1, so 5 leaves
// 2, which are skipped. The body of 2 leaves -2, and there a skip by that number has to do
// nothing, or the user ID after it would be lost.
const Case SYMMETRIC_KEY_SESSION_KEY_CASES[] = {
    {"body ends with the specifier", {}, SKESK, SKESK_OUT, "", 0},
    {"encrypted session key of 33 octets",
     {},
     hex("8c 2e  04 09  03 08 01 02 03 04 05 06 07 08 60") + std::string(33, '\x55') + TRUST,
     "Old: Symmetric-Key Encrypted Session Key Packet(tag 3)(46 bytes)\n" + SKESK_FIELDS + SESSION_KEY_LINES +
         TRUST_OUT,
     "",
     0},
    // The input ends right after the specifier: reading on would be fatal.
    {"until eof announces the session key and skips nothing",
     {},
     hex("8f  04 09  03 08 01 02 03 04 05 06 07 08 60"),
     "Old: Symmetric-Key Encrypted Session Key Packet(tag 3)(until eof)\n" + SKESK_FIELDS + SESSION_KEY_LINES,
     "",
     0},
    {"simple specifier",
     {},
     hex("8c 04  04 03  00 02"),
     "Old: Symmetric-Key Encrypted Session Key Packet(tag 3)(4 bytes)\n"
     "\tNew version(4)\n"
     "\tSym alg - CAST5(sym 3)\n"
     "\tSimple string-to-key(s2k 0):\n"
     "\t\tHash alg - SHA1(hash 2)\n",
     "",
     0},
    {"unknown specifier is counted as one octet",
     {},
     hex("8c 05  05 0e  04 aa bb") + USER_ID,
     "Old: Symmetric-Key Encrypted Session Key Packet(tag 3)(5 bytes)\n"
     "\tUnknown version(5)\n"
     "\tSym alg - unknown(sym 14)\n"
     "\tUnknown string-to-key(s2k 4)\n" +
         SESSION_KEY_LINES + USER_ID_OUT,
     "",
     0},
    // The specifier runs past a 2-octet body: what is left is negative,
    // the lines are printed and nothing more is read.
    {"specifier longer than the body",
     {},
     hex("8c 02  04 09  00 02") + USER_ID,
     "Old: Symmetric-Key Encrypted Session Key Packet(tag 3)(2 bytes)\n"
     "\tNew version(4)\n"
     "\tSym alg - AES with 256-bit key(sym 9)\n"
     "\tSimple string-to-key(s2k 0):\n"
     "\t\tHash alg - SHA1(hash 2)\n" +
         SESSION_KEY_LINES + USER_ID_OUT,
     "",
     0},
};
INSTANTIATE_TEST_SUITE_P(SymmetricKeySessionKey, TagFuncs, testing::ValuesIn(SYMMETRIC_KEY_SESSION_KEY_CASES),
                         CaseName());

// Encrypted data is skipped by its length; a packet after it is listed.
const Case ENCRYPTED_DATA_CASES[] = {
    {"encrypted data is skipped",
     {},
     hex("a4 05 01 02 03 04 05") + USER_ID,
     "Old: Symmetrically Encrypted Data Packet(tag 9)(5 bytes)\n" + IDEA_LINE + USER_ID_OUT,
     "",
     0},
    {"encrypted data until eof reads nothing",
     {},
     hex("a7"),
     "Old: Symmetrically Encrypted Data Packet(tag 9)(until eof)\n" + IDEA_LINE,
     "",
     0},
    {"protected data is skipped after its version",
     {},
     hex("d2 04 07 aa bb cc") + USER_ID,
     "New: Symmetrically Encrypted and MDC Packet(tag 18)(4 bytes)\n\tVer 7\n" + MDC_LINE + USER_ID_OUT,
     "",
     0},
    {"protected data until eof reads only its version",
     {},
     hex("d2 ff ff ff ff ff  01"),
     "New: Symmetrically Encrypted and MDC Packet(tag 18)(until eof)\n\tVer 1\n" + MDC_LINE,
     "",
     0},
    {"protected data cut before its version",
     {},
     hex("d2 03"),
     "New: Symmetrically Encrypted and MDC Packet(tag 18)(3 bytes)\n",
     "vorpex: unexpected end of file.\n",
     1},
    {"modification detection code is skipped", {}, MDC + USER_ID, MDC_OUT + USER_ID_OUT, "", 0},
    {"modification detection code until eof",
     {},
     hex("d3 ff ff ff ff ff"),
     "New: Modification Detection Code Packet(tag 19)(until eof)\n\tMDC - SHA1(20 bytes)\n",
     "",
     0},
};
// In the rows above, a7 is the old format with indeterminate length, and ff followed by four more
// ff octets is the new-format length treated as "until eof". For both, nothing is skipped after
// the fixed fields, so an input that stops there is no error. A version that is not there is one,
// since the octet is always read; the header line is already printed by then. The version is
// listed as found, 7 as well as 1, and the "20 bytes" of the detection code is fixed text, not the
// body length.
INSTANTIATE_TEST_SUITE_P(EncryptedData, TagFuncs, testing::ValuesIn(ENCRYPTED_DATA_CASES), CaseName());

// Compressed data names its algorithm. In every build an algorithm octet
// that is missing ends the run with the end of file, and an unknown
// algorithm ends it after its line, even with no body at all.
const std::string NO_ZLIB = "vorpex: can't uncompress without zlib/bzip2.\n";
// Neither input gets as far as unpacking, so the result is the same with and without the
// compression libraries and the cases can use the plain fixture. In a1 00 00 04 the length is two
// octets of zero, yet 04 is taken as the algorithm although it lies outside the body. The header
// line shows no size here, unlike that of other packets.
const Case COMPRESSED_CASES[] = {
    {"indeterminate length with no algorithm octet",
     {},
     hex("a3"),
     "Old: Compressed Data Packet(tag 8)\n",
     "vorpex: unexpected end of file.\n",
     1},
    {"zero length still reads the algorithm",
     {},
     hex("a1 00 00 04"),
     "Old: Compressed Data Packet(tag 8)\n\tComp alg - unknown(comp 4)\n",
     NO_ZLIB,
     1},
};
// The prefix is used again further down. That is allowed because the other instantiation belongs
// to a different fixture, which keeps the full test names apart.
INSTANTIATE_TEST_SUITE_P(Compressed, TagFuncs, testing::ValuesIn(COMPRESSED_CASES), CaseName());

// A build without compression ends the run after the algorithm line of every
// compressed packet, whatever its length. A build with zlib and libbz2
// lists the data inside algorithms 0 to 3 instead, for every form of body
// length (test_compression.cpp).
class TagFuncsDefaultBuild : public CaseTest {};

TEST_P(TagFuncsDefaultBuild, EndsAtCompressedData) {
  // The expected text is right only for a build that cannot unpack, so the test is reported as
  // skipped elsewhere. GTEST_SKIP() returns from the test body, and expect_exact() is not reached.
  if (compression_built) GTEST_SKIP() << "this build lists inside compressed data";
  expect_exact();
}

// The run stops here with status 1 even for algorithm 0, which needs no unpacking. The header
// shows a size only for the partial body: e1 means a first part of 1 << 1 = 2 octets. In the last
// case the user ID before the packet stays in the output and the one after it must not appear,
// which shows that nothing is read past the algorithm line.
const Case DEFAULT_BUILD_COMPRESSED_CASES[] = {
    {"one-octet length",
     {},
     hex("a0 03 01 aa bb"),
     "Old: Compressed Data Packet(tag 8)\n\tComp alg - ZIP <RFC1951>(comp 1)\n",
     NO_ZLIB,
     1},
    {"indeterminate length",
     {},
     hex("a3 02 78 9c"),
     "Old: Compressed Data Packet(tag 8)\n\tComp alg - ZLIB <RFC1950>(comp 2)\n",
     NO_ZLIB,
     1},
    {"new format",
     {},
     hex("c8 02 03 00"),
     "New: Compressed Data Packet(tag 8)\n\tComp alg - BZip2(comp 3)\n",
     NO_ZLIB,
     1},
    {"new format 0xFFFFFFFF",
     {},
     hex("c8 ff ff ff ff ff 00"),
     "New: Compressed Data Packet(tag 8)\n\tComp alg - Uncompressed(comp 0)\n",
     NO_ZLIB,
     1},
    {"partial body",
     {},
     hex("c8 e1 01 aa"),
     "New: Compressed Data Packet(tag 8)(2 bytes) partial start\n\tComp alg - ZIP <RFC1951>(comp 1)\n",
     NO_ZLIB,
     1},
    {"after other packets",
     {},
     USER_ID + hex("a0 01 01") + USER_ID,
     USER_ID_OUT + "Old: Compressed Data Packet(tag 8)\n\tComp alg - ZIP <RFC1951>(comp 1)\n",
     NO_ZLIB,
     1},
};
INSTANTIATE_TEST_SUITE_P(Compressed, TagFuncsDefaultBuild, testing::ValuesIn(DEFAULT_BUILD_COMPRESSED_CASES),
                         CaseName());

// A literal data packet with an empty file name and no data, by format.
std::string literal_format_out(const std::string& format) {
  // The 6 bytes are the format, a name length of 0 and four octets of time. The text fits only
  // runs with -u, for the time, and without -l, which would print the data in place of "...".
  return "Old: Literal Data Packet(tag 11)(6 bytes)\n\tFormat - " + format +
         "\n\tFilename - \n\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n\tLiteral - ...\n";
}

// The length 0d is 13: format, name length, 3 octets of name, 4 of time and 4 of data. Without -l
// the data is skipped, with it the data is copied octet for octet, and the 00 in it is why that
// expected string carries the s suffix. -g escapes the file name as well as the data, so the tab
// in the name becomes \x09. The letters b, t, u and l have names; other values, 0x00 included, are
// "unknown" and the rest of the packet is read as usual.
const Case LITERAL_CASES[] = {
    {"format b", {"-u"}, hex("ac 06 62 00 00 00 00 00"), literal_format_out("binary"), "", 0},
    {"format t", {"-u"}, hex("ac 06 74 00 00 00 00 00"), literal_format_out("text"), "", 0},
    {"format u", {"-u"}, hex("ac 06 75 00 00 00 00 00"), literal_format_out("UTF-8 text"), "", 0},
    {"format l", {"-u"}, hex("ac 06 6c 00 00 00 00 00"), literal_format_out("local"), "", 0},
    {"format 0x00", {"-u"}, hex("ac 06 00 00 00 00 00 00"), literal_format_out("unknown"), "", 0},
    {"format m", {"-u"}, hex("ac 06 6d 00 00 00 00 00"), literal_format_out("unknown"), "", 0},
    {"empty name and no data with -l",
     {"-u", "-l"},
     hex("ac 06 62 00 00 00 00 00"),
     "Old: Literal Data Packet(tag 11)(6 bytes)\n\tFormat - binary\n\tFilename - \n"
     "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n\tLiteral - \n",
     "",
     0},
    {"name and data without -l",
     {"-u"},
     hex("ac 0d 74 03 61 2e 74 5f 5e 10 00  68 69 0a 00") + USER_ID,
     "Old: Literal Data Packet(tag 11)(13 bytes)\n\tFormat - text\n\tFilename - a.t\n"
     "\tFile modified time - Sun Sep 13 12:26:40 UTC 2020\n\tLiteral - ...\n" +
         USER_ID_OUT,
     "",
     0},
    {"name and data with -l are copied unchanged",
     {"-u", "-l"},
     hex("ac 0d 74 03 61 2e 74 5f 5e 10 00  68 69 0a 00") + USER_ID,
     "Old: Literal Data Packet(tag 11)(13 bytes)\n\tFormat - text\n\tFilename - a.t\n"
     "\tFile modified time - Sun Sep 13 12:26:40 UTC 2020\n\tLiteral - hi\n\0\n"s +
         USER_ID_OUT,
     "",
     0},
    {"name and data with -l -g",
     {"-u", "-l", "-g"},
     hex("ac 0d 74 03 61 09 74 5f 5e 10 00  68 69 0a 00"),
     "Old: Literal Data Packet(tag 11)(13 bytes)\n\tFormat - text\n\tFilename - a\\x09t\n"
     "\tFile modified time - Sun Sep 13 12:26:40 UTC 2020\n\tLiteral - hi\\x0a\\x00\n",
     "",
     0},
    // Until eof: format, name and time are read, no data; the input ends
    // right after the time, so any further read would be fatal.
    {"until eof reads no data",
     {"-u"},
     hex("af 62 01 78 00 00 00 00"),
     "Old: Literal Data Packet(tag 11)(until eof)\n\tFormat - binary\n\tFilename - x\n"
     "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n\tLiteral - ...\n",
     "",
     0},
    {"until eof with -l reads no data",
     {"-u", "-l"},
     hex("af 62 01 78 00 00 00 00"),
     "Old: Literal Data Packet(tag 11)(until eof)\n\tFormat - binary\n\tFilename - x\n"
     "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n\tLiteral - \n",
     "",
     0},
};
INSTANTIATE_TEST_SUITE_P(Literal, TagFuncs, testing::ValuesIn(LITERAL_CASES), CaseName());

// Marker and private bodies are shown only on request, with -m and -p, and are otherwise skipped
// behind "..."; trust and user ID bodies are always shown. The forms differ: private and trust
// octets go through the hex dump, marker and user ID text is copied unchanged, and -g gives them
// all the same escaped form. A packet that runs to the end of the input prints its label and no
// content, even with the option set. In ff ff ff ff ff ff the first octet is the header of tag 63
// and the other five are the length.
const Case PLAIN_PACKET_CASES[] = {
    {"marker without -m", {}, MARKER + USER_ID, MARKER_OUT + USER_ID_OUT, "", 0},
    {"marker with -m",
     {"-m"},
     MARKER + USER_ID,
     "Old: Marker Packet(tag 10)(3 bytes)\n\tString - PGP\n" + USER_ID_OUT,
     "",
     0},
    {"marker with -m -g",
     {"-m", "-g"},
     hex("a8 03 50 00 ff"),
     "Old: Marker Packet(tag 10)(3 bytes)\n\tString - P\\x00\\xff\n",
     "",
     0},
    {"marker until eof", {}, hex("ab"), "Old: Marker Packet(tag 10)(until eof)\n\tString - ...\n", "", 0},
    {"marker until eof with -m", {"-m"}, hex("ab"), "Old: Marker Packet(tag 10)(until eof)\n\tString - \n", "", 0},

    {"private tag 60 without -p",
     {},
     hex("fc 02 de ad") + USER_ID,
     "New: Private(tag 60)(2 bytes)\n\tPrivate - ...\n" + USER_ID_OUT,
     "",
     0},
    {"private tag 61 with -p in the dump format",
     {"-p"},
     hex("fd 03 de 0a 41") + USER_ID,
     "New: Private(tag 61)(3 bytes)\n\tPrivate - de 0a 41 \n" + USER_ID_OUT,
     "",
     0},
    {"private tag 62 with -p -g",
     {"-p", "-g"},
     hex("fe 03 de 0a 41"),
     "New: Private(tag 62)(3 bytes)\n\tPrivate - \\xde\\x0aA\n",
     "",
     0},
    {"private tag 63 until eof",
     {},
     hex("ff ff ff ff ff ff"),
     "New: Private(tag 63)(until eof)\n\tPrivate - ...\n",
     "",
     0},
    {"private until eof with -p",
     {"-p"},
     hex("fc ff ff ff ff ff"),
     "New: Private(tag 60)(until eof)\n\tPrivate - \n",
     "",
     0},

    {"trust in the dump format",
     {},
     hex("b0 03 00 7f ff") + USER_ID,
     "Old: Trust Packet(tag 12)(3 bytes)\n\tTrust - 00 7f ff \n" + USER_ID_OUT,
     "",
     0},
    {"trust with -g",
     {"-g"},
     hex("b0 03 00 41 ff"),
     "Old: Trust Packet(tag 12)(3 bytes)\n\tTrust - \\x00A\\xff\n",
     "",
     0},
    {"trust until eof", {}, hex("b3"), "Old: Trust Packet(tag 12)(until eof)\n\tTrust - \n", "", 0},

    {"user ID",
     {},
     hex("cd 0f 41 6c 69 63 65 20 3c 61 40 62 2e 6f 72 67 3e") + USER_ID,
     "New: User ID Packet(tag 13)(15 bytes)\n\tUser ID - Alice <a@b.org>\n" + USER_ID_OUT,
     "",
     0},
    {"user ID copied unchanged",
     {},
     hex("b4 04 41 00 0a c3"),
     "Old: User ID Packet(tag 13)(4 bytes)\n\tUser ID - A\0\n\xc3\n"s,
     "",
     0},
    {"user ID with -g",
     {"-g"},
     hex("b4 04 41 00 0a c3"),
     "Old: User ID Packet(tag 13)(4 bytes)\n\tUser ID - A\\x00\\x0a\\xc3\n",
     "",
     0},
    {"user ID until eof", {}, hex("b7"), "Old: User ID Packet(tag 13)(until eof)\n\tUser ID - \n", "", 0},

    {"reserved prints its header only",
     {},
     hex("80 02 aa bb") + USER_ID,
     "Old: Reserved(tag 0)(2 bytes)\n" + USER_ID_OUT,
     "",
     0},
    {"reserved until eof", {}, hex("83"), "Old: Reserved(tag 0)(until eof)\n", "", 0},

    {"user attribute until eof lists no subpackets",
     {},
     hex("d1 ff ff ff ff ff"),
     "New: User Attribute Packet(tag 17)(until eof)\n",
     "",
     0},
    {"empty user attribute",
     {},
     hex("d1 00") + USER_ID,
     "New: User Attribute Packet(tag 17)(0 bytes)\n" + USER_ID_OUT,
     "",
     0},
};
// Where a row above ends with USER_ID, it checks the skip as much as the text: the reserved packet
// prints nothing for its two octets aa bb, and only the user ID after them shows that they were
// passed over. The empty user attribute shows the same for a body of 0, where no subpacket length
// may be read.
INSTANTIATE_TEST_SUITE_P(PlainPackets, TagFuncs, testing::ValuesIn(PLAIN_PACKET_CASES), CaseName());

}  // namespace
