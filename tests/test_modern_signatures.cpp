// Signatures in the modern listing: the subpackets that RFC 9580 and
// LibrePGP add (33 to 41) and the new key-flag and feature bits, version 6
// signatures and one-pass signatures, the native and post-quantum signature
// values, unknown versions, and the classic listing of the same octets.
// Where a decoder reads a computed length, an empty packet ("c0 00") or the
// signature's fixed tail follows, so that a read of the wrong size shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "harness.h"
#include "packets.h"

namespace {

using namespace std::string_literals;

// Defined ahead of the case tables on purpose: namespace-scope objects of one source file are
// initialised in the order they appear, and the tables copy these strings while they are being
// built. The cases that list a creation time all run with these arguments, because they expect the
// time in UTC.
const std::vector<std::string> MODERN = {"--modern", "-u"};
// What the empty packet "c0 00" lists as: 0xc0 is a new-format header with tag 0, and the next
// octet is a length of 0. An expected listing that ends in this line proves that the decoder left
// the previous body at exactly its last octet.
const std::string NEXT = "New: Reserved(tag 0)(0 bytes)\n";
const std::string EPOCH = "Thu Jan  1 00:00:00 UTC 1970";

// Counting octets, so that a value dumped from the wrong offset differs from the expected one.
// octets(3, 0x20) is 20 21 22. The count wraps after 0xff, so the long signature values repeat
// every 256 octets.
std::string octets(size_t n, int first = 0) {
  std::string s;
  // The sum is masked to one octet before it is narrowed to char, because `first + i` can pass 255
  // for the longer values.
  for (size_t i = 0; i < n; ++i) s += static_cast<char>((first + static_cast<int>(i)) & 0xff);
  return s;
}

// "00 01 02 ..." as dump writes `n` octets from `first` on.
std::string dumped(size_t n, int first = 0) {
  // Must stay in step with octets(): for equal arguments this is the text of those same octets.
  // Each octet is followed by a space, the last one too, which is why expected lines read "... 13
  // \n"; for n = 0 the result is empty.
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    // The same mask as in octets(); it also keeps both indexes into `digits` within 0 to 15.
    int v = (first + static_cast<int>(i)) & 0xff;
    s += digits[v >> 4];
    s += digits[v & 15];
    s += ' ';
  }
  return s;
}

// ---- subpackets, each in the hashed area of a version 4 signature ----
//
//   04 00 01 <hash> | hashed length, area | 00 00 | aa bb | 00 01 01
// (RSA over `hash`, no unhashed subpackets, the hash prefix aa bb and a
// one-bit integer).

std::string v4_body(int hash, const std::string& hashed) {
  // The fixed octets come to 13: six before the hashed area (four fields and the two-octet area
  // length) and seven after it. An embedded signature with an empty area is therefore listed as 13
  // bytes. If a subpacket decoder read too much or too little, the hash prefix aa bb and the
  // integer 00 01 01 would be misread and the tail lines would differ.
  return hex("04 00 01") + static_cast<char>(hash) + be16(hashed.size()) + hashed + hex("00 00  aa bb  00 01 01");
}

// Knows just the hash numbers that the tables use by name, 2 and 8; any other number gives the
// "unknown" line, as 99 does. A new case with another hash that the program can name needs its own
// line here first.
std::string hash_line(int hash) {
  switch (hash) {
    case 2: return "\tHash alg - SHA1(hash 2)\n";
    case 8: return "\tHash alg - SHA256(hash 8)\n";
    default: return "\tHash alg - unknown(hash " + std::to_string(hash) + ")\n";
  }
}

// Kept apart from v4_listing() because an embedded signature prints the same field lines without a
// packet header line above them. The case with subpacket 32 joins this, V4_TAIL and its own
// subpacket line.
std::string v4_fields(int hash) {
  return "\tVer 4 - new\n"
         "\tSig type - Signature of a binary document(0x00).\n"
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n" +
         hash_line(hash);
}

// The lines for the octets aa bb 00 01 01 that v4_body() puts last. The integer is a two-octet bit
// count of 1 and then the single octet 01; without -i its contents are shown as "...".
const std::string V4_TAIL = "\tHash left 2 bytes - aa bb \n\tRSA m^d mod n(1 bits) - ...\n\t\t-> PKCS-1\n";
// The same under -i, where the integer's octet is shown.
const std::string V4_TAIL_I = "\tHash left 2 bytes - aa bb \n\tRSA m^d mod n(1 bits) - 01 \n\t\t-> PKCS-1\n";

// Builds the whole expected listing around the subpacket lines. The byte count comes from building
// the body again, so `hash` and `hashed` must be the very values that went into the packet.
// `iflag` selects the form of the integer in the tail and has no effect on `lines`, which the
// caller must already have written for the right mode.
std::string v4_listing(int hash, const std::string& hashed, const std::string& lines, bool iflag) {
  return "New: Signature Packet(tag 2)(" + std::to_string(v4_body(hash, hashed).size()) + " bytes)\n" +
         v4_fields(hash) + lines + (iflag ? V4_TAIL_I : V4_TAIL);
}

// One row of a subpacket table, filled by position, so the order of the fields matters. `area` is
// the raw hashed area and may hold several subpackets. `lines` is just what those subpackets list,
// since v4_listing() adds the header, fields and tail. The byte count in a subpacket line leaves
// out its type octet: a version octet with a 20-octet fingerprint is 21 bytes.
struct SubCase {
  std::string name;
  std::vector<std::string> args;
  int hash;
  std::string area;
  std::string lines;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of SubCase. Without it a failing case would be printed as the raw bytes of the
// struct.
void PrintTo(const SubCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the parameterised base; it is the name that lets several tables be instantiated
// against the single test below.
class ModernSubpackets : public testing::TestWithParam<SubCase> {};

// Compares the complete result, not just the subpacket lines, so each row also demands empty
// warning text and a final 0. A case that expects a warning cannot be a row here, because SubCase
// has no field for it.
TEST_P(ModernSubpackets, ListExactly) {
  const SubCase& c = GetParam();
  // Derived from the arguments so that a row cannot ask for -i and still expect the "..." form of
  // the tail's integer.
  bool iflag = std::find(c.args.begin(), c.args.end(), "-i") != c.args.end();
  // No empty packet follows the signature here; the tail that v4_body() writes after the area does
  // that work.
  EXPECT_EQ(run(c.args, packet(2, v4_body(c.hash, c.area))),
            (Result{v4_listing(c.hash, c.area, c.lines, iflag), "", 0}));
}

// The lengths belong to the key versions: 20 octets for version 4, 32 for version 6. The two start
// at different octets, 00 and a0, so one cannot pass for the beginning of the other.
const std::string FP20 = octets(20);
const std::string FP32 = octets(32, 0xa0);

// The version octet and the fingerprint together make up the listed size, 1 + 20 = 21 or 1 + 32 =
// 33. Setting 0x80 in the type octet marks the subpacket critical: 0x80 | 35 is still listed as
// sub 35, with "(critical)" after it. The revocation key has two octets before the fingerprint,
// class 80 and algorithm 01, hence 2 + 32 = 34.
const SubCase FINGERPRINT_CASES[] = {
    {"issuer fingerprint of a version 4 key", MODERN, 2, subpacket(33, "\x04" + FP20),
     "\tHashed Sub: issuer fingerprint(sub 33)(21 bytes)\n"
     "\t\tKey version - 4\n"
     "\t\tFingerprint - " +
         dumped(20) + "\n"},
    {"issuer fingerprint of a version 6 key", MODERN, 2, subpacket(33, "\x06" + FP32),
     "\tHashed Sub: issuer fingerprint(sub 33)(33 bytes)\n"
     "\t\tKey version - 6\n"
     "\t\tFingerprint - " +
         dumped(32, 0xa0) + "\n"},
    // No file anywhere has subpacket 35.
    {"intended recipient fingerprint of a version 6 key", MODERN, 2, subpacket(35, "\x06" + FP32),
     "\tHashed Sub: intended recipient fingerprint(sub 35)(33 bytes)\n"
     "\t\tKey version - 6\n"
     "\t\tFingerprint - " +
         dumped(32, 0xa0) + "\n"},
    {"intended recipient fingerprint of a version 4 key, critical", MODERN, 2, subpacket(0x80 | 35, "\x04" + FP20),
     "\tHashed Sub: intended recipient fingerprint(sub 35)(critical)(21 bytes)\n"
     "\t\tKey version - 4\n"
     "\t\tFingerprint - " +
         dumped(20) + "\n"},
    // LibrePGP allows the 32 octets of a version 5 key in a revocation key.
    {"revocation key with a 32-octet fingerprint", MODERN, 2, subpacket(12, hex("80 01") + FP32),
     "\tHashed Sub: revocation key(sub 12)(34 bytes)\n"
     "\t\tClass - Normal\n"
     "\t\tPub alg - RSA Encrypt or Sign(pub 1)\n"
     "\t\tFingerprint - " +
         dumped(32, 0xa0) + "\n"},
};
// GoogleTest needs the generated test names to be non-empty, unique within an instantiation and
// free of spaces and punctuation. The case names are free text, so two that differ in punctuation
// alone are best avoided.
INSTANTIATE_TEST_SUITE_P(Fingerprints, ModernSubpackets, testing::ValuesIn(FINGERPRINT_CASES), CaseName());

// Preferences are listed in the order stored, not sorted: 02 01 gives OCB before EAX. Subpacket 34
// holds one algorithm in each octet, whereas 39 holds pairs of a cipher and an AEAD mode. In the
// cut case, 09 01 0d, the lone third octet is still listed as cipher 13, no mode line follows it,
// and no warning is expected.
const SubCase PREFERENCE_CASES[] = {
    {"preferred encryption modes", MODERN, 2, subpacket(34, hex("02 01")),
     "\tHashed Sub: preferred encryption modes (LibrePGP)(sub 34)(2 bytes)\n"
     "\t\tAEAD alg - OCB(aead 2)\n"
     "\t\tAEAD alg - EAX(aead 1)\n"},
    {"preferred AEAD ciphersuites", MODERN, 2, subpacket(39, hex("09 02  07 03")),
     "\tHashed Sub: preferred AEAD ciphersuites (RFC 9580)(sub 39)(4 bytes)\n"
     "\t\tSym alg - AES with 256-bit key(sym 9)\n"
     "\t\tAEAD alg - OCB(aead 2)\n"
     "\t\tSym alg - AES with 128-bit key(sym 7)\n"
     "\t\tAEAD alg - GCM(aead 3)\n"},
    {"preferred AEAD ciphersuites, the last pair cut short", MODERN, 2, subpacket(39, hex("09 01  0d")),
     "\tHashed Sub: preferred AEAD ciphersuites (RFC 9580)(sub 39)(3 bytes)\n"
     "\t\tSym alg - AES with 256-bit key(sym 9)\n"
     "\t\tAEAD alg - EAX(aead 1)\n"
     "\t\tSym alg - Camellia with 256-bit key(sym 13)\n"},
};
INSTANTIATE_TEST_SUITE_P(Preferences, ModernSubpackets, testing::ValuesIn(PREFERENCE_CASES), CaseName());

// No file here has subpackets 37, 38, 40 or 41: GnuPG 2.4 alone makes them.
const SubCase LIBREPGP_CASES[] = {
    {"attested certifications: digests of the signature's SHA1", MODERN, 2, subpacket(37, octets(40)),
     "\tHashed Sub: attested certifications (LibrePGP)(sub 37)(40 bytes)\n"
     "\t\tDigest - " +
         dumped(20) +
         "\n"
         "\t\tDigest - " +
         dumped(20, 20) + "\n"},
    {"attested certifications: what does not fill a SHA256 digest", MODERN, 8, subpacket(37, octets(35)),
     "\tHashed Sub: attested certifications (LibrePGP)(sub 37)(35 bytes)\n"
     "\t\tDigest - " +
         dumped(32) +
         "\n"
         "\t\tOctets - 20 21 22 \n"},
    {"attested certifications under a hash of unknown size", MODERN, 99, subpacket(37, octets(4)),
     "\tHashed Sub: attested certifications (LibrePGP)(sub 37)(4 bytes)\n"
     "\t\tOctets - 00 01 02 03 \n"},
    // The hash of the outer signature holds again once an embedded one,
    // over SHA256, has been decoded.
    {"attested certifications after an embedded signature", MODERN, 2,
     subpacket(32, v4_body(8, "")) + subpacket(37, octets(20)),
     "\tHashed Sub: embedded signature(sub 32)(13 bytes)\n" + v4_fields(8) + V4_TAIL +
         "\tHashed Sub: attested certifications (LibrePGP)(sub 37)(20 bytes)\n"
         "\t\tDigest - " +
         dumped(20) + "\n"},
    {"key block", MODERN, 2, subpacket(38, hex("00  c6 0a 04 00 00 00 00 01 00 00 00 00")),
     "\tHashed Sub: key block (LibrePGP)(sub 38)(13 bytes)\n"
     "\t\tFirst octet - 0\n"
     "\t\tTransferable public key(12 bytes) - ...\n"},
    {"key block under -i",
     {"--modern", "-u", "-i"},
     2,
     subpacket(38, hex("00  c6 0a 04 00 00 00 00 01 00 00 00 00")),
     "\tHashed Sub: key block (LibrePGP)(sub 38)(13 bytes)\n"
     "\t\tFirst octet - 0\n"
     "\t\tTransferable public key(12 bytes) - c6 0a 04 00 00 00 00 01 00 00 00 00 \n"},
    {"literal data meta hash", MODERN, 2, subpacket(40, "\x00"s + octets(32)),
     "\tHashed Sub: literal data meta hash (LibrePGP)(sub 40)(33 bytes)\n"
     "\t\tFirst octet - 0\n"
     "\t\tHash - " +
         dumped(32) + "\n"},
    {"trust alias", MODERN, 2, subpacket(41, "alice"),
     "\tHashed Sub: trust alias (LibrePGP)(sub 41)(5 bytes)\n"
     "\t\tAlias - alice\n"},
    {"type 36 is reserved", MODERN, 2, subpacket(36, hex("01 02")), "\tHashed Sub: reserved(sub 36)(2 bytes)\n"},
    {"type 42 is unknown", MODERN, 2, subpacket(42, hex("01 02")), "\tHashed Sub: unknown(sub 42)(2 bytes)\n"},
};
// In the table above, the signature's hash sets how subpacket 37 is divided. Under SHA1, 40 octets
// are two digests of 20; under SHA256, 35 octets are one digest of 32 and three left over, 20 21
// 22, listed as "Octets"; under hash 99 there is no digest size, so all four octets are listed
// that way. The `s` suffix on "\x00"s matters: as a plain literal it would count as an empty
// string, and the meta hash would be 32 octets instead of 33.
INSTANTIATE_TEST_SUITE_P(LibrePGP, ModernSubpackets, testing::ValuesIn(LIBREPGP_CASES), CaseName());

// Flag lines come out by octet and, within an octet, from the lowest bit up. For 03 0c that gives
// 0x01 certify and 0x02 sign from the first octet, then 0x04 and 0x08 from the second, which is
// the order in which the table joins these strings.
const std::string CERTIFY = "\t\tFlag - This key may be used to certify other keys\n";
const std::string SIGN = "\t\tFlag - This key may be used to sign data\n";
const std::string ADSK =
    "\t\tFlag - Reserved (ADSK) (RFC 9580), This key may be used for restricted encryption (LibrePGP)\n";
const std::string TIMESTAMPING = "\t\tFlag - This key may be used for timestamping\n";
// Bit 0x01 of the first features octet. It is the one feature that the classic listing names too,
// so the classic case uses 0e, which leaves this bit clear, and expects "undefined".
const std::string MDC = "\t\tFlag - Modification detection (packets 18 and 19)\n";

// Bits without a name get one line each, with the octet counted from 1 and the bit's mask: 40 01
// 80 yields octet 1, 0x40, then octet 2, 0x01, then octet 3, 0x80. Key flags of zero length list
// no flag line at all, while features whose octets are all zero list "undefined". The place of the
// critical mark differs between the listings: "(sub 41, critical)" in the classic one,
// "(critical)" in its own parentheses in the modern one.
const SubCase FLAG_CASES[] = {
    {"key flags of the second octet", MODERN, 2, subpacket(27, hex("03 0c")),
     "\tHashed Sub: key flags(sub 27)(2 bytes)\n" + CERTIFY + SIGN + ADSK + TIMESTAMPING},
    {"key flags: the unassigned 0x40, and bits of octets 2 and 3", MODERN, 2, subpacket(27, hex("40 01 80")),
     "\tHashed Sub: key flags(sub 27)(3 bytes)\n"
     "\t\tFlag - Unknown flag(octet 1, 0x40)\n"
     "\t\tFlag - Unknown flag(octet 2, 0x01)\n"
     "\t\tFlag - Unknown flag(octet 3, 0x80)\n"},
    {"key flags of no octet", MODERN, 2, subpacket(27, ""), "\tHashed Sub: key flags(sub 27)(0 bytes)\n"},
    {"features of RFC 9580 and LibrePGP", MODERN, 2, subpacket(30, hex("0f")),
     "\tHashed Sub: features(sub 30)(1 bytes)\n" + MDC +
         "\t\tFlag - Reserved (RFC 9580), OCB Encrypted Data (packet 20) and version 5 SKESK (LibrePGP)\n"
         "\t\tFlag - Reserved (RFC 9580), version 5 keys and fingerprints (LibrePGP)\n"
         "\t\tFlag - Version 2 Symmetrically Encrypted and Integrity Protected Data (packet 18) (RFC 9580)\n"},
    {"features: an unknown bit and a second octet", MODERN, 2, subpacket(30, hex("11 02")),
     "\tHashed Sub: features(sub 30)(2 bytes)\n" + MDC +
         "\t\tFlag - Unknown flag(octet 1, 0x10)\n"
         "\t\tFlag - Unknown flag(octet 2, 0x02)\n"},
    {"features with no bit set", MODERN, 2, subpacket(30, hex("00 00")),
     "\tHashed Sub: features(sub 30)(2 bytes)\n\t\tFlag - undefined\n"},
    // The classic listing names the first octet's flags and MDC alone.
    {"classic key flags of the second octet",
     {},
     2,
     subpacket(27, hex("03 0c")),
     "\tHashed Sub: key flags(sub 27)(2 bytes)\n" + CERTIFY + SIGN},
    {"classic features",
     {},
     2,
     subpacket(30, hex("0e")),
     "\tHashed Sub: features(sub 30)(1 bytes)\n\t\tFlag - undefined\n"},
    {"classic issuer fingerprint", {}, 2, subpacket(33, "\x04" + FP20), "\tHashed Sub: unknown(sub 33)(21 bytes)\n"},
    {"classic trust alias, critical",
     {},
     2,
     subpacket(0x80 | 41, "alice"),
     "\tHashed Sub: unknown(sub 41, critical)(5 bytes)\n"},
};
INSTANTIATE_TEST_SUITE_P(Flags, ModernSubpackets, testing::ValuesIn(FLAG_CASES), CaseName());

// A subpacket shorter than its decoder needs: the walker stops the decoder
// at the subpacket's end, and the listing goes on with the next one.
TEST(ModernSubpacketBounds, ShortIssuerFingerprintResumesAtTheNextSubpacket) {
  // The first subpacket has no octets at all, not even a key version. A decoder that read on would
  // take the length octet of the next subpacket as the version, and the "Revocable - Yes" line
  // would be lost.
  const std::string area = subpacket(33, "") + subpacket(7, "\x01");
  // Written out instead of being a table row because a warning is expected. The final value is
  // still 0: a short subpacket is reported but does not make the run fail. The `false` matches
  // MODERN, which has no -i.
  EXPECT_EQ(run(MODERN, packet(2, v4_body(2, area))),
            (Result{v4_listing(2, area,
                               "\tHashed Sub: issuer fingerprint(sub 33)(0 bytes)\n"
                               "\tHashed Sub: revocable(sub 7)(1 bytes)\n"
                               "\t\tRevocable - Yes\n",
                               false),
                    "vorpex: subpacket too short for its fields.\n", 0}));
}

// ---- whole packets ----

class ModernSignatures : public CaseTest {};

// Serves both tables below, the versions and the signature values. A row gives its name,
// arguments, input octets, expected listing, expected warning text and final value, in that order.
TEST_P(ModernSignatures, ListExactly) { expect_exact(); }

// A version 6 signature (RFC 9580, 5.2.3) by `pub` over SHA256, created at 0:
//   06 00 <pub> 08 | 00 00 00 06, sub 2 | 00 00 00 00 | ab cd | 10, salt | value
std::string v6_body(int pub, const std::string& value) {
  // There are 37 octets before the value, so a 64-octet Ed25519 value makes a body of 101. The
  // area length, 00 00 00 06, takes four octets here against two in version 4. The subpacket
  // length 05 counts its type octet and the four octets of the time. The salt starts at 0x30 so
  // that it differs from the values, which count from 00.
  return hex("06 00") + static_cast<char>(pub) + hex("08  00 00 00 06  05 02 00 00 00 00  00 00 00 00  ab cd  10") +
         octets(16, 0x30) + value;
}

// Takes the body itself so that the header line shows its real size, even when the value is cut.
// With four octets of value the packet is listed as 41 bytes, while `value_lines` still announces
// the 64 that the algorithm calls for.
std::string v6_listing(const std::string& pub_line, const std::string& body, const std::string& value_lines) {
  return "New: Signature Packet(tag 2)(" + std::to_string(body.size()) +
         " bytes)\n"
         "\tVer 6 - new (RFC 9580)\n"
         "\tSig type - Signature of a binary document(0x00).\n" +
         pub_line +
         "\tHash alg - SHA256(hash 8)\n"
         "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
         "\t\tTime - " +
         EPOCH +
         "\n"
         "\tHash left 2 bytes - ab cd \n"
         "\tSalt length - 16\n"
         "\tSalt - " +
         dumped(16, 0x30) + "\n" + value_lines;
}

// Named because the same octets are needed twice in a row of the table, once as input and once for
// the size in the listing. The classic case uses them as well, to show that the entire 101-octet
// body is skipped there.
const std::string V6_ED25519 = v6_body(27, octets(64));
// No algorithm has the number 99 in the listing, so the length of the value cannot be known; its
// three octets have to be skipped by means of the packet length alone.
const std::string V6_UNKNOWN = v6_body(99, hex("01 02 03"));

// A version 6 one-pass signature (RFC 9580, 5.4):
//   06 00 08 1b | 10, salt | fingerprint | 01
const std::string OPS_V6 = hex("06 00 08 1b  10") + octets(16, 0x30) + FP32 + hex("01");

// Sizes in the hand-written listings are sums of the octets above them. With both areas: 4 fields,
// 4 + 0 hashed, 4 + 10 unhashed, 2 of prefix, 1 of salt length and 64 of value make 89. The
// one-pass signature has 5 + 16 + 32 + 1 = 54, and gives the hash before the public-key algorithm,
// the reverse of a signature packet. Version 5 keeps the two-octet area lengths of version 4; read
// as four octets they would swallow the subpacket.
const Case V6_CASES[] = {
    {"version 6 Ed25519", MODERN, packet(2, V6_ED25519) + hex("c0 00"),
     v6_listing("\tPub alg - Ed25519(pub 27)\n", V6_ED25519, "\tEd25519 signature(64 bytes) - ...\n") + NEXT, "", 0},
    {"version 6 of an unknown algorithm skips the rest", MODERN, packet(2, V6_UNKNOWN) + hex("c0 00"),
     v6_listing("\tPub alg - unknown(pub 99)\n", V6_UNKNOWN, "\tUnknown signature(pub 99)\n") + NEXT, "", 0},
    // The areas' lengths take four octets: a subpacket in the unhashed area
    // of 0x0000000a octets.
    {"version 6 with both areas", MODERN,
     packet(2, hex("06 00 1b 08  00 00 00 00  00 00 00 0a  09 10 01 02 03 04 05 06 07 08  ab cd  00") + octets(64)) +
         hex("c0 00"),
     "New: Signature Packet(tag 2)(89 bytes)\n"
     "\tVer 6 - new (RFC 9580)\n"
     "\tSig type - Signature of a binary document(0x00).\n"
     "\tPub alg - Ed25519(pub 27)\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tSub: issuer key ID(sub 16)(8 bytes)\n"
     "\t\tKey ID - 0x0102030405060708\n"
     "\tHash left 2 bytes - ab cd \n"
     "\tSalt length - 0\n"
     "\tSalt - \n"
     "\tEd25519 signature(64 bytes) - ...\n" +
         NEXT,
     "", 0},
    {"classic version 6 is unknown and skipped",
     {"-u"},
     packet(2, V6_ED25519) + hex("c0 00"),
     "New: Signature Packet(tag 2)(101 bytes)\n\tVer 6 - unknown\n" + NEXT,
     "",
     0},
    {"version 5 is laid out as version 4", MODERN,
     packet(2, hex("05 00 16 08  00 06 05 02 00 00 00 00  00 00  ab cd  00 01 01  00 01 01")) + hex("c0 00"),
     "New: Signature Packet(tag 2)(22 bytes)\n"
     "\tVer 5 - new (LibrePGP)\n"
     "\tSig type - Signature of a binary document(0x00).\n"
     "\tPub alg - EdDSALegacy(pub 22)\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
     "\t\tTime - " +
         EPOCH +
         "\n"
         "\tHash left 2 bytes - ab cd \n"
         "\tEdDSALegacy R(1 bits) - ...\n"
         "\tEdDSALegacy S(1 bits) - ...\n" +
         NEXT,
     "", 0},
    {"version 7 is named and skipped", MODERN, hex("c2 04  07 00 01 02  c0 00"),
     "New: Signature Packet(tag 2)(4 bytes)\n\tVer 7 - unknown\n" + NEXT, "", 0},
    {"one-pass signature version 6", MODERN, packet(4, OPS_V6) + hex("c0 00"),
     "New: One-Pass Signature Packet(tag 4)(54 bytes)\n"
     "\tNew version(6)\n"
     "\tSig type - Signature of a binary document(0x00).\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tPub alg - Ed25519(pub 27)\n"
     "\tSalt length - 16\n"
     "\tSalt - " +
         dumped(16, 0x30) +
         "\n"
         "\tFingerprint - " +
         dumped(32, 0xa0) +
         "\n"
         "\tNext packet - other than one pass signature\n" +
         NEXT,
     "", 0},
    {"one-pass signature version 7 is named and skipped", MODERN, hex("c4 05  07 00 08 1b 00  c0 00"),
     "New: One-Pass Signature Packet(tag 4)(5 bytes)\n\tUnknown version(7)\n" + NEXT, "", 0},
    // Bodies shorter than their fields: the framing stops the decoder at the
    // body's end, with a warning, and lists the next packet.
    {"one-pass signature version 6 cut in its salt", MODERN, hex("c4 0a  06 00 08 1b  10 01 02 03 04 05  c0 00"),
     "New: One-Pass Signature Packet(tag 4)(10 bytes)\n"
     "\tNew version(6)\n"
     "\tSig type - Signature of a binary document(0x00).\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tPub alg - Ed25519(pub 27)\n"
     "\tSalt length - 16\n"
     "\tSalt - 01 02 03 04 05 \n" +
         NEXT,
     "vorpex: packet body too short for its fields.\n", 0},
    {"version 6 signature cut in its value", MODERN, packet(2, v6_body(27, octets(4))) + hex("c0 00"),
     v6_listing("\tPub alg - Ed25519(pub 27)\n", v6_body(27, octets(4)), "\tEd25519 signature(64 bytes) - ...\n") +
         NEXT,
     "vorpex: packet body too short for its fields.\n", 0},
    {"attested key signature type", MODERN, hex("c2 0c  04 16 01 08  00 00  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(12 bytes)\n"
     "\tVer 4 - new\n"
     "\tSig type - Attested key signature (LibrePGP)(0x16).\n"
     "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tHash left 2 bytes - ab cd \n"
     "\tRSA m^d mod n(0 bits) - ...\n"
     "\t\t-> PKCS-1\n",
     "", 0},
    {"classic attested key signature type",
     {},
     hex("c2 0c  04 16 01 08  00 00  00 00  ab cd  00 00"),
     "New: Signature Packet(tag 2)(12 bytes)\n"
     "\tVer 4 - new\n"
     "\tSig type - unknown(16)\n"
     "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
     "\tHash alg - SHA256(hash 8)\n"
     "\tHash left 2 bytes - ab cd \n"
     "\tRSA m^d mod n(0 bits) - ...\n"
     "\t\t-> PKCS-1\n",
     "",
     0},
};
// Two habits of the listing are fixed by the rows above. A field cut by the end of the body shows
// what is there and ends its line: a salt announced as 16 octets with five present lists those
// five, then the next packet, with a warning and a final 0. And the classic listing writes an
// unknown signature type in hexadecimal without a prefix, so type 0x16 appears as "unknown(16)".
INSTANTIATE_TEST_SUITE_P(Versions, ModernSignatures, testing::ValuesIn(V6_CASES), CaseName());

// ---- the signature values of version 4, by algorithm ----

// A version 4 binary-document signature by `pub` over SHA256 with no
// subpackets: 04 00 <pub> 08 | 00 00 | 00 00 | ab cd | value
std::string v4_value_packet(int pub, const std::string& value) {
  // The ten octets before the value never vary in length, and v4_value_listing() relies on that
  // when it works out the packet size.
  return packet(2, hex("04 00") + static_cast<char>(pub) + hex("08 00 00 00 00 ab cd") + value);
}

// Needs the length of the value and not its octets, since the text for the value comes ready-made
// in `value_lines`.
std::string v4_value_listing(const std::string& pub_line, size_t value_len, const std::string& value_lines) {
  // The 10 is the fixed part that v4_value_packet() writes. Two small integers of three octets
  // each give 16 bytes; an ML-DSA-65+Ed25519 value gives 10 + 64 + 3309 = 3383.
  return "New: Signature Packet(tag 2)(" + std::to_string(10 + value_len) +
         " bytes)\n"
         "\tVer 4 - new\n"
         "\tSig type - Signature of a binary document(0x00).\n" +
         pub_line +
         "\tHash alg - SHA256(hash 8)\n"
         "\tHash left 2 bytes - ab cd \n" +
         value_lines;
}

// Ties input and expectation together: the value is given once, and both the packet and the listed
// size come from it. An empty packet is appended to the input and NEXT to the listing, so a value
// decoded at the wrong length fails even where the listing shows just "...". Every case made here
// expects no warning and a final 0.
Case value_case(const std::string& name, std::vector<std::string> args, int pub, const std::string& pub_line,
                const std::string& value, const std::string& value_lines) {
  return {name,
          std::move(args),
          v4_value_packet(pub, value) + hex("c0 00"),
          v4_value_listing(pub_line, value.size(), value_lines) + NEXT,
          "",
          0};
}

// ECDSA values are two integers that carry their own bit counts: 00 02 03 is two bits held in the
// octet 03. The native and post-quantum values have no length inside them, so the decoder has to
// know each size, and composite ones must be split at the right place, 64 + 3309 or 114 + 4627.
// The 17088-octet and 29792-octet values also make bodies above 8383 octets, the most that a
// two-octet packet length can express. Apart from the Ed25519 row, which runs with -i, these rows
// check lengths and not contents.
const Case VALUE_CASES[] = {
    value_case("ECDSA", MODERN, 19, "\tPub alg - ECDSA(pub 19)\n", hex("00 02 03  00 01 01"),
               "\tECDSA r(2 bits) - ...\n\tECDSA s(1 bits) - ...\n"),
    value_case("classic ECDSA is unknown", {"-u"}, 19, "\tPub alg - Reserved for ECDSA(pub 19)\n",
               hex("00 02 03  00 01 01"), "\tUnknown signature(pub 19)\n"),
    value_case("Ed25519", {"--modern", "-u", "-i"}, 27, "\tPub alg - Ed25519(pub 27)\n", octets(64),
               "\tEd25519 signature(64 bytes) - " + dumped(64) + "\n"),
    value_case("Ed448", MODERN, 28, "\tPub alg - Ed448(pub 28)\n", octets(114), "\tEd448 signature(114 bytes) - ...\n"),
    // RFC 9980: a composite signature has its elliptic-curve part first.
    value_case("ML-DSA-65+Ed25519", MODERN, 30, "\tPub alg - ML-DSA-65+Ed25519(pub 30)\n", octets(64 + 3309),
               "\tEd25519 signature(64 bytes) - ...\n\tML-DSA-65 signature(3309 bytes) - ...\n"),
    value_case("ML-DSA-87+Ed448", MODERN, 31, "\tPub alg - ML-DSA-87+Ed448(pub 31)\n", octets(114 + 4627),
               "\tEd448 signature(114 bytes) - ...\n\tML-DSA-87 signature(4627 bytes) - ...\n"),
    value_case("SLH-DSA-SHAKE-128s", MODERN, 32, "\tPub alg - SLH-DSA-SHAKE-128s(pub 32)\n", octets(7856),
               "\tSLH-DSA-SHAKE-128s signature(7856 bytes) - ...\n"),
    value_case("SLH-DSA-SHAKE-128f", MODERN, 33, "\tPub alg - SLH-DSA-SHAKE-128f(pub 33)\n", octets(17088),
               "\tSLH-DSA-SHAKE-128f signature(17088 bytes) - ...\n"),
    value_case("SLH-DSA-SHAKE-256s", MODERN, 34, "\tPub alg - SLH-DSA-SHAKE-256s(pub 34)\n", octets(29792),
               "\tSLH-DSA-SHAKE-256s signature(29792 bytes) - ...\n"),
    // ECDH and the KEMs do not sign: their values are unknown and skipped.
    value_case("ML-KEM-768+X25519 does not sign", MODERN, 35, "\tPub alg - ML-KEM-768+X25519(pub 35)\n",
               hex("01 02 03"), "\tUnknown signature(pub 35)\n"),
};
// Shares the ModernSignatures test with the version table; the prefix has to differ from
// "Versions" because GoogleTest wants it unique within a suite.
INSTANTIATE_TEST_SUITE_P(Values, ModernSignatures, testing::ValuesIn(VALUE_CASES), CaseName());

}  // namespace
