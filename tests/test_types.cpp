// Field printers: algorithm names and IV lengths, times (UTC and local,
// remembered creation times), version lines, string-to-key specifiers and
// multiprecision integers, each reached through a small packet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "harness.h"
#include "packets.h"
#include "vorpex.h"

namespace {

// Five tables of Case further down (algorithms, times, versions, string-to-key, integers) are
// instantiated on this one fixture. A row holds a name, the command-line options, the input
// octets, the expected listing, the expected diagnostic and the exit status, in that order, so a
// new row is a new test without further code. The lengths inside the input are written by hand and
// must be recomputed whenever octets are added or removed.
class Listing : public CaseTest {};

TEST_P(Listing, IsExact) { expect_exact(); }

// ---- algorithm identifiers ----

struct Name {
  // Goes into the packet as a single octet, so values must stay within 0 to 255. It is kept as an
  // unsigned int so that a failure message prints it as a number and not as a character.
  unsigned int id;
  const char* text;
};

// Every public-key identifier of the table, and two past its end, through the
// algorithm octet of a one-pass signature.
const Name PUB_NAMES[] = {
    {0, "unknown(pub 0)"},
    {1, "RSA Encrypt or Sign(pub 1)"},
    {2, "RSA Encrypt-Only(pub 2)"},
    {3, "RSA Sign-Only(pub 3)"},
    {4, "unknown(pub 4)"},
    {5, "unknown(pub 5)"},
    {6, "unknown(pub 6)"},
    {7, "unknown(pub 7)"},
    {8, "unknown(pub 8)"},
    {9, "unknown(pub 9)"},
    {10, "unknown(pub 10)"},
    {11, "unknown(pub 11)"},
    {12, "unknown(pub 12)"},
    {13, "unknown(pub 13)"},
    {14, "unknown(pub 14)"},
    {15, "unknown(pub 15)"},
    {16, "ElGamal Encrypt-Only(pub 16)"},
    {17, "DSA Digital Signature Algorithm(pub 17)"},
    {18, "Reserved for Elliptic Curve(pub 18)"},
    {19, "Reserved for ECDSA(pub 19)"},
    {20, "Reserved formerly ElGamal Encrypt or Sign(pub 20)"},
    {21, "Reserved for Diffie-Hellman (pub 21)"},
    {22, "unknown(pub 22)"},
    {255, "unknown(pub 255)"},
};

// Rows run in one loop instead of as separate parameterised tests. EXPECT_EQ does not stop the
// loop, so one run reports each wrong name, and the identifier streamed after it tells which row
// failed.
TEST(PubAlgs, EveryIdentifierAndPastTheEnd) {
  for (const Name& n : PUB_NAMES) {
    // The length octet 0d is 13: version, signature type and hash (3), the algorithm under test
    // (1), the key ID (8) and the final flag (1). The cast turns the identifier into one char, so
    // 255 is sent as ff. The last octet is 0, which is why the listing expects "another one pass
    // signature".
    std::string input = hex("c4 0d  03 00 02") + static_cast<char>(n.id) + hex("01 02 03 04 05 06 07 08  00");
    std::string out =
        "New: One-Pass Signature Packet(tag 4)(13 bytes)\n"
        "\tNew version(3)\n"
        "\tSig type - Signature of a binary document(0x00).\n"
        "\tHash alg - SHA1(hash 2)\n"
        "\tPub alg - " +
        std::string(n.text) +
        "\n"
        "\tKey ID - 0x0102030405060708\n"
        "\tNext packet - another one pass signature\n";
    EXPECT_EQ(run({}, input), (Result{out, "", 0})) << "pub " << n.id;
  }
}

// The preference lists nest three hand-counted lengths. For the ciphers, 11 (17) counts the
// subpacket's type octet and 16 identifiers, 00 12 (18) adds the length octet itself, and 1e (30)
// is 4 octets of header, 2 of area length, those 18, and 6 for the empty unhashed area, the hash
// prefix and a zero-bit integer. The listing says 16 bytes because it leaves the type octet out.
// Adding an identifier means raising all three lengths and the two byte counts in the expected
// text.
const Case ALG_CASES[] = {
    {"every symmetric identifier, 14 and 255 in a preference list",
     {},
     hex("c2 1e  04 00 01 02"
         "  00 12  11 0b  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e ff"
         "  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(30 bytes)\n" + SIG_HEAD +
         "\tHashed Sub: preferred symmetric algorithms(sub 11)(16 bytes)\n"
         "\t\tSym alg - Plaintext or unencrypted data(sym 0)\n"
         "\t\tSym alg - IDEA(sym 1)\n"
         "\t\tSym alg - Triple-DES(sym 2)\n"
         "\t\tSym alg - CAST5(sym 3)\n"
         "\t\tSym alg - Blowfish(sym 4)\n"
         "\t\tSym alg - Reserved(sym 5)\n"
         "\t\tSym alg - Reserved(sym 6)\n"
         "\t\tSym alg - AES with 128-bit key(sym 7)\n"
         "\t\tSym alg - AES with 192-bit key(sym 8)\n"
         "\t\tSym alg - AES with 256-bit key(sym 9)\n"
         "\t\tSym alg - Twofish with 256-bit key(sym 10)\n"
         "\t\tSym alg - Camellia with 128-bit key(sym 11)\n"
         "\t\tSym alg - Camellia with 192-bit key(sym 12)\n"
         "\t\tSym alg - Camellia with 256-bit key(sym 13)\n"
         "\t\tSym alg - unknown(sym 14)\n"
         "\t\tSym alg - unknown(sym 255)\n" +
         SIG_TAIL,
     "",
     0},
    {"every hash identifier, 12 and 255 in a preference list",
     {},
     hex("c2 1c  04 00 01 02"
         "  00 10  0f 15  00 01 02 03 04 05 06 07 08 09 0a 0b 0c ff"
         "  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(28 bytes)\n" + SIG_HEAD +
         "\tHashed Sub: preferred hash algorithms(sub 21)(14 bytes)\n"
         "\t\tHash alg - unknown(hash 0)\n"
         "\t\tHash alg - MD5(hash 1)\n"
         "\t\tHash alg - SHA1(hash 2)\n"
         "\t\tHash alg - RIPEMD160(hash 3)\n"
         "\t\tHash alg - Reserved(hash 4)\n"
         "\t\tHash alg - Reserved(hash 5)\n"
         "\t\tHash alg - Reserved(hash 6)\n"
         "\t\tHash alg - Reserved(hash 7)\n"
         "\t\tHash alg - SHA256(hash 8)\n"
         "\t\tHash alg - SHA384(hash 9)\n"
         "\t\tHash alg - SHA512(hash 10)\n"
         "\t\tHash alg - SHA224(hash 11)\n"
         "\t\tHash alg - unknown(hash 12)\n"
         "\t\tHash alg - unknown(hash 255)\n" +
         SIG_TAIL,
     "",
     0},
    {"every compression identifier, 4 and 255 in a preference list",
     {},
     hex("c2 14  04 00 01 02  00 08  07 16  00 01 02 03 04 ff  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(20 bytes)\n" + SIG_HEAD +
         "\tHashed Sub: preferred compression algorithms(sub 22)(6 bytes)\n"
         "\t\tComp alg - Uncompressed(comp 0)\n"
         "\t\tComp alg - ZIP <RFC1951>(comp 1)\n"
         "\t\tComp alg - ZLIB <RFC1950>(comp 2)\n"
         "\t\tComp alg - BZip2(comp 3)\n"
         "\t\tComp alg - unknown(comp 4)\n"
         "\t\tComp alg - unknown(comp 255)\n" +
         SIG_TAIL,
     "",
     0},
    // An empty bzip2 stream (its header "BZh9", the end-of-stream marker
    // and a combined CRC of 0): a build without compression ends the run
    // after the algorithm line, a build with zlib and libbz2 lists nothing
    // inside.
    {"compressed data names BZip2 at the table end",
     {},
     hex("c8 0f 03  42 5a 68 39  17 72 45 38 50 90  00 00 00 00"),
     "New: Compressed Data Packet(tag 8)\n\tComp alg - BZip2(comp 3)\n",
     compression_built ? "" : "vorpex: can't uncompress without zlib/bzip2.\n",
     compression_built ? 0 : 1},
    {"compressed data past the table end",
     {},
     hex("c8 02 04 00"),
     "New: Compressed Data Packet(tag 8)\n\tComp alg - unknown(comp 4)\n",
     "vorpex: can't uncompress without zlib/bzip2.\n",
     1},
    {"session key cipher 13 is the last named",
     {},
     hex("c3 03  04 0d 02"),
     "New: Symmetric-Key Encrypted Session Key Packet(tag 3)(3 bytes)\n"
     "\tNew version(4)\n"
     "\tSym alg - Camellia with 256-bit key(sym 13)\n"
     "\tReserved string-to-key(s2k 2)\n",
     "",
     0},
    {"session key cipher 14 is unknown",
     {},
     hex("c3 03  04 0e 02"),
     "New: Symmetric-Key Encrypted Session Key Packet(tag 3)(3 bytes)\n"
     "\tNew version(4)\n"
     "\tSym alg - unknown(sym 14)\n"
     "\tReserved string-to-key(s2k 2)\n",
     "",
     0},
};

// GoogleTest requires the names that the generator gives to be unique within one instantiation, so
// two rows of a table should not share a name.
INSTANTIATE_TEST_SUITE_P(Algorithms, Listing, testing::ValuesIn(ALG_CASES), CaseName());

// The IV length of each cipher, as the IV of a version 4 RSA secret key with
// usage 255 and the reserved specifier (which has no parameters) consumes it.
// One octet of encrypted material follows the IV, then an empty packet, so a
// wrong IV length shows in the framing.
struct IvCase {
  unsigned int sym;
  const char* name;
  // Octets the IV is expected to take, not bits. It is 0 both for unencrypted data and for
  // identifiers outside the table, where the "IV - " line is still printed but stays empty.
  int iv_len;
};

// The rows sit on the edges where the length changes: 0 to 8 between identifiers 0 and 1, 8 to 16
// between 6 and 7, and 16 back to 0 between 13 and 14. The reserved identifiers 5 and 6 count as
// 8-octet ciphers although they name none.
const IvCase IV_CASES[] = {
    {0, "Plaintext or unencrypted data(sym 0)", 0},
    {1, "IDEA(sym 1)", 8},
    {5, "Reserved(sym 5)", 8},
    {6, "Reserved(sym 6)", 8},
    {7, "AES with 128-bit key(sym 7)", 16},
    {13, "Camellia with 256-bit key(sym 13)", 16},
    {14, "unknown(sym 14)", 0},
    {255, "unknown(sym 255)", 0},
};

TEST(IvLen, ByCipher) {
  for (const IvCase& c : IV_CASES) {
    // The filler 5a differs from the ee that follows the IV. Reading too many octets would show ee
    // in the IV line, and reading too few would show fewer 5a groups.
    std::string iv(static_cast<size_t>(c.iv_len), '\x5a');
    // Before the IV come 13 octets: version, creation time (4), algorithm 1, two zero-bit integers
    // (4), usage ff, the cipher and specifier type 2. With the single ee at the end the body is 14
    // octets plus the IV, that is 14, 22 or 30.
    std::string body =
        hex("04 00 00 00 00 01  00 00  00 00   ff") + static_cast<char>(c.sym) + hex("02") + iv + hex("ee");
    // The length octet is wrapped in a std::string because adding two chars would be integer
    // arithmetic, not concatenation. A single length octet is enough here: new-format headers use
    // that form up to 191, and the largest body is 30.
    std::string input =
        static_cast<char>('\xc5') + std::string(1, static_cast<char>(body.size())) + body + hex("c0 00");
    std::string iv_text;
    // The dump writes two digits and a space per octet, so a non-empty IV line ends in a space
    // before its line feed. The comparison is exact and needs that space.
    for (int i = 0; i < c.iv_len; ++i) iv_text += "5a ";
    // The byte count is taken from the body that was built, so it follows the IV length without a
    // column of its own in the table.
    std::string out = "New: Secret Key Packet(tag 5)(" + std::to_string(body.size()) +
                      " bytes)\n"
                      "\tVer 4 - new\n"
                      "\tPublic key creation time - Thu Jan  1 00:00:00 UTC 1970\n"
                      "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
                      "\tRSA n(0 bits) - ...\n"
                      "\tRSA e(0 bits) - ...\n"
                      "\tSym alg - " +
                      std::string(c.name) +
                      "\n"
                      "\tReserved string-to-key(s2k 2)\n"
                      "\tIV - " +
                      iv_text +
                      "\n"
                      "\tEncrypted RSA d\n"
                      "\tEncrypted RSA p\n"
                      "\tEncrypted RSA q\n"
                      "\tEncrypted RSA u\n"
                      "\tEncrypted checksum\n"
                      "New: Reserved(tag 0)(0 bytes)\n";
    EXPECT_EQ(run({"-u"}, input), (Result{out, "", 0})) << "sym " << c.sym;
  }
}

// ---- times ----

std::string created(const std::string& time) {
  // The 4 bytes are the time alone. In the input the same subpacket starts with 05, since that
  // length also counts the type octet.
  return "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n\t\tTime - " + time + "\n";
}
// The argument is the moment of expiry, not the interval stored in the packet: the listing adds
// the interval to the last signature creation time it has seen. With 0x6553f100 remembered and an
// interval of 0e10 (3600 seconds), the text to pass is 23:13:20, an hour after 22:13:20.
std::string expires(const std::string& time) {
  return "\tHashed Sub: signature expiration time(sub 3)(4 bytes)\n\t\tTime - " + time + "\n";
}
// Works like expires(), but the interval is added to the creation time of a public key instead of
// a signature. The two starting points are kept apart, so a signature's creation time does not
// move a key's expiration.
std::string key_expires(const std::string& time) {
  return "\tHashed Sub: key expiration time(sub 9)(4 bytes)\n\t\tTime - " + time + "\n";
}

const std::string EPOCH = "Thu Jan  1 00:00:00 UTC 1970";
const std::string T2023 = "Tue Nov 14 22:13:20 UTC 2023";  // 0x6553f100

// A version 4 public key of algorithm 0 created at 0x6553f100, which the
// decoder lists and then skips (there is nothing to skip).
const std::string KEY_2023 = hex("c6 06  04 65 53 f1 00 00");
const std::string KEY_2023_OUT =
    "New: Public Key Packet(tag 6)(6 bytes)\n"
    "\tVer 4 - new\n"
    "\tPublic key creation time - " +
    T2023 +
    "\n"
    "\tPub alg - unknown(pub 0)\n"
    "\tUnknown public key(pub 0)\n";

// These rows pin down which earlier packet an expiration is counted from, so the order of packets
// and subpackets in the input is part of each test. The times are listed as they are read: where
// subpacket 3 stands before subpacket 2, it still uses the previous signature's time. The 2242 row
// adds ffffffff to ffffffff, which gives 0x1fffffffe; a sum kept in 32 bits would wrap to fffffffe
// and show 2106 again. The rows pass -u so that the expected text does not depend on the zone of
// the machine.
const Case TIME_CASES[] = {
    {"the range of four-octet times under -u",
     {"-u"},
     hex("c2 24  04 00 01 02  00 18"
         "  05 02 00 00 00 00  05 02 7f ff ff ff  05 02 80 00 00 00  05 02 ff ff ff ff"
         "  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(36 bytes)\n" + SIG_HEAD + created(EPOCH) + created("Tue Jan 19 03:14:07 UTC 2038") +
         created("Tue Jan 19 03:14:08 UTC 2038") + created("Sun Feb  7 06:28:15 UTC 2106") + SIG_TAIL,
     "",
     0},
    {"an expiration of 0 is the creation time itself",
     {"-u"},
     hex("c2 18  04 00 01 02  00 0c  05 02 65 53 f1 00  05 03 00 00 00 00  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(24 bytes)\n" + SIG_HEAD + created(T2023) + expires(T2023) + SIG_TAIL,
     "",
     0},
    {"an expiration before any creation time counts from 0",
     {"-u"},
     hex("c2 12  04 00 01 02  00 06  05 03 00 00 01 00  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(18 bytes)\n" + SIG_HEAD + expires("Thu Jan  1 00:04:16 UTC 1970") + SIG_TAIL,
     "",
     0},
    {"the latest expiration is in March 2242",
     {"-u"},
     hex("c2 18  04 00 01 02  00 0c  05 02 ff ff ff ff  05 03 ff ff ff ff  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(24 bytes)\n" + SIG_HEAD + created("Sun Feb  7 06:28:15 UTC 2106") +
         expires("Wed Mar 16 12:56:30 UTC 2242") + SIG_TAIL,
     "",
     0},
    {"an expiration ahead of its creation counts from the previous signature",
     {"-u"},
     hex("c2 12  04 00 01 02  00 06  05 02 65 53 f1 00  00 00  ab cd  00 00"
         "c2 18  04 00 01 02  00 0c  05 03 00 00 0e 10  05 02 00 00 00 00  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(18 bytes)\n" + SIG_HEAD + created(T2023) + SIG_TAIL +
         "New: Signature Packet(tag 2)(24 bytes)\n" + SIG_HEAD + expires("Tue Nov 14 23:13:20 UTC 2023") +
         created(EPOCH) + SIG_TAIL,
     "",
     0},
    {"a key expiration counts from the last version 4 key",
     {"-u"},
     KEY_2023 + hex("c2 12  04 00 01 02  00 06  05 09 00 00 0e 10  00 00  ab cd  00 00"),
     KEY_2023_OUT + "New: Signature Packet(tag 2)(18 bytes)\n" + SIG_HEAD +
         key_expires("Tue Nov 14 23:13:20 UTC 2023") + SIG_TAIL,
     "",
     0},
    {"a version 3 key's creation time is not remembered",
     {"-u"},
     KEY_2023 + hex("c6 0c  03 00 00 00 00  00 00  01  00 00  00 00"
                    "c2 12  04 00 01 02  00 06  05 09 00 00 00 00  00 00  ab cd  00 00"),
     KEY_2023_OUT +
         "New: Public Key Packet(tag 6)(12 bytes)\n"
         "\tVer 3 - old\n"
         "\tPublic key creation time - " +
         EPOCH +
         "\n"
         "\tValid days - 0[0 is forever]\n"
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tRSA n(0 bits) - ...\n"
         "\tRSA e(0 bits) - ...\n"
         "New: Signature Packet(tag 2)(18 bytes)\n" +
         SIG_HEAD + key_expires(T2023) + SIG_TAIL,
     "",
     0},
    {"a version 3 signature's creation time is not remembered",
     {"-u"},
     hex("c2 12  04 00 01 02  00 06  05 02 65 53 f1 00  00 00  ab cd  00 00"
         "c2 15  03 05 00 00 00 00 00  01 02 03 04 05 06 07 08  01 02  ab cd  00 00"
         "c2 12  04 00 01 02  00 06  05 03 00 00 00 00  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(18 bytes)\n" + SIG_HEAD + created(T2023) + SIG_TAIL +
         "New: Signature Packet(tag 2)(21 bytes)\n"
         "\tVer 3 - old\n"
         "\tHash material(5 bytes):\n"
         "\t\tSig type - Signature of a binary document(0x00).\n"
         "\t\tCreation time - " +
         EPOCH +
         "\n"
         "\tKey ID - 0x0102030405060708\n"
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tHash alg - SHA1(hash 2)\n" +
         SIG_TAIL + "New: Signature Packet(tag 2)(18 bytes)\n" + SIG_HEAD + expires(T2023) + SIG_TAIL,
     "",
     0},
    {"a literal packet's file time",
     {"-u"},
     hex("cb 06  62 00 7f ff ff ff"),
     "New: Literal Data Packet(tag 11)(6 bytes)\n"
     "\tFormat - binary\n"
     "\tFilename - \n"
     "\tFile modified time - Tue Jan 19 03:14:07 UTC 2038\n"
     "\tLiteral - ...\n",
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(Times, Listing, testing::ValuesIn(TIME_CASES), CaseName());

// 0x3b9aca00 is 2001-09-09 01:46:40 UTC (summer), 0x40000000 is 2004-01-10
// 13:37:04 UTC (winter); both as key creation, signature creation and
// expiration times.
const std::string ZONE_INPUT =
    hex("c6 06  04 3b 9a ca 00 00"
        "c2 18  04 00 01 02  00 0c  05 02 40 00 00 00  05 03 00 00 00 00  00 00  ab cd  00 00");

// Takes the same two moments as already formatted text, so one input serves several zones. The
// winter text appears twice because the signature's expiration interval is 0 and therefore falls
// on its creation time.
std::string zone_listing(const std::string& summer, const std::string& winter) {
  return "New: Public Key Packet(tag 6)(6 bytes)\n"
         "\tVer 4 - new\n"
         "\tPublic key creation time - " +
         summer +
         "\n"
         "\tPub alg - unknown(pub 0)\n"
         "\tUnknown public key(pub 0)\n"
         "New: Signature Packet(tag 2)(24 bytes)\n" +
         SIG_HEAD + created(winter) + expires(winter) + SIG_TAIL;
}

TEST(LocalTime, ZoneNameFollowsDaylightSaving) {
  // A POSIX rule string carries its own daylight-saving dates (second Sunday of March to first
  // Sunday of November), so this test needs no zone files. September 2001 is then four hours
  // behind UTC, turning 01:46:40 into 21:46:40 of the day before, and January 2004 is five hours
  // behind, turning 13:37:04 into 08:37:04.
  ZoneGuard zone("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(run({}, ZONE_INPUT),
            (Result{zone_listing("Sat Sep  8 21:46:40 EDT 2001", "Sat Jan 10 08:37:04 EST 2004"), "", 0}));
  // -u ignores the zone.
  EXPECT_EQ(run({"-u"}, ZONE_INPUT),
            (Result{zone_listing("Sun Sep  9 01:46:40 UTC 2001", "Sat Jan 10 13:37:04 UTC 2004"), "", 0}));
}

TEST(LocalTime, NamedZoneFromTheZoneDatabase) {
  // A zone given by name needs its file for the offsets and abbreviations, and small systems may
  // not install it. GTEST_SKIP returns from the test at once, so neither the guard nor the run is
  // reached.
  if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York")) GTEST_SKIP() << "no zone database";
  ZoneGuard zone("America/New_York");
  EXPECT_EQ(run({}, ZONE_INPUT),
            (Result{zone_listing("Sat Sep  8 21:46:40 EDT 2001", "Sat Jan 10 08:37:04 EST 2004"), "", 0}));
}

// Two runs with different zones follow each other, so a zone remembered from the first run would
// show up in the second as UTC times.
TEST(LocalTime, ZoneChangesBetweenRuns) {
  {
    // The inner block ends this guard's life before the next one is created; without it the two
    // guards would overlap and be undone in reverse order at the end of the test.
    ZoneGuard zone("UTC0");
    EXPECT_EQ(run({}, ZONE_INPUT),
              (Result{zone_listing("Sun Sep  9 01:46:40 UTC 2001", "Sat Jan 10 13:37:04 UTC 2004"), "", 0}));
  }
  // POSIX zone strings count the offset westward, so -9 means nine hours ahead of UTC: 01:46:40
  // becomes 10:46:40. No daylight-saving name is given, so both dates carry JST.
  ZoneGuard zone("JST-9");
  EXPECT_EQ(run({}, ZONE_INPUT),
            (Result{zone_listing("Sun Sep  9 10:46:40 JST 2001", "Sat Jan 10 22:37:04 JST 2004"), "", 0}));
}

// The remembered creation times belong to one run: a second run in the same
// process counts its expirations from 0 again.
TEST(RememberedTimes, StartAtZeroInEveryRun) {
  std::string first = KEY_2023 + hex("c2 12  04 00 01 02  00 06  05 02 65 53 f1 00  00 00  ab cd  00 00");
  // Holds a signature expiration of 16 seconds and a key expiration of 32, with no creation time
  // before either. The different values show which of the two remembered times is wrong if only
  // one of them survives a run.
  std::string second = hex("c2 18  04 00 01 02  00 0c  05 03 00 00 00 10  05 09 00 00 00 20  00 00  ab cd  00 00");
  std::string second_out = "New: Signature Packet(tag 2)(24 bytes)\n" + SIG_HEAD +
                           expires("Thu Jan  1 00:00:16 UTC 1970") + key_expires("Thu Jan  1 00:00:32 UTC 1970") +
                           SIG_TAIL;
  EXPECT_EQ(run({"-u"}, second), (Result{second_out, "", 0}));
  EXPECT_EQ(run({"-u"}, first),
            (Result{KEY_2023_OUT + "New: Signature Packet(tag 2)(18 bytes)\n" + SIG_HEAD + created(T2023) + SIG_TAIL,
                    "", 0}));
  // The run before this one has seen both a key and a signature created at 0x6553f100. If either
  // time were carried over, this listing would show November 2023 instead of the first minute of
  // 1970. The same input was also run first, which shows that the expected text holds before
  // anything could be remembered.
  EXPECT_EQ(run({"-u"}, second), (Result{second_out, "", 0}));
}

// ---- version lines ----

const std::string PKESK_TAIL =
    "\tKey ID - 0x0102030405060708\n"
    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
    "\tRSA m^e mod n(0 bits) - ...\n"
    "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n";
// The 12 bytes are the version, the key ID (8), the algorithm (1) and a zero-bit integer (2). The
// version octet is the one part that differs between the rows using this header.
const std::string PKESK_HEAD = "New: Public-Key Encrypted Session Key Packet(tag 1)(12 bytes)\n";
const std::string SKESK_HEAD = "New: Symmetric-Key Encrypted Session Key Packet(tag 3)(3 bytes)\n";
const std::string SKESK_TAIL =
    "\tSym alg - AES with 128-bit key(sym 7)\n"
    "\tReserved string-to-key(s2k 2)\n";
const std::string ONE_PASS_TAIL =
    "\tSig type - Signature of a binary document(0x00).\n"
    "\tHash alg - SHA1(hash 2)\n"
    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
    "\tKey ID - 0x0102030405060708\n"
    "\tNext packet - another one pass signature\n";

// Versions are judged per packet type: 3 is new for a public-key session key but unknown for a
// symmetric-key one, where 4 is new. An unknown version changes nothing but its own line. The rest
// of the packet is still decoded by the same layout, which is why the rows of one packet type
// share their tail.
const Case VERSION_CASES[] = {
    {"public-key session key version 2 is old",
     {},
     hex("c1 0c  02 01 02 03 04 05 06 07 08  01  00 00"),
     PKESK_HEAD + "\tOld version(2)\n" + PKESK_TAIL,
     "",
     0},
    {"public-key session key version 3 is new",
     {},
     hex("c1 0c  03 01 02 03 04 05 06 07 08  01  00 00"),
     PKESK_HEAD + "\tNew version(3)\n" + PKESK_TAIL,
     "",
     0},
    {"public-key session key version 4 is unknown",
     {},
     hex("c1 0c  04 01 02 03 04 05 06 07 08  01  00 00"),
     PKESK_HEAD + "\tUnknown version(4)\n" + PKESK_TAIL,
     "",
     0},
    {"symmetric-key session key version 4 is new",
     {},
     hex("c3 03  04 07 02"),
     SKESK_HEAD + "\tNew version(4)\n" + SKESK_TAIL,
     "",
     0},
    {"symmetric-key session key has no old version",
     {},
     hex("c3 03  03 07 02"),
     SKESK_HEAD + "\tUnknown version(3)\n" + SKESK_TAIL,
     "",
     0},
    {"symmetric-key session key version 255",
     {},
     hex("c3 03  ff 07 02"),
     SKESK_HEAD + "\tUnknown version(255)\n" + SKESK_TAIL,
     "",
     0},
    {"one-pass signature version 2 is unknown",
     {},
     hex("c4 0d  02 00 02 01  01 02 03 04 05 06 07 08  00"),
     "New: One-Pass Signature Packet(tag 4)(13 bytes)\n\tUnknown version(2)\n" + ONE_PASS_TAIL,
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(Versions, Listing, testing::ValuesIn(VERSION_CASES), CaseName());

// ---- string-to-key specifiers ----
//
// Each specifier sits in a symmetric-key session key packet (version 4,
// AES-128) whose body ends with it; the empty packet after it shows that the
// specifier consumed exactly its own octets.

const std::string SK_HEAD = "\tNew version(4)\n\tSym alg - AES with 128-bit key(sym 7)\n";
const std::string NEXT = "New: Reserved(tag 0)(0 bytes)\n";

// The length is that of the body: the version and cipher octets plus the specifier. That makes 4
// for a simple specifier (2 octets), 12 for a salted one (10), 13 for an iterated one (11) and 8
// for the GnuPG extension (6).
std::string sk_header(int len) {
  return "New: Symmetric-Key Encrypted Session Key Packet(tag 3)(" + std::to_string(len) + " bytes)\n";
}

// The count is (16 + low four bits) shifted left by (high four bits + 6). Coded 96 is 0x60, so 16
// << 12 = 65536; coded 0 gives 16 << 6 = 1024; coded 255 gives 31 << 21 = 65011712, the largest.
// In the row with four unknown types, each following packet serves as the framing check. The row
// cut short expects the two salt octets that were present, with their trailing space and no line
// feed, because output before the error is kept.
const Case S2K_CASES[] = {
    {"simple",
     {},
     hex("c3 04  04 07  00 02  c0 00"),
     sk_header(4) + SK_HEAD + "\tSimple string-to-key(s2k 0):\n\t\tHash alg - SHA1(hash 2)\n" + NEXT,
     "",
     0},
    {"salted",
     {},
     hex("c3 0c  04 07  01 08 01 02 03 04 05 06 07 08  c0 00"),
     sk_header(12) + SK_HEAD +
         "\tSalted string-to-key(s2k 1):\n"
         "\t\tHash alg - SHA256(hash 8)\n"
         "\t\tSalt - 01 02 03 04 05 06 07 08 \n" +
         NEXT,
     "",
     0},
    {"reserved",
     {},
     hex("c3 03  04 07  02  c0 00"),
     sk_header(3) + SK_HEAD + "\tReserved string-to-key(s2k 2)\n" + NEXT,
     "",
     0},
    {"iterated and salted, coded count 96",
     {},
     hex("c3 0d  04 07  03 0a a1 a2 a3 a4 a5 a6 a7 a8 60  c0 00"),
     sk_header(13) + SK_HEAD +
         "\tIterated and salted string-to-key(s2k 3):\n"
         "\t\tHash alg - SHA512(hash 10)\n"
         "\t\tSalt - a1 a2 a3 a4 a5 a6 a7 a8 \n"
         "\t\tCount - 65536(coded count 96)\n" +
         NEXT,
     "",
     0},
    {"coded count 0",
     {},
     hex("c3 0d  04 07  03 02 00 00 00 00 00 00 00 00 00  c0 00"),
     sk_header(13) + SK_HEAD +
         "\tIterated and salted string-to-key(s2k 3):\n"
         "\t\tHash alg - SHA1(hash 2)\n"
         "\t\tSalt - 00 00 00 00 00 00 00 00 \n"
         "\t\tCount - 1024(coded count 0)\n" +
         NEXT,
     "",
     0},
    {"coded count 255",
     {},
     hex("c3 0d  04 07  03 02 00 00 00 00 00 00 00 00 ff  c0 00"),
     sk_header(13) + SK_HEAD +
         "\tIterated and salted string-to-key(s2k 3):\n"
         "\t\tHash alg - SHA1(hash 2)\n"
         "\t\tSalt - 00 00 00 00 00 00 00 00 \n"
         "\t\tCount - 65011712(coded count 255)\n" +
         NEXT,
     "",
     0},
    {"GnuPG extension takes five more octets",
     {},
     hex("c3 08  04 07  65 00 47 4e 55 01  c0 00"),
     sk_header(8) + SK_HEAD + "\tGnuPG string-to-key(s2k 101)\n" + NEXT,
     "",
     0},
    {"unknown types take only the type octet",
     {},
     hex("c3 03  04 07  04  c3 03  04 07  64  c3 03  04 07  66  c3 03  04 07  ff"),
     sk_header(3) + SK_HEAD + "\tUnknown string-to-key(s2k 4)\n" + sk_header(3) + SK_HEAD +
         "\tUnknown string-to-key(s2k 100)\n" + sk_header(3) + SK_HEAD + "\tUnknown string-to-key(s2k 102)\n" +
         sk_header(3) + SK_HEAD + "\tUnknown string-to-key(s2k 255)\n",
     "",
     0},
    // The two octets after an unknown type are taken as the encrypted key.
    {"unknown type leaves its parameters to the session key",
     {},
     hex("c3 05  04 07  64 aa bb  c0 00"),
     sk_header(5) + SK_HEAD +
         "\tUnknown string-to-key(s2k 100)\n"
         "\tEncrypted session key\n"
         "\t\t-> sym alg(1 bytes) + session key\n" +
         NEXT,
     "",
     0},
    {"salt in the alternate form",
     {"-g"},
     hex("c3 0c  04 07  01 02 41 42 43 44 00 7f 20 ff"),
     sk_header(12) + SK_HEAD +
         "\tSalted string-to-key(s2k 1):\n"
         "\t\tHash alg - SHA1(hash 2)\n"
         "\t\tSalt - ABCD\\x00\\x7f \\xff\n",
     "",
     0},
    {"specifier cut short",
     {},
     hex("c3 0d  04 07  03 02 00 00"),
     sk_header(13) + SK_HEAD +
         "\tIterated and salted string-to-key(s2k 3):\n\t\tHash alg - SHA1(hash 2)\n\t\tSalt - 00 00 ",
     "vorpex: unexpected end of file.\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(StringToKey, Listing, testing::ValuesIn(S2K_CASES), CaseName());

// ---- multiprecision integers and fingerprints ----
//
// The integers are the "RSA n" and "RSA e" of a version 4 RSA public key.

std::string rsa_key(int len, const std::string& n, const std::string& e) {
  // The n and e arguments start at the opening parenthesis of the bit count and include the dash
  // and the value, so that rows can also describe -i and -g output. The length is 6 octets for
  // version, time and algorithm, plus 2 for each bit count and the octets of the integers.
  return "New: Public Key Packet(tag 6)(" + std::to_string(len) +
         " bytes)\n"
         "\tVer 4 - new\n"
         "\tPublic key creation time - Thu Jan  1 00:00:00 UTC 1970\n"
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tRSA n" +
         n + "\n\tRSA e" + e + "\n";
}

// An integer takes (bits + 7) / 8 octets: 0 bits take none, 1 and 8 bits take one, 9 bits take
// two. The row cut short announces 17 bits, so three octets, and supplies two; its "..." is
// already listed when the input ends. Under -g, printable octets stand for themselves and others
// become \x escapes. A backslash in the data is not doubled, so 5c 61 at the end of the
// fingerprint is listed as a backslash followed by a letter a.
const Case MPI_CASES[] = {
    {"bit counts 0 and 1",
     {"-u"},
     hex("c6 0b  04 00 00 00 00 01  00 00  00 01 01  c0 00"),
     rsa_key(11, "(0 bits) - ...", "(1 bits) - ...") + NEXT,
     "",
     0},
    {"bit counts 8 and 9",
     {"-u"},
     hex("c6 0d  04 00 00 00 00 01  00 08 ff  00 09 01 ff  c0 00"),
     rsa_key(13, "(8 bits) - ...", "(9 bits) - ...") + NEXT,
     "",
     0},
    {"bytes under -i",
     {"-u", "-i"},
     hex("c6 0d  04 00 00 00 00 01  00 08 ff  00 09 01 ff  c0 00"),
     rsa_key(13, "(8 bits) - ff ", "(9 bits) - 01 ff ") + NEXT,
     "",
     0},
    {"no bytes under -i",
     {"-u", "-i"},
     hex("c6 0a  04 00 00 00 00 01  00 00  00 00"),
     rsa_key(10, "(0 bits) - ", "(0 bits) - "),
     "",
     0},
    {"bytes in the alternate form",
     {"-u", "-i", "-g"},
     hex("c6 0e  04 00 00 00 00 01  00 10 41 0a  00 09 01 7e"),
     rsa_key(14, "(16 bits) - A\\x0a", "(9 bits) - \\x01~"),
     "",
     0},
    {"the leading octet is not checked against the bit count",
     {"-u", "-i"},
     hex("c6 0c  04 00 00 00 00 01  00 01 ff  00 08 00"),
     rsa_key(12, "(1 bits) - ff ", "(8 bits) - 00 "),
     "",
     0},
    {"integer cut short",
     {"-u"},
     hex("c6 0b  04 00 00 00 00 01  00 11 01 02"),
     "New: Public Key Packet(tag 6)(11 bytes)\n"
     "\tVer 4 - new\n"
     "\tPublic key creation time - Thu Jan  1 00:00:00 UTC 1970\n"
     "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
     "\tRSA n(17 bits) - ...",
     "vorpex: unexpected end of file.\n",
     1},
    {"fingerprint in the alternate form",
     {"-u", "-g"},
     hex("c2 24  04 00 01 02  00 18  17 0c 80 11"
         "  46 49 4e 47 45 52 50 52 49 4e 54 00 01 7f 80 ff 20 7e 5c 61"
         "  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(36 bytes)\n" + SIG_HEAD +
         "\tHashed Sub: revocation key(sub 12)(22 bytes)\n"
         "\t\tClass - Normal\n"
         "\t\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
         "\t\tFingerprint - FINGERPRINT\\x00\\x01\\x7f\\x80\\xff ~\\a\n"
         // -g changes the hash prefix too.
         "\tHash left 2 bytes - \\xab\\xcd\n"
         "\tRSA m^d mod n(0 bits) - ...\n"
         "\t\t-> PKCS-1\n",
     "",
     0},
    {"fingerprint in the plain form",
     {"-u"},
     hex("c2 24  04 00 01 02  00 18  17 0c 80 11"
         "  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 ff"
         "  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(36 bytes)\n" + SIG_HEAD +
         "\tHashed Sub: revocation key(sub 12)(22 bytes)\n"
         "\t\tClass - Normal\n"
         "\t\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
         "\t\tFingerprint - 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 ff \n" +
         SIG_TAIL,
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(Integers, Listing, testing::ValuesIn(MPI_CASES), CaseName());

// The largest integer: 65535 bits are 8192 octets (an old-format header with
// a two-octet length carries the 8202-octet body).
TEST(MultiPrecisionInteger, LargestBitCount) {
  // The octets count from 00 to ff over and over, so a lost or repeated octet shifts everything
  // after it and shows up in the comparison. The expected dump is built in the same loop, keeping
  // the two in step.
  std::string value;
  std::string dumped;
  for (int i = 0; i < 8192; ++i) {
    value += static_cast<char>(i & 0xff);
    static const char* digits = "0123456789abcdef";
    // Appends three chars at once: the high digit, the low digit and the separating space. For i =
    // 0x1a7 the octet is a7 and the text is "a7 "; the mask on the high digit drops the bits above
    // the octet.
    dumped += {digits[(i >> 4) & 15], digits[i & 15], ' '};
  }
  // The body length 200a is 8202: 6 octets before the integers, 2 for the bit count, 8192 of value
  // and 2 for the empty RSA e. Rounding up adds 7 to 65535, which no longer fits in 16 bits; a sum
  // cut to that width would be 6 and yield no octets at all.
  std::string input = hex("99 20 0a  04 00 00 00 00 01  ff ff") + value + hex("00 00  c0 00");
  std::string head =
      "Old: Public Key Packet(tag 6)(8202 bytes)\n"
      "\tVer 4 - new\n"
      "\tPublic key creation time - Thu Jan  1 00:00:00 UTC 1970\n"
      "\tPub alg - RSA Encrypt or Sign(pub 1)\n";
  // Without -i the value is not printed but must still be passed over in full, since RSA e and the
  // empty packet are expected right after it. The second run checks the same octets as text.
  EXPECT_EQ(run({"-u"}, input), (Result{head + "\tRSA n(65535 bits) - ...\n\tRSA e(0 bits) - ...\n" + NEXT, "", 0}));
  EXPECT_EQ(run({"-u", "-i"}, input),
            (Result{head + "\tRSA n(65535 bits) - " + dumped + "\n\tRSA e(0 bits) - \n" + NEXT, "", 0}));
}

}  // namespace
