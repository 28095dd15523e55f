// Key packets in the modern listing: version 6 (RFC 9580) and version 5
// (LibrePGP) keys with every S2K usage form, Argon2, the elliptic-curve keys
// of algorithms 18, 19 and 22 with their curves, the native keys, unknown
// versions and algorithms (named, the rest of the body skipped) and
// truncated or miscounted fields. Where a decoder skips the rest of a body,
// an empty packet follows ("c0 00"), so that a skip of the wrong size shows.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// -u fixes the time zone, so that the creation times in the expected listings don't depend on the
// machine that runs the tests.
const std::vector<std::string> MODERN = {"--modern", "-u"};
// The listing of "c0 00", a new-format header with tag 0 and length 0. If a decoder skips one
// octet too few, a leftover body octet is read as the next header; if it skips one too many, the
// c0 is lost. Either way this line is missing or something else stands before it.
const std::string NEXT = "New: Reserved(tag 0)(0 bytes)\n";
// Goes with status 1, where the input itself ends before the length in the packet header is
// reached. A body that ends too early inside a complete packet gets a different message and status
// 0, and the listing goes on.
const std::string EOF_MSG = "vorpex: unexpected end of file.\n";
// Four zero octets of creation time, which most keys here use to keep the octets short.
const std::string T0 = "\tPublic key creation time - Thu Jan  1 00:00:00 UTC 1970\n";

// The primary key of RFC 9580, appendix A.3 (and A.4, A.5): version 6,
// created 0x63877fe3, Ed25519 (27), 32 octets of material.
const std::string V6_ED25519 =
    "06 63877fe3 1b 00000020"
    "   f94da7bb48d60a61e567706a6587d0331999bb9d891a08242ead84543df895a3 ";
// Derived from the octets above: 63877fe3 is the time, 1b is algorithm 27 and 00000020 is the
// count 32. The body is 1 + 4 + 1 + 4 + 32 = 42 octets, hence the length 2a in the packets that
// hold it alone. The key octets show as "..." unless -i is given.
const std::string V6_ED25519_OUT =
    "\tVer 6 - RFC 9580\n"
    "\tPublic key creation time - Wed Nov 30 16:08:03 UTC 2022\n"
    "\tPub alg - Ed25519(pub 27)\n"
    "\tPublic key material length - 32\n"
    "\tEd25519 public key(32 bytes) - ...\n";

// A version 6 key of algorithm 27 created at 0 with 32 octets of 0x11.
const std::string KEY32 =
    "11111111111111111111111111111111"
    "11111111111111111111111111111111 ";
// Also 42 octets long, so a secret key packet built on it has a length of 42 plus its secret part.
// For "v6 usage 254" that is 4 octets up to the specifier length, 11 of S2K, 16 of IV and 4 of
// encrypted data: 42 + 35 = 77, or 4d. Change the length octet along with the body when editing a
// case.
const std::string V6_KEY = "06 00000000 1b 00000020 " + KEY32;
// Secret key and subkey packets begin with the same fields as a public key, so their expected
// listings start with this text after the header line.
const std::string V6_KEY_OUT = "\tVer 6 - RFC 9580\n" + T0 +
                               "\tPub alg - Ed25519(pub 27)\n"
                               "\tPublic key material length - 32\n"
                               "\tEd25519 public key(32 bytes) - ...\n";

// A version 5 RSA key created at 0 with two integers of 0 bits, and a
// version 4 one.
const std::string V5_RSA = "05 00000000 01 00000004  0000 0000 ";
// The count 4 covers two integers, each a two-octet bit count of 0 with no octets after it. The
// whole public part takes 1 + 4 + 1 + 4 + 4 = 14 octets, which is the 0e of the public key case.
const std::string V5_RSA_OUT = "\tVer 5 - LibrePGP\n" + T0 +
                               "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
                               "\tPublic key material length - 4\n"
                               "\tRSA n(0 bits) - ...\n"
                               "\tRSA e(0 bits) - ...\n";
// Version 4 has no count before the material, so this is 1 + 4 + 1 + 4 = 10 octets, four fewer
// than the version 5 key.
const std::string V4_RSA = "04 00000000 01  0000 0000 ";
// No "Public key material length" line here, since the version 4 body holds no such count.
const std::string V4_RSA_OUT = "\tVer 4 - new\n" + T0 +
                               "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
                               "\tRSA n(0 bits) - ...\n"
                               "\tRSA e(0 bits) - ...\n";
// Encryption hides where one integer ends and the next begins, so the names are listed without
// sizes or octets, and the encrypted data is skipped as a whole. The line that follows in the
// expected listing depends on the usage octet: a SHA1 hash for 254, a checksum for 255 and an
// authentication tag for 253.
const std::string ENCRYPTED_RSA =
    "\tEncrypted RSA d\n"
    "\tEncrypted RSA p\n"
    "\tEncrypted RSA q\n"
    "\tEncrypted RSA u\n";

// An iterated and salted S2K: SHA256, salt 01..08, coded count 0x60.
const std::string S2K3 = "03 08 0102030405060708 60 ";
// The coded count 0x60 has the low digit 0 and the high digit 6, which gives (16 + 0) << (6 + 6) =
// 65536. The specifier takes 1 + 1 + 8 + 1 = 11 octets, the 0b that version 6 puts before it.
const std::string S2K3_OUT =
    "\tIterated and salted string-to-key(s2k 3):\n"
    "\t\tHash alg - SHA256(hash 8)\n"
    "\t\tSalt - 01 02 03 04 05 06 07 08 \n"
    "\t\tCount - 65536(coded count 96)\n";
// One cipher block of AES, as the CFB usages need. In "v5 usage 254" the count 1c is 28: 1 octet
// of cipher, 11 of S2K and these 16. Version 6 adds the specifier length octet under usage 254,
// which makes it 29, or 1d.
const std::string IV16 = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf ";
// A blank follows each octet, the last one included, and the exact comparison needs it before the
// newline.
const std::string IV16_OUT = "\tIV - a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af \n";
// The nonce size of OCB, one octet less than an AES block, for the cases with usage 253. A decoder
// that took 16 octets here would show one octet too many in the IV line and shift the fields
// behind it.
const std::string IV15 = "a0a1a2a3a4a5a6a7a8a9aaabacadae ";
const std::string IV15_OUT = "\tIV - a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae \n";

// `n` octets of 0xab, in hex.
std::string filler(int n) {
  // Built as hex text rather than octets, so that it can be joined with the other pieces before
  // hex() turns the whole into a packet. Two characters stand for one octet: filler(2) gives "abab
  // ".
  std::string s;
  for (int i = 0; i < n; ++i) s += "ab";
  // The closing blank just separates this piece from the next one, as in the constants above.
  return s + " ";
}

// One fixture serves four tables of cases, so a new table needs an instantiation of its own below
// it or its rows are not run.
class ModernKeys : public CaseTest {};

// The whole output, the errors and the status are compared, so a case that expects a warning must
// give its full text, and one that expects none must give an empty string.
TEST_P(ModernKeys, ListExactly) { expect_exact(); }

// The material's count and the packet's length are separate limits. A count of 31 (1f) before a
// 32-octet key gives a warning, with all 32 octets read. A count of 34 (22) gives a warning too,
// and the two octets left over are skipped. Where the packet holds only 14 octets, 10 of fields
// and 4 of key, the key stops at the packet's end and the next packet is listed. Where the input
// ends first, the listing breaks off, in one case in the middle of a line, with status 1.
const Case VERSION_CASES[] = {
    // RFC 9580, appendix A.3: the primary key of the sample certificate.
    {"v6 Ed25519 public key of RFC 9580 appendix A.3", MODERN, hex("c6 2a " + V6_ED25519),
     "New: Public Key Packet(tag 6)(42 bytes)\n" + V6_ED25519_OUT, "", 0},
    {"v6 native octets under -i",
     {"--modern", "-u", "-i"},
     hex("c6 2a " + V6_ED25519),
     "New: Public Key Packet(tag 6)(42 bytes)\n"
     "\tVer 6 - RFC 9580\n"
     "\tPublic key creation time - Wed Nov 30 16:08:03 UTC 2022\n"
     "\tPub alg - Ed25519(pub 27)\n"
     "\tPublic key material length - 32\n"
     "\tEd25519 public key(32 bytes) - f9 4d a7 bb 48 d6 0a 61 e5 67 70 6a 65 87 d0 33 19 99 bb 9d 89 1a 08 24 2e ad "
     "84 54 3d f8 95 a3 \n",
     "",
     0},
    {"v6 subkey", MODERN, hex("ce 2a " + V6_KEY), "New: Public Subkey Packet(tag 14)(42 bytes)\n" + V6_KEY_OUT, "", 0},
    // The classic listing knows versions 2 to 4 only.
    {"v6 key in the classic listing stays fatal",
     {"-u"},
     hex("c6 2a " + V6_ED25519),
     "New: Public Key Packet(tag 6)(42 bytes)\n\tVer 6 - ",
     "vorpex: unknown version (6).\n",
     1},
    {"v5 public key", MODERN, hex("c6 0e " + V5_RSA), "New: Public Key Packet(tag 6)(14 bytes)\n" + V5_RSA_OUT, "", 0},
    {"unknown version 7 is named and skipped", MODERN, hex("c6 03 07 aa bb  c0 00"),
     "New: Public Key Packet(tag 6)(3 bytes)\n\tVer 7 - unknown\n" + NEXT, "", 0},
    {"unknown version 1 of a secret key is named and skipped", MODERN, hex("c5 04 01 aa bb cc  c0 00"),
     "New: Secret Key Packet(tag 5)(4 bytes)\n\tVer 1 - unknown\n" + NEXT, "", 0},
    // The public key material's count passes over an algorithm not known
    // here, and the secret part is listed after it.
    {"v6 unknown algorithm is skipped by its count", MODERN,
     hex("c5 10  06 00000000 1d 00000003 aabbcc  00 1122  c0 00"),
     "New: Secret Key Packet(tag 5)(16 bytes)\n\tVer 6 - RFC 9580\n" + T0 +
         "\tPub alg - unknown(pub 29)\n"
         "\tPublic key material length - 3\n"
         "\tUnknown public key(pub 29)\n"
         "\tS2K usage - Unprotected(usage 0)\n"
         "\tUnknown secret key(pub 29)\n" +
         NEXT,
     "", 0},
    {"v4 unknown algorithm skips the rest of the body", MODERN, hex("c5 08  04 00000000 1d aa bb  c0 00"),
     "New: Secret Key Packet(tag 5)(8 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - unknown(pub 29)\n"
         "\tUnknown public key(pub 29)\n" +
         NEXT,
     "", 0},
    {"v6 material longer than its count: a warning", MODERN, hex("c6 2a  06 00000000 1b 0000001f " + KEY32),
     "New: Public Key Packet(tag 6)(42 bytes)\n\tVer 6 - RFC 9580\n" + T0 +
         "\tPub alg - Ed25519(pub 27)\n"
         "\tPublic key material length - 31\n"
         "\tEd25519 public key(32 bytes) - ...\n",
     "vorpex: public key material of 32 octets, not the 31 of its count.\n", 0},
    {"v6 material shorter than its count: a warning, the rest skipped", MODERN,
     hex("c6 2c  06 00000000 1b 00000022 " + KEY32 + " ee ee  c0 00"),
     "New: Public Key Packet(tag 6)(44 bytes)\n\tVer 6 - RFC 9580\n" + T0 +
         "\tPub alg - Ed25519(pub 27)\n"
         "\tPublic key material length - 34\n"
         "\tEd25519 public key(32 bytes) - ...\n" +
         NEXT,
     "vorpex: public key material of 32 octets, not the 34 of its count.\n", 0},
    // The framing fences the body: a key whose material runs past it stops
    // there, and the next packet is listed.
    {"v6 body shorter than its material", MODERN, hex("c6 0e  06 00000000 1b 00000020 11111111  c0 00"),
     "New: Public Key Packet(tag 6)(14 bytes)\n\tVer 6 - RFC 9580\n" + T0 +
         "\tPub alg - Ed25519(pub 27)\n"
         "\tPublic key material length - 32\n"
         "\tEd25519 public key(32 bytes) - ...\n" +
         NEXT,
     "vorpex: packet body too short for its fields.\n", 0},
    {"v4 body that ends inside the curve", MODERN, hex("c6 0b  04 00000000 13  08 2a8648ce  c0 00"),
     "New: Public Key Packet(tag 6)(11 bytes)\n\tVer 4 - new\n" + T0 + "\tPub alg - ECDSA(pub 19)\n" + NEXT,
     "vorpex: packet body too short for its fields.\n", 0},
    {"v6 key cut inside its material", MODERN, hex("c6 2a  06 00000000 1b 00000020 1111"),
     "New: Public Key Packet(tag 6)(42 bytes)\n\tVer 6 - RFC 9580\n" + T0 +
         "\tPub alg - Ed25519(pub 27)\n"
         "\tPublic key material length - 32\n"
         "\tEd25519 public key(32 bytes) - ...",
     EOF_MSG, 1},
    {"v6 key cut inside its material count", MODERN, hex("c6 2a  06 00000000 1b 0000"),
     "New: Public Key Packet(tag 6)(42 bytes)\n\tVer 6 - RFC 9580\n" + T0 + "\tPub alg - Ed25519(pub 27)\n", EOF_MSG,
     1},
};
// The first argument starts the test names, as in Versions/ModernKeys.ListExactly, and must differ
// between the tables of this fixture because the macro forms function names from it. In the rows
// above, an unknown algorithm shows why version 6 has a count: its 3 octets of material are passed
// over and usage 0 is read after them. In version 4, with no count, nothing tells where the
// material ends, so the rest of the body is skipped.
INSTANTIATE_TEST_SUITE_P(Versions, ModernKeys, testing::ValuesIn(VERSION_CASES), CaseName());

// Keys of algorithms 18, 19 and 22 (RFC 9580, sections 5.5.5.4 to 5.5.5.6):
// the curve's object identifier, the point, and for ECDH the KDF parameters.
const Case CURVE_CASES[] = {
    {"ECDSA on NIST P-256", MODERN, hex("c6 12  04 00000000 13  08 2a8648ce3d030107  0003 05  c0 00"),
     "New: Public Key Packet(tag 6)(18 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDSA(pub 19)\n"
         "\tCurve - NIST P-256(1.2.840.10045.3.1.7)\n"
         "\tECDSA public key(3 bits) - ...\n" +
         NEXT,
     "", 0},
    {"EdDSALegacy on Ed25519Legacy", MODERN, hex("c6 13  04 00000000 16  09 2b06010401da470f01  0007 40  c0 00"),
     "New: Public Key Packet(tag 6)(19 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - EdDSALegacy(pub 22)\n"
         "\tCurve - Ed25519Legacy(1.3.6.1.4.1.11591.15.1)\n"
         "\tEdDSALegacy public key(7 bits) - ...\n" +
         NEXT,
     "", 0},
    {"ECDH on Curve25519Legacy with its KDF parameters", MODERN,
     hex("c6 18  04 00000000 12  0a 2b060104019755010501  0007 40  03 01 08 07  c0 00"),
     "New: Public Key Packet(tag 6)(24 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDH(pub 18)\n"
         "\tCurve - Curve25519Legacy(1.3.6.1.4.1.3029.1.5.1)\n"
         "\tECDH public key(7 bits) - ...\n"
         "\tKDF parameters(3 bytes):\n"
         "\t\tReserved - 1\n"
         "\t\tHash alg - SHA256(hash 8)\n"
         "\t\tSym alg - AES with 128-bit key(sym 7)\n" +
         NEXT,
     "", 0},
    {"ECDH KDF parameters longer than three octets", MODERN,
     hex("c6 11  04 00000000 12  03 2b656f  0000  04 01 0e 09 aa  c0 00"),
     "New: Public Key Packet(tag 6)(17 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDH(pub 18)\n"
         "\tCurve - LibrePGP X448(1.3.101.111)\n"
         "\tECDH public key(0 bits) - ...\n"
         "\tKDF parameters(4 bytes):\n"
         "\t\tReserved - 1\n"
         "\t\tHash alg - SHA3-512(hash 14)\n"
         "\t\tSym alg - AES with 256-bit key(sym 9)\n"
         "\t\tExtension - aa \n" +
         NEXT,
     "", 0},
    {"ECDH KDF parameters of the reserved length 0xFF", MODERN,
     hex("c6 10  04 00000000 12  03 2b656e  0000  ff 01 08 07  c0 00"),
     "New: Public Key Packet(tag 6)(16 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDH(pub 18)\n"
         "\tCurve - LibrePGP Curve25519(1.3.101.110)\n"
         "\tECDH public key(0 bits) - ...\n"
         "\tKDF parameters - reserved(length 255)\n" +
         NEXT,
     "", 0},
    {"an unknown curve in its dotted form", MODERN, hex("c6 0d  04 00000000 13  04 2b060104  0000  c0 00"),
     "New: Public Key Packet(tag 6)(13 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDSA(pub 19)\n"
         "\tCurve - unknown(1.3.6.1.4)\n"
         "\tECDSA public key(0 bits) - ...\n" +
         NEXT,
     "", 0},
    {"multi-octet arcs and a first arc of 2", MODERN, hex("c6 0d  04 00000000 13  04 8837 8148  0000  c0 00"),
     "New: Public Key Packet(tag 6)(13 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDSA(pub 19)\n"
         "\tCurve - unknown(2.999.200)\n"
         "\tECDSA public key(0 bits) - ...\n" +
         NEXT,
     "", 0},
    // An identifier whose last arc is not ended, or whose arc starts with a
    // zero septet, is not an encoding of arcs: its octets are shown.
    {"an unended arc in hex", MODERN, hex("c6 0b  04 00000000 13  02 2b81  0000  c0 00"),
     "New: Public Key Packet(tag 6)(11 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDSA(pub 19)\n"
         "\tCurve - unknown(hex 2b81)\n"
         "\tECDSA public key(0 bits) - ...\n" +
         NEXT,
     "", 0},
    {"a non-minimal arc in hex", MODERN, hex("c6 0c  04 00000000 13  03 2b8001  0000  c0 00"),
     "New: Public Key Packet(tag 6)(12 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDSA(pub 19)\n"
         "\tCurve - unknown(hex 2b8001)\n"
         "\tECDSA public key(0 bits) - ...\n" +
         NEXT,
     "", 0},
    {"an arc beyond 64 bits in hex", MODERN, hex("c6 15  04 00000000 13  0c 2b 8180808080808080808000  0000  c0 00"),
     "New: Public Key Packet(tag 6)(21 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDSA(pub 19)\n"
         "\tCurve - unknown(hex 2b8180808080808080808000)\n"
         "\tECDSA public key(0 bits) - ...\n" +
         NEXT,
     "", 0},
    // RFC 9580, section 9.2: lengths 0 and 0xFF are reserved, and what
    // follows them is not known.
    {"OID length 0 is reserved", MODERN, hex("c6 09  04 00000000 13  00 0000  c0 00"),
     "New: Public Key Packet(tag 6)(9 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDSA(pub 19)\n"
         "\tCurve - reserved(OID length 0)\n" +
         NEXT,
     "", 0},
    {"OID length 0xFF is reserved", MODERN, hex("c6 09  04 00000000 16  ff 2b00  c0 00"),
     "New: Public Key Packet(tag 6)(9 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - EdDSALegacy(pub 22)\n"
         "\tCurve - reserved(OID length 255)\n" +
         NEXT,
     "", 0},
    // The secret integer of a curve key.
    {"ECDSA secret key in the clear", MODERN,
     hex("c5 18  04 00000000 13  08 2a8648ce3d030107  0003 05  00 0002 03 0003  c0 00"),
     "New: Secret Key Packet(tag 5)(24 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ECDSA(pub 19)\n"
         "\tCurve - NIST P-256(1.2.840.10045.3.1.7)\n"
         "\tECDSA public key(3 bits) - ...\n"
         "\tECDSA secret key(2 bits) - ...\n"
         "\tChecksum - 00 03 \n" +
         NEXT,
     "", 0},
    // The classic listing knows none of these algorithms.
    {"ECDSA in the classic listing",
     {"-u"},
     hex("c6 12  04 00000000 13  08 2a8648ce3d030107  0003 05  c0 00"),
     "New: Public Key Packet(tag 6)(18 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - Reserved for ECDSA(pub 19)\n"
         "\tUnknown public key(pub 19)\n" +
         NEXT,
     "",
     0},
};
// How the dotted forms above come about: each octet gives seven bits, and a set high bit means
// that the arc goes on. The first value holds two arcs: 2b is 43 = 40 * 1 + 3, so 1.3. In the case
// with a first arc of 2, 8837 is 8 * 128 + 55 = 1079, less 80 leaves 999, and 8148 is 128 + 72 =
// 200, so 2.999.200. In the case beyond 64 bits, the 1 in 81 is followed by ten more septets,
// which makes 2 to the power 70, so the octets are shown in hex.
INSTANTIATE_TEST_SUITE_P(Curves, ModernKeys, testing::ValuesIn(CURVE_CASES), CaseName());

// The secret parts of versions 4, 5 and 6 with each S2K usage octet.
const Case USAGE_CASES[] = {
    // RFC 9580, appendix A.4: version 6, usage 0, no count and no checksum.
    {"v6 usage 0 of RFC 9580 appendix A.4", MODERN,
     hex("c5 4b " + V6_ED25519 + " 00 1972817b12be707e8d5f586ce61361201d344eb266a2c82fde6835762b65b0b7"),
     "New: Secret Key Packet(tag 5)(75 bytes)\n" + V6_ED25519_OUT +
         "\tS2K usage - Unprotected(usage 0)\n"
         "\tEd25519 secret key(32 bytes) - ...\n",
     "", 0},
    // RFC 9580, appendix A.5: usage 253, AES-256, OCB, Argon2 (t 1, p 4,
    // 2^21 KiB), a 15-octet nonce, 32 octets of key and a 16-octet tag.
    {"v6 usage 253 with Argon2 of RFC 9580 appendix A.5", MODERN,
     hex("c5 82 " + V6_ED25519 +
         " fd 26 09 02 14  04 5d6fd71c9e096d1eb6917b6e6e1eecae 01 04 15  b4a8a9274fabe632f875a706592021"
         " 78258fa484d88b27f220e3d2de0203ca0f1feecb6b775381e3e2d9b1485c22338ca551e09a263f22eb4992e9677a8058"),
     "New: Secret Key Packet(tag 5)(130 bytes)\n" + V6_ED25519_OUT +
         "\tS2K usage - AEAD(usage 253)\n"
         "\tS2K parameters length - 38\n"
         "\tSym alg - AES with 256-bit key(sym 9)\n"
         "\tAEAD alg - OCB(aead 2)\n"
         "\tS2K specifier length - 20\n"
         "\tArgon2 string-to-key(s2k 4):\n"
         "\t\tSalt - 5d 6f d7 1c 9e 09 6d 1e b6 91 7b 6e 6e 1e ec ae \n"
         "\t\tPasses - 1\n"
         "\t\tParallelism - 4\n"
         "\t\tMemory - 2097152 KiB(encoded m 21)\n"
         "\tIV - b4 a8 a9 27 4f ab e6 32 f8 75 a7 06 59 20 21 \n"
         "\tEncrypted Ed25519 secret key\n"
         "\tAEAD authentication tag\n",
     "", 0},
    {"v6 usage 254", MODERN, hex("c5 4d " + V6_KEY + " fe 1d 09 0b " + S2K3 + IV16 + " aabbccdd  c0 00"),
     "New: Secret Key Packet(tag 5)(77 bytes)\n" + V6_KEY_OUT +
         "\tS2K usage - CFB(usage 254)\n"
         "\tS2K parameters length - 29\n"
         "\tSym alg - AES with 256-bit key(sym 9)\n"
         "\tS2K specifier length - 11\n" +
         S2K3_OUT + IV16_OUT +
         "\tEncrypted Ed25519 secret key\n"
         "\tEncrypted SHA1 hash\n" +
         NEXT,
     "", 0},
    // Usage 255 and a cipher in the usage octet are not allowed in version
    // 6 keys; they are listed with the count that version 6 gives them.
    {"v6 usage 255", MODERN, hex("c5 4a " + V6_KEY + " ff 1c 07 " + S2K3 + IV16 + " aabb  c0 00"),
     "New: Secret Key Packet(tag 5)(74 bytes)\n" + V6_KEY_OUT +
         "\tS2K usage - MalleableCFB(usage 255)\n"
         "\tS2K parameters length - 28\n"
         "\tSym alg - AES with 128-bit key(sym 7)\n" +
         S2K3_OUT + IV16_OUT +
         "\tEncrypted Ed25519 secret key\n"
         "\tEncrypted checksum\n" +
         NEXT,
     "", 0},
    {"v6 cipher in the usage octet", MODERN, hex("c5 3e " + V6_KEY + " 07 10 " + IV16 + " aabb  c0 00"),
     "New: Secret Key Packet(tag 5)(62 bytes)\n" + V6_KEY_OUT +
         "\tS2K usage - LegacyCFB(usage 7)\n"
         "\tS2K parameters length - 16\n"
         "\tSym alg - AES with 128-bit key(sym 7)\n"
         "\tSimple string-to-key for IDEA\n" +
         IV16_OUT +
         "\tEncrypted Ed25519 secret key\n"
         "\tEncrypted checksum\n" +
         NEXT,
     "", 0},
    // The S2K specifier's length passes over the parameters of a type not
    // known here; an AEAD algorithm not known here has its nonce sized by
    // what the count leaves.
    {"v6 unknown S2K type and AEAD algorithm", MODERN,
     hex("c5 40 " + V6_KEY + " fd 12 09 09 03  09 aabb  a0a1a2a3a4a5a6a7a8a9aaab  ccdd  c0 00"),
     "New: Secret Key Packet(tag 5)(64 bytes)\n" + V6_KEY_OUT +
         "\tS2K usage - AEAD(usage 253)\n"
         "\tS2K parameters length - 18\n"
         "\tSym alg - AES with 256-bit key(sym 9)\n"
         "\tAEAD alg - unknown(aead 9)\n"
         "\tS2K specifier length - 3\n"
         "\tUnknown string-to-key(s2k 9)\n"
         "\t\tParameters - aa bb \n"
         "\tIV - a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab \n"
         "\tEncrypted Ed25519 secret key\n"
         "\tAEAD authentication tag\n" +
         NEXT,
     "", 0},
    {"v6 parameters shorter than their count: a warning", MODERN,
     hex("c5 43 " + V6_KEY + " fd 12 07 02 02 00 08 " + IV15 + " ee  aabb  c0 00"),
     "New: Secret Key Packet(tag 5)(67 bytes)\n" + V6_KEY_OUT +
         "\tS2K usage - AEAD(usage 253)\n"
         "\tS2K parameters length - 18\n"
         "\tSym alg - AES with 128-bit key(sym 7)\n"
         "\tAEAD alg - OCB(aead 2)\n"
         "\tS2K specifier length - 2\n"
         "\tSimple string-to-key(s2k 0):\n"
         "\t\tHash alg - SHA256(hash 8)\n" +
         IV15_OUT +
         "\tEncrypted Ed25519 secret key\n"
         "\tAEAD authentication tag\n" +
         NEXT,
     "vorpex: S2K parameters of 20 octets, not the 18 of their count.\n", 0},
    // Argon2's memory exponent beyond what can be raised.
    {"Argon2 with a memory exponent too large", MODERN,
     hex("c5 53 " + V6_KEY + " fd 26 07 02 14  04 000102030405060708090a0b0c0d0e0f 03 01 40 " + IV15 + " aa"),
     "New: Secret Key Packet(tag 5)(83 bytes)\n" + V6_KEY_OUT +
         "\tS2K usage - AEAD(usage 253)\n"
         "\tS2K parameters length - 38\n"
         "\tSym alg - AES with 128-bit key(sym 7)\n"
         "\tAEAD alg - OCB(aead 2)\n"
         "\tS2K specifier length - 20\n"
         "\tArgon2 string-to-key(s2k 4):\n"
         "\t\tSalt - 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \n"
         "\t\tPasses - 3\n"
         "\t\tParallelism - 1\n"
         "\t\tMemory - too large(encoded m 64)\n" +
         IV15_OUT +
         "\tEncrypted Ed25519 secret key\n"
         "\tAEAD authentication tag\n",
     "", 0},
    // LibrePGP, section 5.5.3: the count octet even with usage 0, the
    // secret material's four-octet count, and the checksum.
    {"v5 usage 0", MODERN, hex("c5 1e " + V5_RSA + " 00 00 00000008  0000 0000 0000 0000  0000  c0 00"),
     "New: Secret Key Packet(tag 5)(30 bytes)\n" + V5_RSA_OUT +
         "\tS2K usage - Unprotected(usage 0)\n"
         "\tS2K parameters length - 0\n"
         "\tSecret key material length - 8\n"
         "\tRSA d(0 bits) - ...\n"
         "\tRSA p(0 bits) - ...\n"
         "\tRSA q(0 bits) - ...\n"
         "\tRSA u(0 bits) - ...\n"
         "\tChecksum - 00 00 \n" +
         NEXT,
     "", 0},
    {"v5 usage 254", MODERN, hex("c5 32 " + V5_RSA + " fe 1c 07 " + S2K3 + IV16 + " 00000002 aabb  c0 00"),
     "New: Secret Key Packet(tag 5)(50 bytes)\n" + V5_RSA_OUT +
         "\tS2K usage - CFB(usage 254)\n"
         "\tS2K parameters length - 28\n"
         "\tSym alg - AES with 128-bit key(sym 7)\n" +
         S2K3_OUT + IV16_OUT + "\tSecret key material length - 2\n" + ENCRYPTED_RSA + "\tEncrypted SHA1 hash\n" + NEXT,
     "", 0},
    // Version 5 sizes its IV by what the count leaves: 15 octets here.
    {"v5 usage 253", MODERN, hex("c5 32 " + V5_RSA + " fd 1c 07 02 " + S2K3 + IV15 + " 00000002 aabb  c0 00"),
     "New: Secret Key Packet(tag 5)(50 bytes)\n" + V5_RSA_OUT +
         "\tS2K usage - AEAD(usage 253)\n"
         "\tS2K parameters length - 28\n"
         "\tSym alg - AES with 128-bit key(sym 7)\n"
         "\tAEAD alg - OCB(aead 2)\n" +
         S2K3_OUT + IV15_OUT + "\tSecret key material length - 2\n" + ENCRYPTED_RSA + "\tAEAD authentication tag\n" +
         NEXT,
     "", 0},
    {"v5 usage 255", MODERN, hex("c5 32 " + V5_RSA + " ff 1c 07 " + S2K3 + IV16 + " 00000002 aabb  c0 00"),
     "New: Secret Key Packet(tag 5)(50 bytes)\n" + V5_RSA_OUT +
         "\tS2K usage - MalleableCFB(usage 255)\n"
         "\tS2K parameters length - 28\n"
         "\tSym alg - AES with 128-bit key(sym 7)\n" +
         S2K3_OUT + IV16_OUT + "\tSecret key material length - 2\n" + ENCRYPTED_RSA + "\tEncrypted checksum\n" + NEXT,
     "", 0},
    // RFC 9580, section 5.5.3: a version 4 key may be AEAD-protected; the
    // classic listing reads the octet 253 as a cipher.
    {"v4 usage 253", MODERN, hex("c5 22 " + V4_RSA + " fd 07 02 00 08 " + IV15 + " aabbccdd  c0 00"),
     "New: Secret Key Packet(tag 5)(34 bytes)\n" + V4_RSA_OUT +
         "\tS2K usage - AEAD(usage 253)\n"
         "\tSym alg - AES with 128-bit key(sym 7)\n"
         "\tAEAD alg - OCB(aead 2)\n"
         "\tSimple string-to-key(s2k 0):\n"
         "\t\tHash alg - SHA256(hash 8)\n" +
         IV15_OUT + ENCRYPTED_RSA + "\tAEAD authentication tag\n" + NEXT,
     "", 0},
    {"v4 usage 253 in the classic listing",
     {"-u"},
     hex("c5 0f " + V4_RSA + " fd 07 02 00 08  c0 00"),
     "New: Secret Key Packet(tag 5)(15 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - unknown(sym 253)\n"
         "\tSimple string-to-key for IDEA\n"
         "\tIV - \n" +
         ENCRYPTED_RSA + "\tEncrypted checksum\n" + NEXT,
     "",
     0},
    {"v4 native key with usage 254", MODERN,
     hex("c5 47  04 00000000 19 " + KEY32 + " fe 07 " + S2K3 + IV16 + " aabbccdd  c0 00"),
     "New: Secret Key Packet(tag 5)(71 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - X25519(pub 25)\n"
         "\tX25519 public key(32 bytes) - ...\n"
         "\tSym alg - AES with 128-bit key(sym 7)\n" +
         S2K3_OUT + IV16_OUT +
         "\tEncrypted X25519 secret key\n"
         "\tEncrypted SHA1 hash\n" +
         NEXT,
     "", 0},
};
// What the counts above cover: in the Argon2 sample of RFC 9580, 38 is cipher, AEAD algorithm and
// specifier length (3), specifier (20) and nonce (15). For the unknown AEAD algorithm, 18 less
// those 3 and a 3-octet specifier leaves a nonce of 12. OCB fixes the nonce at 15 octets even
// where the count of 18 leaves 13, hence the warning about 20. With a cipher in the usage octet,
// the count of 16 is the IV alone. Version 4 has no counts, and its listing names the usage for
// 253 but not for 254.
INSTANTIATE_TEST_SUITE_P(Usages, ModernKeys, testing::ValuesIn(USAGE_CASES), CaseName());

// RFC 9980: the SLH-DSA keys, whose real samples are too large to keep
// (their signatures run to 17088 and 29792 octets).
const Case SLH_DSA_CASES[] = {
    {"v6 SLH-DSA-SHAKE-128f public key", MODERN, hex("c6 2a  06 00000000 21 00000020 " + filler(32) + " c0 00"),
     "New: Public Key Packet(tag 6)(42 bytes)\n\tVer 6 - RFC 9580\n" + T0 +
         "\tPub alg - SLH-DSA-SHAKE-128f(pub 33)\n"
         "\tPublic key material length - 32\n"
         "\tSLH-DSA-SHAKE-128f public key(32 bytes) - ...\n" +
         NEXT,
     "", 0},
    {"v6 SLH-DSA-SHAKE-256s secret key", MODERN,
     hex("c5 c0 0b  06 00000000 22 00000040 " + filler(64) + " 00 " + filler(128) + " c0 00"),
     "New: Secret Key Packet(tag 5)(203 bytes)\n\tVer 6 - RFC 9580\n" + T0 +
         "\tPub alg - SLH-DSA-SHAKE-256s(pub 34)\n"
         "\tPublic key material length - 64\n"
         "\tSLH-DSA-SHAKE-256s public key(64 bytes) - ...\n"
         "\tS2K usage - Unprotected(usage 0)\n"
         "\tSLH-DSA-SHAKE-256s secret key(128 bytes) - ...\n" +
         NEXT,
     "", 0},
};
// The secret key packet is the one here that needs a two-octet length, since a single octet
// reaches 191 at most: c0 0b is (192 - 192) * 256 + 11 + 192 = 203. That is 10 octets of fields,
// 64 of public key, 1 of usage and 128 of secret key. A version 6 key with usage 0 has no
// checksum, so the next packet must follow the secret key at once. The algorithm octets 21 and 22
// are 33 and 34 in the listing, and the filler octets need not form a real key, because the
// listing shows just their sizes.
INSTANTIATE_TEST_SUITE_P(SlhDsa, ModernKeys, testing::ValuesIn(SLH_DSA_CASES), CaseName());

// RFC 9580, section 3.2: an MPI's bit count is the position of the highest
// set bit of its integer, and 0 for the integer 0. The modern listing warns
// of one that is not, in text and in JSON; the classic listing lists it as
// before, without a word. Each case is a version 4 RSA key whose n is the
// MPI given and whose e is 1 (1 bit).
struct MpiCase {
  std::string name;
  std::string mpi;      // the bit count and the integer's octets
  std::string bits;     // the bit count as its line gives it
  std::string warning;  // empty for a canonical MPI
};
const MpiCase MPI_CASES[] = {
    {"canonical", "0009 01ff", "9", ""},
    {"canonical with the top bit of its first octet", "0010 80ff", "16", ""},
    {"canonical of one bit", "0001 01", "1", ""},
    {"the integer 0: bit count 0, no octets", "0000", "0", ""},
    {"a leading zero octet", "0010 00ff", "16", "non-canonical MPI: 16 bits given, its first octet zero."},
    {"a zero octet alone", "0008 00", "8", "non-canonical MPI: 8 bits given, its first octet zero."},
    {"bit count too large", "0010 01ff", "16", "non-canonical MPI: 16 bits given, 9 in its integer."},
    {"bit count too small", "000f ffff", "15", "non-canonical MPI: 15 bits given, 16 in its integer."},
};

class NonCanonicalMpi : public testing::TestWithParam<MpiCase> {};

TEST_P(NonCanonicalMpi, WarnedInTheModernListingsOnly) {
  const MpiCase& c = GetParam();
  const std::string body = hex("04 00000000 01 " + c.mpi + " 0001 01");
  const std::string input = hex("c6") + static_cast<char>(body.size()) + body;
  const std::string listing = "New: Public Key Packet(tag 6)(" + std::to_string(body.size()) + " bytes)\n" +
                              "\tVer 4 - new\n" + T0 + "\tPub alg - RSA Encrypt or Sign(pub 1)\n" + "\tRSA n(" +
                              c.bits + " bits) - ...\n" + "\tRSA e(1 bits) - ...\n";
  const std::string err = c.warning.empty() ? "" : "vorpex: " + c.warning + "\n";
  EXPECT_EQ(run(MODERN, input), (Result{listing, err, 0}));
  // Shown under -i, the octets are read as they are dumped: the same word.
  EXPECT_EQ(run({"--modern", "-u", "-i"}, input).err, err);
  Result json = run({"--json"}, input);
  EXPECT_EQ(json.err, err);
  EXPECT_EQ(json.status, 0);
  if (c.warning.empty())
    EXPECT_EQ(json.out.find("\"warnings\""), std::string::npos) << json.out;
  else
    EXPECT_NE(json.out.find("\"warnings\":[\"" + c.warning + "\"]"), std::string::npos) << json.out;
  EXPECT_EQ(run({"-u"}, input), (Result{listing, "", 0}));
  EXPECT_EQ(run({"-u", "-i"}, input).err, "");
}
INSTANTIATE_TEST_SUITE_P(Mpis, NonCanonicalMpi, testing::ValuesIn(MPI_CASES), CaseName());

// Where the check does not apply: a version 3 secret key's integers, whose
// octets are encrypted (their first octets zero here), and an integer cut by
// the end of its packet, which is the packet's fault alone; nor does the
// look at the first octet of an integer at the body's end stop its line.
const Case MPI_UNCHECKED_CASES[] = {
    {"v3 encrypted integers", MODERN,
     hex("c5 2a  03 00000000 0000 01  0009 01ff  0001 01  01 0102030405060708"
         "  0010 00ff  0010 00ff  0010 00ff  0010 00ff  cccc"),
     "New: Secret Key Packet(tag 5)(42 bytes)\n"
     "\tVer 3 - old\n" +
         T0 +
         "\tValid days - 0[0 is forever]\n"
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tRSA n(9 bits) - ...\n"
         "\tRSA e(1 bits) - ...\n"
         "\tSym alg - IDEA(sym 1)\n"
         "\tSimple string-to-key for IDEA\n"
         "\tIV - 01 02 03 04 05 06 07 08 \n"
         "\tEncrypted RSA d(16 bits) - ...\n"
         "\tEncrypted RSA p(16 bits) - ...\n"
         "\tEncrypted RSA q(16 bits) - ...\n"
         "\tEncrypted RSA u(16 bits) - ...\n"
         "\tChecksum - cc cc \n",
     "", 0},
    {"an integer cut after its zero first octet", MODERN, hex("c6 09  04 00000000 01  0010 00  c0 00"),
     "New: Public Key Packet(tag 6)(9 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tRSA n(16 bits) - ...\n" +
         NEXT,
     "vorpex: packet body too short for its fields.\n", 0},
    {"an integer at the body's end", MODERN, hex("c6 08  04 00000000 01  0010  c0 00"),
     "New: Public Key Packet(tag 6)(8 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tRSA n(16 bits) - ...\n" +
         NEXT,
     "vorpex: packet body too short for its fields.\n", 0},
};
INSTANTIATE_TEST_SUITE_P(MpisUnchecked, ModernKeys, testing::ValuesIn(MPI_UNCHECKED_CASES), CaseName());

}  // namespace
