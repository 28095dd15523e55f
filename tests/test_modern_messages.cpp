// The modern listing of session-key and data packets: PKESK v3 of the
// algorithms of RFC 9580, RFC 9980 and LibrePGP, PKESK v6 (RFC 9580, 5.1),
// SKESK v5 (LibrePGP) and v6 (RFC 9580, 5.3), SEIPD v2 (5.13.2), the OCB
// encrypted data packet (LibrePGP, tag 20), the padding packet (tag 21),
// unknown versions skipped by their length; and every armored block of the
// input, with its checksum line checked. An empty packet ("c0 00") follows a
// body that is skipped, so that a skip of the wrong size shows in the framing.
#include <gtest/gtest.h>

#include "harness.h"
#include "packets.h"
#include "radix64.h"

namespace {

// Cases with an empty option list, or with options other than this one, run the classic listing.
// Several such rows feed the same octets as a modern row, so that a change to one listing that
// leaks into the other shows up.
const std::string M = "--modern";
// Octet c0 is a new-format header with tag 0 and 00 is a length of zero, so this packet adds one
// known line and no body. If the skip before it is one octet off, that line changes or goes
// missing.
const std::string NEXT_HEX = "c0 00";
const std::string NEXT = "New: Reserved(tag 0)(0 bytes)\n";
// Goes with exit status 1 in the cases here: the input itself ended inside a packet or before one
// could be read. The line being listed at that point stays without its newline.
const std::string EOF_MSG = "vorpex: unexpected end of file.\n";
// Goes with exit status 0, unlike EOF_MSG: the packet's declared length is honoured, the fields
// inside just do not fit. The listing goes on with the next packet, which the NEXT line in those
// cases proves.
const std::string SHORT_BODY = "vorpex: packet body too short for its fields.\n";

// `n` octets of `octet`, as hex text.
std::string octets(size_t n, const char* octet = "aa ") {
  // Each octet is followed by a space, which is how the listing prints octets too, so one call can
  // serve both as input and as expected text. Joining "06" with "fe " gives "06fe ", so hex() has
  // to take pairs of digits and not words split at spaces.
  std::string s;
  for (size_t i = 0; i < n; ++i) s += octet;
  return s;
}

// A new-format packet of `tag` around the octets of `body_hex`.
std::string pkt(int tag, const std::string& body_hex) { return packet(tag, hex(body_hex)); }

// `len` is the body length without the header octets, in decimal. The "New: " prefix is fixed, so
// rows with an old-format or a partial-length header write that line out in full.
std::string header(int tag, const char* name, size_t len) {
  return "New: " + std::string(name) + "(tag " + std::to_string(tag) + ")(" + std::to_string(len) + " bytes)\n";
}

// Callers work out `len` by hand instead of taking it from the input, which makes it a second
// check on the layout. For the v6 X25519 row: version 1, count 1, key version 1, fingerprint 32,
// algorithm 1, ephemeral key 32, count 1, wrapped key 24, in all 93.
std::string pkesk(size_t len) { return header(1, "Public-Key Encrypted Session Key Packet", len); }
std::string skesk(size_t len) { return header(3, "Symmetric-Key Encrypted Session Key Packet", len); }
// RFC 9580, section 5.13.2.
const std::string V2_SEIPD = "\tVer 2 - v2 SEIPD (RFC 9580)\n";
std::string seipd(size_t len) { return header(18, "Symmetrically Encrypted and Integrity Protected Data Packet", len); }
std::string ocbed(size_t len) { return header(20, "OCB Encrypted Data Packet (LibrePGP)", len); }

const std::string KEY_ID = "01 02 03 04 05 06 07 08 ";
// A key ID is printed as one number in the order of its octets, while a fingerprint is printed
// octet by octet with spaces. The two forms are not interchangeable in expected text.
const std::string KEY_ID_OUT = "\tKey ID - 0x0102030405060708\n";
const std::string FPR32 = octets(32, "fe ");
// The last octet keeps its trailing space before the newline. Trimming it would break the
// comparison.
const std::string FPR32_OUT = "\tFingerprint - " + octets(32, "fe ") + "\n";
const std::string AES128 = "\tSym alg - AES with 128-bit key(sym 7)\n";
const std::string AES256 = "\tSym alg - AES with 256-bit key(sym 9)\n";
// Iterated and salted S2K with SHA256: 03 08, salt, coded count 0xff.
const std::string S2K3 = "03 08 a1 a2 a3 a4 a5 a6 a7 a8 ff ";
// The count is the coded octet unpacked: the low four bits plus 16, shifted left by the high four
// bits plus 6. For 0xff that is (16 + 15) << (15 + 6) = 31 * 2097152 = 65011712.
const std::string S2K3_OUT =
    "\tIterated and salted string-to-key(s2k 3):\n"
    "\t\tHash alg - SHA256(hash 8)\n"
    "\t\tSalt - a1 a2 a3 a4 a5 a6 a7 a8 \n"
    "\t\tCount - 65011712(coded count 255)\n";
const std::string TAG16 = octets(16, "77 ");
// The tag and the IV are printed in full without any option, while the encrypted session key
// before the tag stays "..." unless its octets are asked for. The expected text of the SKESK rows
// depends on that difference.
const std::string TAG16_OUT = "\tAEAD tag - " + TAG16 + "\n";
// Printed once for a whole data packet, however many chunks it holds. The chunks are not split up,
// so a body with no data after its salt gives the same line.
const std::string CHUNKS = "\tEncrypted data [chunks + AEAD tag(16 bytes) each + final AEAD tag(16 bytes)]\n";

// The fixture shared by the five tables below. A row holds, in this order, its name, the options,
// the input octets, the expected listing, the expected error text and the exit status.
class ModernMessages : public CaseTest {};

// The one test body for the tables: a new case is a new row, not new code. Error text and status
// are part of a row, since several messages leave the status at 0.
TEST_P(ModernMessages, ListExactly) { expect_exact(); }

// The count octets decide the framing. In v6, 0x21 = 33 covers the key version and a 32-octet
// fingerprint, 0x15 = 21 covers one of 20 octets, and 00 means no recipient is named. In v3
// X25519, 0x19 = 25 covers the cipher octet and 24 wrapped octets, where v6 has 0x18 = 24 and no
// cipher. An MPI gives its length in bits: 0x0107 = 263 bits take 33 octets. The classic row reads
// 00 19 and six aa as the key ID, and so takes the next aa as algorithm 170.
const Case PKESK_CASES[] = {
    // 06 | 21 06 fingerprint32 | 19 | ephemeral32 | 18 wrapped24
    {"v6 X25519 to a v6 key",
     {M},
     pkt(1, "06 21 06" + FPR32 + "19" + octets(32) + "18" + octets(24)) + hex(NEXT_HEX),
     pkesk(93) + "\tNew version(6)\n\tKey version - 6\n" + FPR32_OUT +
         "\tPub alg - X25519(pub 25)\n"
         "\tX25519 ephemeral public key(32 bytes) - ...\n"
         "\tWrapped session key(24 bytes) - ...\n" +
         NEXT,
     "",
     0},
    {"v6 to an anonymous recipient, X448, octets under -i",
     {M, "-i"},
     pkt(1, "06 00 1a" + octets(56, "11 ") + "02 ab cd"),
     pkesk(62) + "\tNew version(6)\n\tAnonymous recipient\n\tPub alg - X448(pub 26)\n" +
         "\tX448 ephemeral public key(56 bytes) - " + octets(56, "11 ") +
         "\n"
         "\tWrapped session key(2 bytes) - ab cd \n",
     "",
     0},
    // A v4 key's 20-octet fingerprint; m has no cipher octet in v6.
    {"v6 RSA to a v4 key",
     {M},
     pkt(1, "06 15 04" + octets(20, "fe ") + "01 00 09 01 ff"),
     pkesk(28) + "\tNew version(6)\n\tKey version - 4\n\tFingerprint - " + octets(20, "fe ") +
         "\n\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tRSA m^e mod n(9 bits) - ...\n"
         "\t\t-> m = session key + checksum(2 bytes) + PKCS-1 block type 02\n",
     "",
     0},
    // 06 | 21 06 fingerprint32 | 12 | MPI of 263 bits | 30 wrapped48
    {"v6 ECDH",
     {M},
     pkt(1, "06 21 06" + FPR32 + "12 01 07 40" + octets(32) + "30" + octets(48)),
     pkesk(120) + "\tNew version(6)\n\tKey version - 6\n" + FPR32_OUT +
         "\tPub alg - ECDH(pub 18)\n"
         "\tECDH ephemeral public key(263 bits) - ...\n"
         "\tWrapped session key(48 bytes) - ...\n",
     "",
     0},
    {"v6 ML-KEM-1024+X448",
     {M},
     pkt(1, "06 21 06" + FPR32 + "24" + octets(56) + octets(1568, "bb ") + "28" + octets(40)),
     pkesk(1701) + "\tNew version(6)\n\tKey version - 6\n" + FPR32_OUT +
         "\tPub alg - ML-KEM-1024+X448(pub 36)\n"
         "\tX448 ephemeral public key(56 bytes) - ...\n"
         "\tML-KEM-1024 ciphertext(1568 bytes) - ...\n"
         "\tWrapped session key(40 bytes) - ...\n",
     "",
     0},
    // In v3 the count covers the cipher in clear (RFC 9580, 5.1.6).
    {"v3 X25519 with the cipher in clear",
     {M},
     pkt(1, "03" + KEY_ID + "19" + octets(32) + "19 07" + octets(24)) + hex(NEXT_HEX),
     pkesk(68) + "\tNew version(3)\n" + KEY_ID_OUT + "\tPub alg - X25519(pub 25)\n" +
         "\tX25519 ephemeral public key(32 bytes) - ...\n" + AES128 + "\tWrapped session key(24 bytes) - ...\n" + NEXT,
     "",
     0},
    {"v3 ML-KEM-768+X25519",
     {M},
     pkt(1, "03" + KEY_ID + "23" + octets(32) + octets(1088, "bb ") + "29 09" + octets(40)),
     pkesk(1172) + "\tNew version(3)\n" + KEY_ID_OUT + "\tPub alg - ML-KEM-768+X25519(pub 35)\n" +
         "\tX25519 ephemeral public key(32 bytes) - ...\n"
         "\tML-KEM-768 ciphertext(1088 bytes) - ...\n" +
         AES256 + "\tWrapped session key(40 bytes) - ...\n",
     "",
     0},
    // The cipher is inside the wrapped key: no octet in clear.
    {"v3 ECDH",
     {M},
     pkt(1, "03" + KEY_ID + "12 00 09 01 ff 03 aa bb cc"),
     pkesk(18) + "\tNew version(3)\n" + KEY_ID_OUT +
         "\tPub alg - ECDH(pub 18)\n"
         "\tECDH ephemeral public key(9 bits) - ...\n"
         "\tWrapped session key(3 bytes) - ...\n",
     "",
     0},
    // LibrePGP's Kyber: an integer, a four-octet count and the ciphertext,
    // the cipher, the count and the wrapped key.
    {"v3 Kyber of LibrePGP",
     {M},
     pkt(1, "03" + KEY_ID + "08 00 09 01 ff 00 00 00 03 bb bb bb 09 02 aa aa"),
     pkesk(25) + "\tNew version(3)\n" + KEY_ID_OUT +
         "\tPub alg - Kyber (LibrePGP)(pub 8)\n"
         "\tECC ephemeral public key(9 bits) - ...\n"
         "\tML-KEM ciphertext(3 bytes) - ...\n" +
         AES256 + "\tWrapped session key(2 bytes) - ...\n",
     "",
     0},
    {"v3 RSA as the classic listing has it",
     {M},
     pkt(1, "03" + KEY_ID + "01 00 01 01"),
     pkesk(13) + "\tNew version(3)\n" + KEY_ID_OUT +
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tRSA m^e mod n(1 bits) - ...\n"
         "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n",
     "",
     0},
    {"v3 of a signing algorithm: the rest skipped",
     {M},
     pkt(1, "03" + KEY_ID + "13 01 02 03") + hex(NEXT_HEX),
     pkesk(13) + "\tNew version(3)\n" + KEY_ID_OUT + "\tPub alg - ECDSA(pub 19)\n\tEncrypted session key\n" + NEXT,
     "",
     0},
    {"v3 of an unknown algorithm: the rest skipped",
     {M},
     pkt(1, "03" + KEY_ID + "63 01 02 03") + hex(NEXT_HEX),
     pkesk(13) + "\tNew version(3)\n" + KEY_ID_OUT + "\tPub alg - unknown(pub 99)\n\tEncrypted session key\n" + NEXT,
     "",
     0},
    {"unknown version: named and skipped",
     {M},
     pkt(1, "07 01 02 03 04") + hex(NEXT_HEX),
     pkesk(5) + "\tUnknown version(7)\n" + NEXT,
     "",
     0},
    {"v6 cut by the end of the input",
     {M},
     hex("c1 5d 06 21 06" + octets(10, "fe ")),
     pkesk(93) + "\tNew version(6)\n\tKey version - 6\n\tFingerprint - " + octets(10, "fe "),
     EOF_MSG,
     1},
    // A body too short for its fields ends where it says; the line cut
    // there is ended.
    {"v6 body shorter than its fingerprint",
     {M},
     pkt(1, "06 21 06" + octets(13, "fe ")) + hex(NEXT_HEX),
     pkesk(16) + "\tNew version(6)\n\tKey version - 6\n\tFingerprint - " + octets(13, "fe ") + "\n" + NEXT,
     SHORT_BODY,
     0},
    // The classic listing knows version 3 only and goes on as if it were.
    {"v6 in the classic listing",
     {},
     pkt(1, "06 00 19" + octets(32) + "18" + octets(24)),
     pkesk(60) + "\tUnknown version(6)\n"
                 "\tKey ID - 0x0019AAAAAAAAAAAA\n"
                 "\tPub alg - unknown(pub 170)\n"
                 "\t\tunknown(pub 170)\n"
                 "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n",
     "",
     0},
};

// The first argument becomes a prefix of the test names. That is why the same row name may stand
// in both PKESK_CASES and SKESK_CASES, while GoogleTest refuses two equal names within one table.
INSTANTIATE_TEST_SUITE_P(PKESK, ModernMessages, testing::ValuesIn(PKESK_CASES), CaseName());

// The first count in v6 covers cipher, mode, S2K count, S2K and IV: 0x1d = 3 + 11 + 15 = 29. The
// IV length follows the mode: 16 octets for EAX, 15 for OCB, 12 for GCM. The encrypted key has no
// count of its own; it is what the body leaves after setting 16 octets aside for the tag, so 63 -
// 31 - 16 = 16 in the first row. With 3 octets left the key is given as 0 bytes, not a negative
// size, and those 3 are listed as the tag.
const Case SKESK_CASES[] = {
    // 06 | count 1d: 07 02 0b S2K(11) IV(15) | key16 | tag16
    {"v6 OCB",
     {M},
     pkt(3, "06 1d 07 02 0b" + S2K3 + octets(15, "99 ") + octets(16) + TAG16) + hex(NEXT_HEX),
     skesk(63) + "\tNew version(6)\n" + AES128 + "\tAEAD alg - OCB(aead 2)\n" + S2K3_OUT + "\tIV - " +
         octets(15, "99 ") + "\n\tEncrypted session key(16 bytes) - ...\n" + TAG16_OUT + NEXT,
     "",
     0},
    // The counts frame an S2K specifier not known here, and the IV.
    {"v6 with an unknown S2K type",
     {M},
     pkt(3, "06 14 09 03 05 64 01 02 03 04" + octets(12, "99 ") + octets(32) + TAG16) + hex(NEXT_HEX),
     skesk(70) + "\tNew version(6)\n" + AES256 + "\tAEAD alg - GCM(aead 3)\n" +
         "\tUnknown string-to-key(s2k 100)\n\tIV - " + octets(12, "99 ") +
         "\n\tEncrypted session key(32 bytes) - ...\n" + TAG16_OUT + NEXT,
     "",
     0},
    // 05 | 09 01 | S2K | IV16 | key32 | tag16
    {"v5 EAX",
     {M},
     pkt(3, "05 09 01" + S2K3 + octets(16, "99 ") + octets(32) + TAG16),
     skesk(78) + "\tNew version(5)\n" + AES256 + "\tAEAD alg - EAX(aead 1)\n" + S2K3_OUT + "\tIV - " +
         octets(16, "99 ") + "\n\tEncrypted session key(32 bytes) - ...\n" + TAG16_OUT,
     "",
     0},
    // Without counts nothing frames what follows an unknown S2K specifier.
    {"v5 with an unknown S2K type: the rest skipped",
     {M},
     pkt(3, "05 07 02 64 01 02 03 04 05 06") + hex(NEXT_HEX),
     skesk(10) + "\tNew version(5)\n" + AES128 +
         "\tAEAD alg - OCB(aead 2)\n"
         "\tUnknown string-to-key(s2k 100)\n"
         "\tEncrypted session key\n" +
         NEXT,
     "",
     0},
    {"v6 body with no room for its tag",
     {M},
     pkt(3, "06 1d 07 02 0b" + S2K3 + octets(15, "99 ") + "77 77 77") + hex(NEXT_HEX),
     skesk(34) + "\tNew version(6)\n" + AES128 + "\tAEAD alg - OCB(aead 2)\n" + S2K3_OUT + "\tIV - " +
         octets(15, "99 ") + "\n\tEncrypted session key(0 bytes) - ...\n\tAEAD tag - 77 77 77 \n" + NEXT,
     SHORT_BODY,
     0},
    {"unknown version: named and skipped",
     {M},
     pkt(3, "07 01 02 03") + hex(NEXT_HEX),
     skesk(4) + "\tUnknown version(7)\n" + NEXT,
     "",
     0},
    {"v4 as the classic listing has it",
     {M},
     pkt(3, "04 09 00 08 aa bb"),
     skesk(6) + "\tNew version(4)\n" + AES256 +
         "\tSimple string-to-key(s2k 0):\n"
         "\t\tHash alg - SHA256(hash 8)\n"
         "\tEncrypted session key\n"
         "\t\t-> sym alg(1 bytes) + session key\n",
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(SKESK, ModernMessages, testing::ValuesIn(SKESK_CASES), CaseName());

// The chunk octet c stands for 2^(c + 6) bytes: 0 gives 64, 6 gives 4096, 16 gives 4194304. Octet
// 21 is still written out as 134217728, while 30 is written as 2^36. In the OCB packet the mode
// sets the IV length, so with an unknown mode nothing after the chunk octet can be framed and the
// rest is skipped. In the partial body, length octet e6 means 2^6 = 64 octets, which are 4 of
// fields, 32 of salt and 28 of data; the last 5 octets come under a header line of their own.
const Case DATA_CASES[] = {
    // 02 07 02 06 | salt32 | data
    {"SEIPD v2 OCB",
     {M},
     pkt(18, "02 07 02 06" + octets(32, "5a ") + octets(20)) + hex(NEXT_HEX),
     seipd(56) + V2_SEIPD + AES128 +
         "\tAEAD alg - OCB(aead 2)\n"
         "\tChunk size - 4096 bytes(coded 6)\n"
         "\tSalt - " +
         octets(32, "5a ") + "\n" + CHUNKS + NEXT,
     "",
     0},
    {"SEIPD v2 chunk octets 0 and 30",
     {M},
     pkt(18, "02 09 01 00" + octets(32, "5a ")) + pkt(18, "02 09 03 1e" + octets(32, "5a ")),
     seipd(36) + V2_SEIPD + AES256 + "\tAEAD alg - EAX(aead 1)\n\tChunk size - 64 bytes(coded 0)\n\tSalt - " +
         octets(32, "5a ") + "\n" + CHUNKS + seipd(36) + V2_SEIPD + AES256 +
         "\tAEAD alg - GCM(aead 3)\n\tChunk size - 2^36 bytes(coded 30)\n\tSalt - " + octets(32, "5a ") + "\n" + CHUNKS,
     "",
     0},
    // The chunks go on in the further parts of a partial body.
    {"SEIPD v2 in a partial body",
     {M},
     hex("d2 e6 02 07 02 10" + octets(32, "5a ") + octets(28) + "05 aa bb cc dd ee"),
     "New: Symmetrically Encrypted and Integrity Protected Data Packet(tag 18)(64 bytes) partial start\n" + V2_SEIPD +
         AES128 + "\tAEAD alg - OCB(aead 2)\n\tChunk size - 4194304 bytes(coded 16)\n\tSalt - " + octets(32, "5a ") +
         "\n" + CHUNKS + "New: \t(5 bytes) partial end\n",
     "",
     0},
    {"SEIPD v2 body shorter than its salt",
     {M},
     pkt(18, "02 07 02 06 5a 5a") + hex(NEXT_HEX),
     seipd(6) + V2_SEIPD + AES128 +
         "\tAEAD alg - OCB(aead 2)\n"
         "\tChunk size - 4096 bytes(coded 6)\n"
         "\tSalt - 5a 5a \n" +
         NEXT,
     SHORT_BODY,
     0},
    {"SEIPD of an unknown version: named and skipped",
     {M},
     pkt(18, "03 01 02 03") + hex(NEXT_HEX),
     seipd(4) + "\tVer 3 - unknown\n" + NEXT,
     "",
     0},
    // Version 1 still says where its cipher is named.
    {"SEIPD v1 after a session key",
     {M},
     pkt(3, "04 09 00 08") + pkt(18, "01 aa bb"),
     skesk(4) + "\tNew version(4)\n" + AES256 + "\tSimple string-to-key(s2k 0):\n\t\tHash alg - SHA256(hash 8)\n" +
         seipd(3) +
         "\tVer 1 - v1 SEIPD\n"
         "\tEncrypted data [sym alg is specified in sym-key encrypted session key]\n"
         "\t\t(plain text + MDC SHA1(20 bytes))\n",
     "",
     0},
    // 01 09 01 0a | IV16 | data
    {"OCB encrypted data, EAX",
     {M},
     pkt(20, "01 09 01 0a" + octets(16, "99 ") + octets(17)) + hex(NEXT_HEX),
     ocbed(37) + "\tVer 1\n" + AES256 + "\tAEAD alg - EAX(aead 1)\n\tChunk size - 65536 bytes(coded 10)\n\tIV - " +
         octets(16, "99 ") + "\n" + CHUNKS + NEXT,
     "",
     0},
    {"OCB encrypted data, OCB",
     {M},
     pkt(20, "01 07 02 15" + octets(15, "99 ") + octets(17)),
     ocbed(36) + "\tVer 1\n" + AES128 + "\tAEAD alg - OCB(aead 2)\n\tChunk size - 134217728 bytes(coded 21)\n\tIV - " +
         octets(15, "99 ") + "\n" + CHUNKS,
     "",
     0},
    {"OCB encrypted data of an unknown mode: the rest skipped",
     {M},
     pkt(20, "01 07 09 06 01 02 03") + hex(NEXT_HEX),
     ocbed(7) + "\tVer 1\n" + AES128 +
         "\tAEAD alg - unknown(aead 9)\n"
         "\tChunk size - 4096 bytes(coded 6)\n"
         "\tEncrypted data\n" +
         NEXT,
     "",
     0},
    {"OCB encrypted data of an unknown version: named and skipped",
     {M},
     pkt(20, "02 07 02 06") + hex(NEXT_HEX),
     ocbed(4) + "\tVer 2 - unknown\n" + NEXT,
     "",
     0},
    {"OCB encrypted data cut by the end of the input",
     {M},
     hex("d4 25 01 09 01 0a 99 99"),
     ocbed(37) + "\tVer 1\n" + AES256 + "\tAEAD alg - EAX(aead 1)\n\tChunk size - 65536 bytes(coded 10)\n\tIV - 99 99 ",
     EOF_MSG,
     1},
    {"tag 20 in the classic listing", {}, pkt(20, "01 09 01 0a"), "New: unknown(tag 20)(4 bytes)\n", "", 0},
};

// The rows with two packets rely on the first one being consumed to its exact end, so a failure in
// the second half of such a listing often points at the first packet.
INSTANTIATE_TEST_SUITE_P(Data, ModernMessages, testing::ValuesIn(DATA_CASES), CaseName());

// Padding octets are listed under -p and stand as "..." without it; an empty body under -p gives
// an empty list, not "...". The literal bodies are the format octet 6d, a filename length of 0 and
// four zero octets of time, which is the start of 1970. Rows that list a time pass -u, because the
// expected lines give it in UTC.
const Case PLAIN_CASES[] = {
    {"padding",
     {M},
     pkt(21, "01 02 03 04 05") + hex(NEXT_HEX),
     "New: Padding Packet (RFC 9580)(tag 21)(5 bytes)\n\tPadding - ...\n" + NEXT,
     "",
     0},
    {"padding under -p",
     {M, "-p"},
     pkt(21, "01 02 03 04 05"),
     "New: Padding Packet (RFC 9580)(tag 21)(5 bytes)\n\tPadding - 01 02 03 04 05 \n",
     "",
     0},
    {"empty padding", {M, "-p"}, pkt(21, ""), "New: Padding Packet (RFC 9580)(tag 21)(0 bytes)\n\tPadding - \n", "", 0},
    {"padding cut by the end of the input",
     {M, "-p"},
     hex("d5 05 01 02"),
     "New: Padding Packet (RFC 9580)(tag 21)(5 bytes)\n\tPadding - 01 02 ",
     EOF_MSG,
     1},
    {"tag 21 in the classic listing", {"-p"}, pkt(21, "01 02"), "New: unknown(tag 21)(2 bytes)\n", "", 0},
    // LibrePGP's MIME format 'm'.
    {"literal data of format m",
     {M, "-u"},
     pkt(11, "6d 00 00 00 00 00"),
     "New: Literal Data Packet(tag 11)(6 bytes)\n"
     "\tFormat - MIME\n"
     "\tFilename - \n"
     "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n"
     "\tLiteral - ...\n",
     "",
     0},
    {"literal data of format m in the classic listing",
     {"-u"},
     pkt(11, "6d 00 00 00 00 00"),
     "New: Literal Data Packet(tag 11)(6 bytes)\n"
     "\tFormat - unknown\n"
     "\tFilename - \n"
     "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n"
     "\tLiteral - ...\n",
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(Plain, ModernMessages, testing::ValuesIn(PLAIN_CASES), CaseName());

// ---- every armored block ----

// A key block that holds one user ID packet "A", "B" or "C".
std::string uid_octets(char c) { return hex("cd 01") + std::string(1, c); }
// The listing that belongs to uid_octets() of the same letter: cd is the new-format header of tag
// 13 and 01 the length, so the body is the letter alone.
std::string uid_out(char c) { return "New: User ID Packet(tag 13)(1 bytes)\n\tUser ID - " + std::string(1, c) + "\n"; }
// No blank line is included. The callers add it, because it ends the armor headers and one case
// leaves it out on purpose.
const std::string KEY_BEGIN = "-----BEGIN PGP PUBLIC KEY BLOCK-----\n";
const std::string KEY_END = "-----END PGP PUBLIC KEY BLOCK-----\n";
std::string key_block(char c) {
  // The checksum is taken over the raw octets, not over their radix-64 text. For 'A' the octets cd
  // 01 41 become "zQFB": three octets fill one group of four characters, so no pad stands before
  // the checksum line.
  return KEY_BEGIN + "\n" + radix64_lines(uid_octets(c)) + checksum_line(uid_octets(c)) + KEY_END;
}
// Built during static initialization, which follows the order of definition within a source file.
// key_block() reads KEY_BEGIN and KEY_END, so both have to be defined above this line; the case
// tables below depend on these strings in the same way.
const std::string THREE_KEYS = key_block('A') + key_block('B') + key_block('C');
// The text listing puts nothing between blocks, so three blocks of one packet and one block of
// three packets give this same text. Block limits can be seen in the JSON records instead.
const std::string UIDS_ABC = uid_out('A') + uid_out('B') + uid_out('C');

// A mismatch is a warning: the packets of the block are listed, later blocks are still read and
// the status stays 0.
const std::string MISMATCH = "vorpex: armor checksum mismatch.\n";
// For a checksum line that cannot be decoded, as opposed to one with the wrong value: "=zQ!B" has
// a character outside the alphabet and "=AAAAA" has five characters in place of four. It is given
// once for each such block.
const std::string BAD_CHECKSUM = "vorpex: illegal armor checksum.\n";
// In the modern listing this comes from a stray character within the data, such as the space in
// "zQFB zQFB". The classic listing also gives it for a block that has no checksum line, which the
// modern one accepts silently.
const std::string BAD_CHAR = "vorpex: illegal radix64 character.\n";
// Status 1 even when earlier blocks were listed: a begin line was found, but the blank line that
// should end its headers never came.
const std::string NO_ARMOR = "vorpex: can't find PGP armor.\n";

// Three user ID packets, 9 octets: "zQFBzQFCzQFD", no pad.
const std::string ABC = uid_octets('A') + uid_octets('B') + uid_octets('C');
// An empty user ID packet "cd 00" after "A" leaves two octets in the last
// group, two of them one: the data ends in "=" and "==".
const std::string EMPTY_UID_OUT = "New: User ID Packet(tag 13)(0 bytes)\n\tUser ID - \n";

// A literal data packet of 2000 octets, some refills of armored input.
const std::string LONG_LITERAL = packet(11, hex("62 00 00 00 00 00") + std::string(1994, 'x'));
// The 2000 bytes are 6 octets of fields (format 62, an empty filename, four octets of time) and
// 1994 of text. The text stays "...", so the expected listing is short although the input has to
// be read to its end.
const std::string LONG_LITERAL_OUT =
    "New: Literal Data Packet(tag 11)(2000 bytes)\n"
    "\tFormat - binary\n"
    "\tFilename - \n"
    "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n"
    "\tLiteral - ...\n";

// Each block is a stream of its own. In the row with af, an old-format tag 11 of indeterminate
// length, the body stops at the end of its block and the next block is still listed. "zQA="
// decodes to cd 00, an empty user ID; its "=" is a pad, while the "=" that opens the following
// line starts the checksum, and the rows with pads keep the two apart. A block without a tail line
// ends at the next begin line. A block with no data gives EOF_MSG and status 1, even after a block
// that was listed.
const Case ARMOR_CASES[] = {
    {"three key blocks, each listed", {M}, THREE_KEYS, UIDS_ABC, "", 0},
    {"three key blocks, the first only in the classic listing", {}, THREE_KEYS, uid_out('A'), "", 0},
    {"text before, between and after the blocks",
     {M},
     "Keys:\n" + key_block('A') + "and\n\n" + key_block('B') + "-- \nsignature\n",
     uid_out('A') + uid_out('B'),
     "",
     0},
    {"a clear-signed message, then a key block",
     {M},
     "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\ntext\n-----BEGIN PGP SIGNATURE-----\n\n" +
         radix64_lines(uid_octets('A')) + "-----END PGP SIGNATURE-----\n" + key_block('B'),
     "Cleartext Signed Message\n\tHash - SHA256\n\tSigned text - 1 lines, 4 bytes\n\tHashed text - 4 bytes\n"
     "\tDash-escaped lines - 0\n" +
         uid_out('A') + uid_out('B'),
     "",
     0},
    {"checksum lines after one and two pads",
     {M},
     armor(uid_octets('A') + hex("cd 00")) + armor(uid_octets('A') + hex("cd 00 cd 00")),
     uid_out('A') + EMPTY_UID_OUT + uid_out('A') + EMPTY_UID_OUT + EMPTY_UID_OUT,
     "",
     0},
    {"CRLF line ends",
     {M},
     "-----BEGIN PGP MESSAGE-----\r\nVersion: 1\r\n\r\n" + radix64_lines(ABC, true, "\r\n") + "=" +
         checksum_line(ABC).substr(1, 4) + "\r\n-----END PGP MESSAGE-----\r\n" + key_block('A'),
     UIDS_ABC + uid_out('A'),
     "",
     0},
    // RFC 9580 makes the checksum line optional.
    {"no checksum lines",
     {M},
     KEY_BEGIN + "\nzQFB\n" + KEY_END + KEY_BEGIN + "\nzQFC\n" + KEY_END,
     uid_out('A') + uid_out('B'),
     "",
     0},
    {"no checksum line in the classic listing", {}, KEY_BEGIN + "\nzQFB\n" + KEY_END, uid_out('A'), BAD_CHAR, 0},
    {"a checksum that does not match",
     {M},
     key_block('A') + KEY_BEGIN + "\nzQFC\n=AAAA\n" + KEY_END + key_block('C'),
     UIDS_ABC,
     MISMATCH,
     0},
    {"a checksum that does not match, CRLF line ends",
     {M},
     "-----BEGIN PGP MESSAGE-----\r\n\r\nzQFB\r\n=AAAA\r\n-----END PGP MESSAGE-----\r\n",
     uid_out('A'),
     MISMATCH,
     0},
    {"a checksum that does not match after a pad",
     {M},
     KEY_BEGIN + "\nzQFBzQA=\n=AAAA\n" + KEY_END,
     uid_out('A') + EMPTY_UID_OUT,
     MISMATCH,
     0},
    {"a checksum line that is not one",
     {M},
     KEY_BEGIN + "\nzQFB\n=zQ!B\n" + KEY_END + KEY_BEGIN + "\nzQFC\n=AAAAA\n" + KEY_END,
     uid_out('A') + uid_out('B'),
     BAD_CHECKSUM + BAD_CHECKSUM,
     0},
    // The data of the block ends there; no checksum is compared.
    {"an illegal character",
     {M},
     KEY_BEGIN + "\nzQFB zQFB\n=AAAA\n" + KEY_END + key_block('B'),
     uid_out('A') + uid_out('B'),
     BAD_CHAR,
     0},
    // A body that runs to the end of its block's stream: the old format's
    // indeterminate length.
    {"a body to the end of a block",
     {M, "-u"},
     armor(hex("af 62 00 00 00 00 00 68 69")) + key_block('B'),
     "Old: Literal Data Packet(tag 11)(until eof)\n"
     "\tFormat - binary\n"
     "\tFilename - \n"
     "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n"
     "\tLiteral - ...\n" +
         uid_out('B'),
     "",
     0},
    {"a block without its blank line", {M}, key_block('A') + KEY_BEGIN + "Comment: x\n", uid_out('A'), NO_ARMOR, 1},
    // The tail line is not needed to find the next block.
    {"blocks without their tail lines",
     {M},
     KEY_BEGIN + "\nzQFBzQA=\n" + KEY_BEGIN + "\nzQFB\n" + key_block('C'),
     uid_out('A') + EMPTY_UID_OUT + uid_out('A') + uid_out('C'),
     "",
     0},
    // The checksum covers every refill of a long block.
    {"a long block", {M, "-u"}, armor(LONG_LITERAL), LONG_LITERAL_OUT, "", 0},
    {"a long block with a checksum that does not match",
     {M, "-u"},
     ARMOR_BEGIN + "\n" + radix64_lines(LONG_LITERAL) + "=AAAA\n" + ARMOR_END,
     LONG_LITERAL_OUT,
     MISMATCH,
     0},
    {"an empty block", {M}, key_block('A') + KEY_BEGIN + "\n" + KEY_END, uid_out('A'), EOF_MSG, 1},
    {"binary input after the armor is not read", {M}, key_block('A') + uid_octets('B'), uid_out('A'), "", 0},
};

INSTANTIATE_TEST_SUITE_P(Armor, ModernMessages, testing::ValuesIn(ARMOR_CASES), CaseName());

// In JSON each block, the first included, has a record of its own after its
// packets, with its number and label; offsets start again from 0 in each
// block.
TEST(ModernArmorJson, ARecordAfterEachBlock) {
  // The two blocks carry different labels, so a record that repeated the first label would not
  // match. The second block has no checksum line, which is no error.
  std::string input = key_block('A') + "-----BEGIN PGP SIGNATURE-----\n\n" + radix64_lines(uid_octets('B')) +
                      "-----END PGP SIGNATURE-----\n";
  // The packet index runs on across blocks, hence 1 here, while the offsets are those within the
  // second block: header at 0, text at 2 after the two header octets, and a total length of 2 + 1
  // = 3.
  const std::string packet_b =
      R"({"record":"packet","index":1,"offset":0,"depth":0,"header":{"offset":0,"format":"new","octets":"cd01",)"
      R"("length":2,"length_form":"fixed","length_octets":1},"tag":13,"tag_name":"User ID Packet","body_length":1,)"
      R"("fields":{"user_id":{"offset":2,"length":1,"text":"B"}},"length":3})"
      "\n";
  // --json is given without --modern and still lists both blocks, unlike the plain classic
  // listing, which stops after the first.
  Result r = run({"--json"}, input);
  // Searching for the three records as one joined string checks their order and that nothing
  // stands between them. The rest of the output is left free, so new records elsewhere do not
  // break this test.
  EXPECT_NE(r.out.find("{\"record\":\"armor\",\"block\":1,\"armor_label\":\"PGP PUBLIC KEY BLOCK\"}\n" + packet_b +
                       "{\"record\":\"armor\",\"block\":2,\"armor_label\":\"PGP SIGNATURE\"}\n"),
            std::string::npos)
      << r.out;
  // The end record sums up the whole input: two packets over two blocks, not a count for the last
  // block.
  EXPECT_NE(r.out.find("{\"record\":\"end\",\"packets\":2,\"status\":0,\"error\":null}\n"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

// The warning of a block's checksum goes with a packet of that block.
TEST(ModernArmorJson, AChecksumWarningStaysWithItsBlock) {
  std::string input = KEY_BEGIN + "\nzQFB\n=AAAA\n" + KEY_END + key_block('B');
  Result r = run({"--json"}, input);
  // The warning text in JSON lacks the "vorpex: " prefix and the newline that MISMATCH has.
  size_t warning = r.out.find("\"warnings\":[\"armor checksum mismatch.\"]");
  size_t block2 = r.out.find("{\"record\":\"armor\",\"block\":2");
  // ASSERT stops the test here, since npos is not a position that could be compared below.
  ASSERT_NE(warning, std::string::npos) << r.out;
  EXPECT_LT(warning, block2);
  // The warning is written to the error output as well, so JSON does not replace the message.
  EXPECT_EQ(r.err, MISMATCH);
}

// Real files: GnuPG's six armored keys in one file, and RNP's key whose
// checksum line was altered.

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after the last match, so overlapping matches count: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ModernArmorFiles, EveryKeyOfAFileOfArmoredKeys) {
  std::string keys = read_test_file("corpus/gnupg/tests_openpgp_trust-pgp_scenario1.asc");
  Result modern = run({"--modern"}, keys);
  // Including "(tag 6)" in the search text keeps packets of other tags out of the count, so this
  // is one match for each primary key.
  EXPECT_EQ(count_of(modern.out, "Public Key Packet(tag 6)"), 6u);
  // Checked apart from the status, because a checksum mismatch would leave the status at 0 and
  // show up here alone.
  EXPECT_EQ(modern.err, "");
  EXPECT_EQ(modern.status, 0);
  // The same file in the classic listing ends after its first block, so one key is found.
  EXPECT_EQ(count_of(run({}, keys).out, "Public Key Packet(tag 6)"), 1u);
}

// Complements the made-up blocks above with a real key: the modern listing warns and still ends
// with status 0.
TEST(ModernArmorFiles, AnAlteredChecksumLine) {
  std::string key = read_test_file("corpus/rnp/src_tests_data_test_stream_armor_ecc-25519-pub-bad-crc.asc");
  Result modern = run({"--modern"}, key);
  EXPECT_EQ(modern.err, MISMATCH);
  EXPECT_EQ(modern.status, 0);
  // The classic listing does not report the mismatch. This line guards against the modern check
  // being turned on there too.
  EXPECT_EQ(run({}, key).err, "");
}

}  // namespace
