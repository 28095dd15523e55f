// Signature subpacket decoders, the image attribute of user attributes, and
// the bound on signatures embedded one inside the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decoders.h"
#include "harness.h"
#include "packets.h"
#include "vorpex.h"

namespace {

using namespace std::string_literals;

// A version 4 binary-document signature by RSA over SHA1 with the given
// hashed area, no unhashed subpackets, the hash prefix aa bb and a one-bit
// integer. `declared` overrides the hashed area's length field.
std::string signature_body(const std::string& hashed, long declared = -1) {
  // The length field follows hashed.size() unless the caller passes 0 or more, and only the field
  // changes, not the octets after it. With a 4-octet area and `declared` 3 the body still holds
  // all 4, but the reader is told that the area ends after the third.
  size_t hlen = declared < 0 ? hashed.size() : static_cast<size_t>(declared);
  // The fixed part comes to 13 octets: 4 for version, type and algorithms, 2 for the hashed
  // length, 2 for an unhashed length of 0, 2 for the hash prefix and 3 for the integer. A change
  // here must be carried into SIG_FIELDS, both tails and the "(13 bytes)" lines expected further
  // down.
  return hex("04 00 01 02") + be16(hlen) + hashed + hex("00 00  aa bb  00 01 01");
}

std::string signature_packet(const std::string& hashed, long declared = -1) {
  return packet(2, signature_body(hashed, declared));
}

// The octets 04 00 01 02 of signature_body() in their listed form. No packet header line is
// included, so the same string also serves for an embedded signature, which is listed without one.
const std::string SIG_FIELDS =
    "\tVer 4 - new\n"
    "\tSig type - Signature of a binary document(0x00).\n"
    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
    "\tHash alg - SHA1(hash 2)\n";
// The integer 00 01 01 is a bit count of 1 and one octet of value; the value shows as "..."
// because no case here passes -i. The space after "bb" belongs to the dump form and has to stay.
const std::string SIG_TAIL = "\tHash left 2 bytes - aa bb \n\tRSA m^d mod n(1 bits) - ...\n\t\t-> PKCS-1\n";
// The same under -g, where the hash prefix is dumped in the -g form.
const std::string SIG_TAIL_G = "\tHash left 2 bytes - \\xaa\\xbb\n\tRSA m^d mod n(1 bits) - ...\n\t\t-> PKCS-1\n";

// The listing of signature_packet(): the subpacket lines sit between the
// algorithm lines and the hash prefix, so a decoder that reads more or less
// than its subpacket shifts the tail and shows.
std::string signature_listing(const std::string& hashed, const std::string& lines, long declared = -1,
                              bool gflag = false) {
  // The size is measured on a freshly built body, so it stays right for an area of any length: an
  // empty area gives 13 and a 3-octet one 16. Changing `declared` does not change it, because the
  // field keeps its two octets.
  return "New: Signature Packet(tag 2)(" + std::to_string(signature_body(hashed, declared).size()) + " bytes)\n" +
         SIG_FIELDS + lines + (gflag ? SIG_TAIL_G : SIG_TAIL);
}

// Twenty octets that all differ, so a decoder that starts one octet early or late gives a
// different line.
const std::string FINGERPRINT = hex("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13");
const std::string FINGERPRINT_OUT = "\t\tFingerprint - 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 \n";

// One subpacket case: the hashed area and the lines listed for it.
struct SubCase {
  std::string name;
  // Options handed to run() before the packet is read; -g also selects which tail the test
  // expects.
  std::vector<std::string> args;
  // Raw octets of the area, each subpacket with its own length and type octet in front. The length
  // counts the type, so 02 04 00 is one octet of body.
  std::string area;
  // What is expected between the algorithm lines and the hash prefix, line ends included.
  std::string lines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SubCase. Without it a failing case would be described by a dump of the bytes of the struct.
void PrintTo(const SubCase& c, std::ostream* os) { *os << c.name; }

// One fixture serves all the tables below. Each table is attached by its own
// INSTANTIATE_TEST_SUITE_P, whose first argument must be unique for this fixture.
class Subpackets : public testing::TestWithParam<SubCase> {};

TEST_P(Subpackets, ListsExactly) {
  const SubCase& c = GetParam();
  // The option also changes how the hash prefix after the subpackets is written, "aa bb " or
  // "\xaa\xbb", so the expected tail has to follow the arguments of the case.
  bool gflag = std::find(c.args.begin(), c.args.end(), "-g") != c.args.end();
  // Output, error text and exit status are compared in one go, so a stray warning fails a case
  // even if its listing is right. The -1 keeps the true area length and is there only to reach the
  // last parameter.
  EXPECT_EQ(run(c.args, signature_packet(c.area)), (Result{signature_listing(c.area, c.lines, -1, gflag), "", 0}));
}

const std::string EXPORTABLE = "\tHashed Sub: exportable certification(sub 4)(1 bytes)\n\t\tExportable - ";

// Zero means no and the other values tried, 01 and ff, mean yes. The last case sets the top bit of
// the type octet: 99 is 80 plus 19, so it is listed as subpacket 25 with "(critical)" and decoded
// like the plain one.
const SubCase YES_NO_CASES[] = {
    {"exportable 00", {}, hex("02 04 00"), EXPORTABLE + "No\n"},
    {"exportable 01", {}, hex("02 04 01"), EXPORTABLE + "Yes\n"},
    {"exportable ff", {}, hex("02 04 ff"), EXPORTABLE + "Yes\n"},
    {"revocable 00", {}, hex("02 07 00"), "\tHashed Sub: revocable(sub 7)(1 bytes)\n\t\tRevocable - No\n"},
    {"revocable 01", {}, hex("02 07 01"), "\tHashed Sub: revocable(sub 7)(1 bytes)\n\t\tRevocable - Yes\n"},
    {"revocable ff", {}, hex("02 07 ff"), "\tHashed Sub: revocable(sub 7)(1 bytes)\n\t\tRevocable - Yes\n"},
    {"primary 00", {}, hex("02 19 00"), "\tHashed Sub: primary User ID(sub 25)(1 bytes)\n\t\tPrimary - No\n"},
    {"primary 01", {}, hex("02 19 01"), "\tHashed Sub: primary User ID(sub 25)(1 bytes)\n\t\tPrimary - Yes\n"},
    {"primary ff, critical",
     {},
     hex("02 99 ff"),
     "\tHashed Sub: primary User ID(sub 25)(critical)(1 bytes)\n\t\tPrimary - Yes\n"},
};
// Case names such as "exportable 00" contain spaces, which GoogleTest does not accept in a test
// name, so the name generator is passed along with the values.
INSTANTIATE_TEST_SUITE_P(YesNo, Subpackets, testing::ValuesIn(YES_NO_CASES), CaseName());

// Seven lines for the eight bits of ff, lowest bit first: 40 has no line of its own, as the case
// for it below shows. The order matters, since the whole text is compared.
const std::string KEY_FLAGS_ALL =
    "\t\tFlag - This key may be used to certify other keys\n"
    "\t\tFlag - This key may be used to sign data\n"
    "\t\tFlag - This key may be used to encrypt communications\n"
    "\t\tFlag - This key may be used to encrypt storage\n"
    "\t\tFlag - The private component of this key may have been split by a secret-sharing mechanism\n"
    "\t\tFlag - This key may be used for authentication\n"
    "\t\tFlag - The private component of this key may be in the possession of more than one person\n";

// Only the first octet is decoded in these three subpackets, but the others must still be
// consumed: in 04 1b 0c ff ff the length leaves 3 octets of body, 0c gives two lines and ff ff
// gives none. An unknown bit is treated differently by each: key flags 40 prints nothing, features
// 02 prints "undefined", and features 03 prints only the known flag, while key server preferences
// 01 shows its value in hex.
const SubCase FLAG_CASES[] = {
    {"key flags 03",
     {},
     hex("02 1b 03"),
     "\tHashed Sub: key flags(sub 27)(1 bytes)\n"
     "\t\tFlag - This key may be used to certify other keys\n"
     "\t\tFlag - This key may be used to sign data\n"},
    {"key flags 40 prints nothing", {}, hex("02 1b 40"), "\tHashed Sub: key flags(sub 27)(1 bytes)\n"},
    {"key flags 00 prints nothing", {}, hex("02 1b 00"), "\tHashed Sub: key flags(sub 27)(1 bytes)\n"},
    {"key flags ff", {}, hex("02 1b ff"), "\tHashed Sub: key flags(sub 27)(1 bytes)\n" + KEY_FLAGS_ALL},
    {"key flags of 3 octets show the first",
     {},
     hex("04 1b 0c ff ff"),
     "\tHashed Sub: key flags(sub 27)(3 bytes)\n"
     "\t\tFlag - This key may be used to encrypt communications\n"
     "\t\tFlag - This key may be used to encrypt storage\n"},
    {"features 00", {}, hex("02 1e 00"), "\tHashed Sub: features(sub 30)(1 bytes)\n\t\tFlag - undefined\n"},
    {"features 01",
     {},
     hex("02 1e 01"),
     "\tHashed Sub: features(sub 30)(1 bytes)\n\t\tFlag - Modification detection (packets 18 and 19)\n"},
    {"features 02", {}, hex("02 1e 02"), "\tHashed Sub: features(sub 30)(1 bytes)\n\t\tFlag - undefined\n"},
    {"features 03",
     {},
     hex("02 1e 03"),
     "\tHashed Sub: features(sub 30)(1 bytes)\n\t\tFlag - Modification detection (packets 18 and 19)\n"},
    {"features of 2 octets",
     {},
     hex("03 1e 01 ff"),
     "\tHashed Sub: features(sub 30)(2 bytes)\n\t\tFlag - Modification detection (packets 18 and 19)\n"},
    {"key server preferences 00",
     {},
     hex("02 17 00"),
     "\tHashed Sub: key server preferences(sub 23)(1 bytes)\n\t\tFlag - Normal\n"},
    {"key server preferences 80",
     {},
     hex("02 17 80"),
     "\tHashed Sub: key server preferences(sub 23)(1 bytes)\n\t\tFlag - No-modify\n"},
    {"key server preferences 01",
     {},
     hex("02 17 01"),
     "\tHashed Sub: key server preferences(sub 23)(1 bytes)\n\t\tFlag - Unknown flag(01)\n"},
    {"key server preferences of 3 octets",
     {},
     hex("04 17 80 ff ff"),
     "\tHashed Sub: key server preferences(sub 23)(3 bytes)\n\t\tFlag - No-modify\n"},
};
INSTANTIATE_TEST_SUITE_P(Flags, Subpackets, testing::ValuesIn(FLAG_CASES), CaseName());

// The "5 bytes" is fixed: one octet of reason code and the four letters of "gone". A case with
// another comment has to spell out its lines, as the last two in the table do.
std::string reason(const std::string& text) {
  return "\tHashed Sub: reason for revocation(sub 29)(5 bytes)\n\t\tReason - " + text + "\n\t\tComment - gone\n";
}

// The code octet is listed in decimal when it is unknown, padded to two places: 05 gives "( 5)"
// and 64 gives "(100)". Code 20 is 32 in decimal and does have a text. A body of the code alone
// still gets its comment line, left empty.
const SubCase REASON_CASES[] = {
    {"reason 0", {}, hex("06 1d 00 67 6f 6e 65"), reason("No reason specified")},
    {"reason 1", {}, hex("06 1d 01 67 6f 6e 65"), reason("Key is superceded")},
    {"reason 2", {}, hex("06 1d 02 67 6f 6e 65"), reason("Key material has been compromised")},
    {"reason 3", {}, hex("06 1d 03 67 6f 6e 65"), reason("Key is retired and no longer used")},
    {"reason 32", {}, hex("06 1d 20 67 6f 6e 65"), reason("User ID information is no longer valid")},
    {"reason 5", {}, hex("06 1d 05 67 6f 6e 65"), reason("Unknown reason( 5)")},
    {"reason 100", {}, hex("06 1d 64 67 6f 6e 65"), reason("Unknown reason(100)")},
    {"reason with an empty comment",
     {},
     hex("02 1d 03"),
     "\tHashed Sub: reason for revocation(sub 29)(1 bytes)\n"
     "\t\tReason - Key is retired and no longer used\n\t\tComment - \n"},
    {"reason comment with -g",
     {"-g"},
     hex("04 1d 00 61 0a"),
     "\tHashed Sub: reason for revocation(sub 29)(3 bytes)\n"
     "\t\tReason - No reason specified\n\t\tComment - a\\x0a\n"},
};
INSTANTIATE_TEST_SUITE_P(Reason, Subpackets, testing::ValuesIn(REASON_CASES), CaseName());

// Notation: flags(4) name length(2) value length(2) name value.
const SubCase NOTATION_CASES[] = {
    {"human-readable value through pdump",
     {},
     hex("0e 14  80 00 00 00  00 03 00 02  6e 40 78  76 0a"),
     "\tHashed Sub: notation data(sub 20)(13 bytes)\n"
     "\t\tFlag - Human-readable\n\t\tName - n@x\n\t\tValue - v\n\n"},
    {"normal value with flag4 through dump",
     {},
     hex("0e 14  00 00 00 01  00 03 00 02  6e 40 78  76 0a"),
     "\tHashed Sub: notation data(sub 20)(13 bytes)\n"
     "\t\tFlag - NormalUnknown flag4(01)\n\t\tName - n@x\n\t\tValue - 76 0a \n"},
    {"unknown first flag dumps the value",
     {},
     hex("0e 14  81 00 00 00  00 03 00 02  6e 40 78  76 31"),
     "\tHashed Sub: notation data(sub 20)(13 bytes)\n"
     "\t\tFlag - Unknown flag1(81)\n\t\tName - n@x\n\t\tValue - 76 31 \n"},
    {"every flag octet unknown",
     {},
     hex("0e 14  01 02 03 04  00 03 00 02  6e 40 78  76 31"),
     "\tHashed Sub: notation data(sub 20)(13 bytes)\n"
     "\t\tFlag - Unknown flag1(01)Unknown flag2(02)Unknown flag3(03)Unknown flag4(04)\n"
     "\t\tName - n@x\n\t\tValue - 76 31 \n"},
    {"empty name and value",
     {},
     hex("09 14  80 00 00 00  00 00 00 00"),
     "\tHashed Sub: notation data(sub 20)(8 bytes)\n\t\tFlag - Human-readable\n\t\tName - \n\t\tValue - \n"},
    {"human-readable value with -g",
     {"-g"},
     hex("0e 14  80 00 00 00  00 03 00 02  6e 40 78  76 0a"),
     "\tHashed Sub: notation data(sub 20)(13 bytes)\n"
     "\t\tFlag - Human-readable\n\t\tName - n@x\n\t\tValue - v\\x0a\n"},
};
// In the rows above the length 0e is 14: the type, 8 octets of flags and lengths, 3 of name and 2
// of value, hence "13 bytes". Only a first flag octet of exactly 80 makes the value text; 00 and
// 81 both lead to a hex dump. Flag texts are joined with nothing between them, so 00 00 00 01
// reads "NormalUnknown flag4(01)". The blank line in the first case is the value's own 0a followed
// by the line end.
INSTANTIATE_TEST_SUITE_P(Notation, Subpackets, testing::ValuesIn(NOTATION_CASES), CaseName());

// One line per octet, in the order stored, since the order carries the preference; 09 03 0e must
// not come out sorted. In the last case each length of 01 covers only the type octet, so three
// subpackets with no body follow each other directly and a decoder that read even one octet would
// take the next length for an algorithm.
const SubCase PREFERENCE_CASES[] = {
    {"symmetric algorithms",
     {},
     hex("04 0b 09 03 0e"),
     "\tHashed Sub: preferred symmetric algorithms(sub 11)(3 bytes)\n"
     "\t\tSym alg - AES with 256-bit key(sym 9)\n\t\tSym alg - CAST5(sym 3)\n\t\tSym alg - unknown(sym 14)\n"},
    {"hash algorithms",
     {},
     hex("04 15 08 02 0c"),
     "\tHashed Sub: preferred hash algorithms(sub 21)(3 bytes)\n"
     "\t\tHash alg - SHA256(hash 8)\n\t\tHash alg - SHA1(hash 2)\n\t\tHash alg - unknown(hash 12)\n"},
    {"compression algorithms",
     {},
     hex("04 16 02 01 04"),
     "\tHashed Sub: preferred compression algorithms(sub 22)(3 bytes)\n"
     "\t\tComp alg - ZLIB <RFC1950>(comp 2)\n\t\tComp alg - ZIP <RFC1951>(comp 1)\n"
     "\t\tComp alg - unknown(comp 4)\n"},
    {"empty preferences print nothing",
     {},
     hex("01 0b  01 15  01 16"),
     "\tHashed Sub: preferred symmetric algorithms(sub 11)(0 bytes)\n"
     "\tHashed Sub: preferred hash algorithms(sub 21)(0 bytes)\n"
     "\tHashed Sub: preferred compression algorithms(sub 22)(0 bytes)\n"},
};
INSTANTIATE_TEST_SUITE_P(Preferences, Subpackets, testing::ValuesIn(PREFERENCE_CASES), CaseName());

// The 22 octets are the class, the algorithm and the 20 of FINGERPRINT; the length octet 17 in the
// cases is 23 because it adds the type. `cls` is only the expected wording, and the algorithm is
// fixed to the octet 11, DSA.
std::string revocation_key(const std::string& cls) {
  return "\tHashed Sub: revocation key(sub 12)(22 bytes)\n\t\tClass - " + cls +
         "\n\t\tPub alg - DSA Digital Signature Algorithm(pub 17)\n" + FINGERPRINT_OUT;
}

std::string decryption_key(const std::string& cls) {
  return "\tHashed Sub: additional decryption key(sub 10) WARNING: see CA-2000-18!!!(22 bytes)\n\t\tClass - " + cls +
         "\n\t\tPub alg - RSA Encrypt or Sign(pub 1)\n" + FINGERPRINT_OUT;
}

// Both subpackets share a layout but read the class octet differently, so the same three values
// are tried on each: 80 is "Normal" for a revocation key and "Strong request" for a decryption
// key, 00 is unknown for the first and normal for the second, and c0 is the other way round, known
// only to the first.
const SubCase KEY_WITH_CLASS_CASES[] = {
    {"revocation key class 80", {}, hex("17 0c 80 11") + FINGERPRINT, revocation_key("Normal")},
    {"revocation key class c0", {}, hex("17 0c c0 11") + FINGERPRINT, revocation_key("Sensitive")},
    {"revocation key class 00", {}, hex("17 0c 00 11") + FINGERPRINT, revocation_key("Unknown class(00)")},
    {"decryption key class 00", {}, hex("17 0a 00 01") + FINGERPRINT, decryption_key("Normal")},
    {"decryption key class 80", {}, hex("17 0a 80 01") + FINGERPRINT, decryption_key("Strong request")},
    {"decryption key class c0", {}, hex("17 0a c0 01") + FINGERPRINT, decryption_key("Unknown class(c0)")},
};
INSTANTIATE_TEST_SUITE_P(KeyWithClass, Subpackets, testing::ValuesIn(KEY_WITH_CLASS_CASES), CaseName());

// The expected text with a NUL needs the s suffix: built from a plain literal, the string would
// stop at the NUL and lose the line end. Text bodies are copied as they are and -g escapes the
// unprintable octets, so 00 becomes \x00, while 78 in the trust signature becomes x. For the
// signature target only the digest size is listed, 22 - 2 = 20.
const SubCase TEXT_AND_ID_CASES[] = {
    {"trust signature",
     {},
     hex("03 05 01 78"),
     "\tHashed Sub: trust signature(sub 5)(2 bytes)\n\t\tLevel - 01 \n\t\tAmount - 78 \n"},
    {"trust signature with -g",
     {"-g"},
     hex("03 05 01 78"),
     "\tHashed Sub: trust signature(sub 5)(2 bytes)\n\t\tLevel - \\x01\n\t\tAmount - x\n"},
    {"regular expression with its NUL",
     {},
     hex("06 06 3c 2e 2a 3e 00"),
     "\tHashed Sub: regular expression(sub 6)(5 bytes)\n\t\tRegex - <.*>\0\n"s},
    {"regular expression with -g",
     {"-g"},
     hex("06 06 3c 2e 2a 3e 00"),
     "\tHashed Sub: regular expression(sub 6)(5 bytes)\n\t\tRegex - <.*>\\x00\n"},
    {"policy URL",
     {},
     hex("09 1a 68 74 74 70 3a 2f 2f 70"),
     "\tHashed Sub: policy URL(sub 26)(8 bytes)\n\t\tURL - http://p\n"},
    {"preferred key server",
     {},
     hex("09 18 68 6b 70 3a 2f 2f 6b 73"),
     "\tHashed Sub: preferred key server(sub 24)(8 bytes)\n\t\tURL - hkp://ks\n"},
    {"signer's user ID",
     {},
     hex("06 1c 41 6c 69 63 65"),
     "\tHashed Sub: signer's User ID(sub 28)(5 bytes)\n\t\tUser ID - Alice\n"},
    {"issuer",
     {},
     hex("09 10 01 23 45 67 89 ab cd ef"),
     "\tHashed Sub: issuer key ID(sub 16)(8 bytes)\n\t\tKey ID - 0x0123456789ABCDEF\n"},
    {"signature target",
     {},
     hex("17 1f 11 08") + FINGERPRINT,
     "\tHashed Sub: signature target(sub 31)(22 bytes)\n"
     "\t\tPub alg - DSA Digital Signature Algorithm(pub 17)\n\t\tHash alg - SHA256(hash 8)\n"
     "\t\tTarget signature digest(20 bytes)\n"},
};
INSTANTIATE_TEST_SUITE_P(TextAndId, Subpackets, testing::ValuesIn(TEXT_AND_ID_CASES), CaseName());

// Expiration times are stored as seconds after a start: 00 01 51 80 is 86400, one day. Added to
// the creation time 5f 5e 10 00, 1600000000, it moves Sep 13 to Sep 14, which works because the
// creation subpacket is read first. The last case holds only if no key time is left over from
// another run. All cases pass -u so that the result does not depend on the local time zone.
const SubCase TIME_CASES[] = {
    {"creation time",
     {"-u"},
     hex("05 02 00 00 00 00"),
     "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n\t\tTime - Thu Jan  1 00:00:00 UTC 1970\n"},
    {"expiration counted from the creation time",
     {"-u"},
     hex("05 02 5f 5e 10 00  05 03 00 01 51 80"),
     "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n\t\tTime - Sun Sep 13 12:26:40 UTC 2020\n"
     "\tHashed Sub: signature expiration time(sub 3)(4 bytes)\n\t\tTime - Mon Sep 14 12:26:40 UTC 2020\n"},
    {"key expiration with no key before it counts from 0",
     {"-u"},
     hex("05 09 00 01 51 80"),
     "\tHashed Sub: key expiration time(sub 9)(4 bytes)\n\t\tTime - Fri Jan  2 00:00:00 UTC 1970\n"},
};
INSTANTIATE_TEST_SUITE_P(Times, Subpackets, testing::ValuesIn(TIME_CASES), CaseName());

// A key expiration is counted from the creation time of the last version 4
// key listed before the signature.
TEST(SubpacketTimes, KeyExpirationCountsFromTheKey) {
  // The 12 octets are version, 4 of creation time, algorithm and two one-bit integers of 3 octets
  // each.
  std::string key = hex("c6 0c  04 5f 5e 10 00  01  00 01 01  00 01 01");
  std::string area = hex("05 09 00 01 51 80");
  // The area has no signature creation time, so the start can only come from the key. If the key's
  // time were not remembered, the line would read Jan  2 1970, as in the table above.
  EXPECT_EQ(run({"-u"}, key + signature_packet(area)),
            (Result{"New: Public Key Packet(tag 6)(12 bytes)\n"
                    "\tVer 4 - new\n"
                    "\tPublic key creation time - Sun Sep 13 12:26:40 UTC 2020\n"
                    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
                    "\tRSA n(1 bits) - ...\n"
                    "\tRSA e(1 bits) - ...\n" +
                        signature_listing(area,
                                          "\tHashed Sub: key expiration time(sub 9)(4 bytes)\n"
                                          "\t\tTime - Mon Sep 14 12:26:40 UTC 2020\n"),
                    "", 0}));
}

// A signature target of 1 octet still reads its two algorithm octets; the
// hashed area is declared one octet short so that the second one is the
// octet after the subpacket, and the tail of the signature stays in place.
TEST(SubpacketLengths, SignatureTargetOfOneOctet) {
  // The length 02 covers the type 1f and the octet 01, so 01 is read as the public-key algorithm
  // and 08, outside the subpacket, as the hash algorithm.
  std::string area = hex("02 1f 01 08");
  // The digest size is the body size less the two algorithm octets, 1 - 2 = -1, and is printed as
  // it comes out. The 3 has to go to both helpers' `declared` so that they describe the same body.
  EXPECT_EQ(run({}, signature_packet(area, 3)),
            (Result{signature_listing(area,
                                      "\tHashed Sub: signature target(sub 31)(1 bytes)\n"
                                      "\t\tPub alg - RSA Encrypt or Sign(pub 1)\n"
                                      "\t\tHash alg - SHA256(hash 8)\n"
                                      "\t\tTarget signature digest(-1 bytes)\n",
                                      3),
                    "", 0}));
}

// Features cut by the end of the input: the classic listing writes the flag
// line from the first octet before it passes over the octets after it.
TEST(SubpacketLengths, FeaturesCutByTheEndOfInput) {
  // The header promises 11 octets and 9 are there. The subpacket length 04 means a type and 3
  // octets of body, of which only the 00 exists. That octet gives "undefined", passing over the
  // next two hits the end, and so the status is 1 and no signature tail is listed.
  EXPECT_EQ(run({}, hex("c2 0b 04 00 01 08 00 05 04 1e 00")),
            (Result{"New: Signature Packet(tag 2)(11 bytes)\n"
                    "\tVer 4 - new\n"
                    "\tSig type - Signature of a binary document(0x00).\n"
                    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
                    "\tHash alg - SHA256(hash 8)\n"
                    "\tHashed Sub: features(sub 30)(3 bytes)\n"
                    "\t\tFlag - undefined\n",
                    "vorpex: unexpected end of file.\n", 1}));
}

// Five-octet subpacket lengths, mixed with one-octet ones, are walked
// in order and keep the tail of the signature in place.
TEST(SubpacketLengths, FiveOctetLengthsInOneArea) {
  // The third argument asks for the five-octet length form. The listed sizes count the body alone,
  // so they are 4, 1 and 1 just as with short lengths; a reader that took a wrong number of length
  // octets would lose its place at the next subpacket.
  std::string area = subpacket(2, hex("00 00 00 00"), true) + subpacket(27, hex("01"), true) +
                     subpacket(26, "u", true) + subpacket(16, hex("01 23 45 67 89 ab cd ef"));
  EXPECT_EQ(run({"-u"}, signature_packet(area)),
            (Result{signature_listing(area,
                                      "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
                                      "\t\tTime - Thu Jan  1 00:00:00 UTC 1970\n"
                                      "\tHashed Sub: key flags(sub 27)(1 bytes)\n"
                                      "\t\tFlag - This key may be used to certify other keys\n"
                                      "\tHashed Sub: policy URL(sub 26)(1 bytes)\n"
                                      "\t\tURL - u\n"
                                      "\tHashed Sub: issuer key ID(sub 16)(8 bytes)\n"
                                      "\t\tKey ID - 0x0123456789ABCDEF\n"),
                    "", 0}));
}

// ---- embedded signatures ----

// A signature body wrapped inside another signature's hashed area as an
// embedded signature (subpacket 32).
std::string wrap(const std::string& inner) { return signature_body(subpacket(32, inner)); }

// `count` signatures, each but the innermost embedded in the one around it,
// as one signature packet followed by a user ID packet.
std::string nested_signatures(int count) {
  std::string body = signature_body("");
  // Starts at 1 because the body above is already the first signature; a count of 1 wraps nothing.
  for (int i = 1; i < count; ++i) body = wrap(body);
  // The user ID packet after the nest is listed only if every level, decoded or skipped, consumed
  // exactly its own octets.
  return packet(2, body) + hex("b4 01 41");
}

// The listing of nested_signatures(count) when only `decoded` of them are
// decoded: the innermost embedded-signature line is then followed directly
// by the tails of the signatures around it.
std::string nested_listing(int count, int decoded) {
  // Body sizes, innermost first.
  std::vector<size_t> sizes;
  // The bodies are built again with wrap() because the growth per level is not constant: the first
  // sizes are 13, 28 and 43, but the length in front of a subpacket takes more octets once type
  // and body reach 192.
  std::string body = signature_body("");
  sizes.push_back(body.size());
  for (int i = 1; i < count; ++i) {
    body = wrap(body);
    sizes.push_back(body.size());
  }
  std::string out = "New: Signature Packet(tag 2)(" + std::to_string(sizes.back()) + " bytes)\n";
  // The smaller of the two: with 33 signatures and a bound of 32 the listing has 32 sets of
  // fields, and with fewer signatures than the bound it has one for each.
  int printed = count < decoded ? count : decoded;
  // Runs from the outside in, the order in which the fields are printed, while `sizes` runs from
  // the inside out. For 33 signatures, level 0 announces sizes[31] and level 31 announces
  // sizes[0], 13 octets, which is the one skipped. The test on level + 1 leaves out the line for
  // the innermost signature and keeps the index from going below 0.
  for (int level = 0; level < printed; ++level) {
    out += SIG_FIELDS;
    // The signature embedded at this level is the one `level + 1` from the
    // outside, `count - level - 2` from the inside.
    if (level + 1 < count)
      out += "\tHashed Sub: embedded signature(sub 32)(" + std::to_string(sizes[count - level - 2]) + " bytes)\n";
  }
  // A signature's tail comes after its hashed area, so no tail appears until the deepest decoded
  // signature is done, and then they all follow in a row, one per decoded level.
  for (int level = 0; level < printed; ++level) out += SIG_TAIL;
  return out + "Old: User ID Packet(tag 13)(1 bytes)\n\tUser ID - A\n";
}

TEST(EmbeddedSignature, ListedAsATopLevelSignature) {
  // A body of 23 octets: the fixed 13 and an issuer subpacket of 10.
  std::string inner = signature_body(subpacket(16, hex("01 23 45 67 89 ab cd ef")));
  // The embedded signature stands between two other subpackets, so the key flags after it show
  // that the walk of the outer area goes on where the inner signature ends. Inner lines have no
  // extra indent.
  std::string area = subpacket(2, hex("00 00 00 00")) + subpacket(32, inner) + subpacket(27, hex("02"));
  EXPECT_EQ(run({"-u"}, signature_packet(area)),
            (Result{signature_listing(area,
                                      "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
                                      "\t\tTime - Thu Jan  1 00:00:00 UTC 1970\n"
                                      "\tHashed Sub: embedded signature(sub 32)(" +
                                          std::to_string(inner.size()) + " bytes)\n" + SIG_FIELDS +
                                          "\tHashed Sub: issuer key ID(sub 16)(8 bytes)\n"
                                          "\t\tKey ID - 0x0123456789ABCDEF\n" +
                                          SIG_TAIL +
                                          "\tHashed Sub: key flags(sub 27)(1 bytes)\n"
                                          "\t\tFlag - This key may be used to sign data\n"),
                    "", 0}));
}

TEST(EmbeddedSignature, NestingAtTheBoundIsDecoded) {
  // Pins the number itself, since the other tests use the constant and would pass with any bound.
  // The count includes the outermost signature, so 32 allows 31 embedded ones.
  ASSERT_EQ(MAX_SIGNATURE_NESTING, 32);
  Result r = run({}, nested_signatures(MAX_SIGNATURE_NESTING));
  EXPECT_EQ(r, (Result{nested_listing(MAX_SIGNATURE_NESTING, MAX_SIGNATURE_NESTING), "", 0}));
}

TEST(EmbeddedSignature, NestingPastTheBoundIsSkipped) {
  // One more than the bound costs a warning but not the run: the status stays 0, the skipped
  // signature keeps its own "embedded signature" line, and the user ID after the packet is still
  // listed.
  Result r = run({}, nested_signatures(MAX_SIGNATURE_NESTING + 1));
  EXPECT_EQ(r, (Result{nested_listing(MAX_SIGNATURE_NESTING + 1, MAX_SIGNATURE_NESTING),
                       "vorpex: embedded signature nested too deeply.\n", 0}));
}

// Each signature too deep is reported once; the listing goes on after it.
TEST(EmbeddedSignature, TwoSignaturesPastTheBoundEachWarned) {
  // The innermost of 32 signatures holds two embedded ones, both one level
  // too deep (the second with a five-octet length).
  std::string deepest = signature_body("");
  // 15 octets for the first and 19 for the second, whose length field is four octets longer.
  // Skipping has to work for either form.
  std::string area = subpacket(32, deepest) + subpacket(32, deepest, true);
  std::string inner = signature_body(area);
  // 31 rounds put `inner` at level 32, the last one decoded, so the two signatures in its area are
  // both at level 33.
  for (int i = 1; i < MAX_SIGNATURE_NESTING; ++i) inner = wrap(inner);
  Result r = run({}, packet(2, inner) + hex("b4 01 41"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vorpex: embedded signature nested too deeply.\nvorpex: embedded signature nested too deeply.\n");
  // The two lines touch because nothing is printed for a skipped body. Both say 13 bytes, as the
  // length field is not part of the size.
  std::string tail =
      "\tHashed Sub: embedded signature(sub 32)(13 bytes)\n"
      "\tHashed Sub: embedded signature(sub 32)(13 bytes)\n" +
      SIG_TAIL;
  EXPECT_NE(r.out.find(tail), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with(SIG_TAIL + "Old: User ID Packet(tag 13)(1 bytes)\n\tUser ID - A\n")) << r.out;
}

// Crafted input nested 2000 deep (the outer levels with five-octet
// subpacket lengths) is listed by the program to the bound, with one
// warning, and every signature around the skipped one is finished.
TEST(EmbeddedSignature, DeepNestingInTheProcess) {
  std::string body = signature_body("");
  // The hashed length has only two octets, so the nest must stay below 65536. A level adds at most
  // 19 octets, which gives no more than 13 + 1999 * 19 = 37994. Raising 2000 much further would
  // overflow the field.
  for (int i = 1; i < 2000; ++i) body = wrap(body);
  // Two length octets reach up to 8383, so a body above that shows that the outer levels really do
  // use the five-octet form.
  ASSERT_GT(body.size(), 8384u);
  Result r = run_process({}, packet(2, body));
  EXPECT_EQ(r.status, 0);
  // A single warning although 1968 signatures lie beyond the bound: they are all inside the first
  // one skipped and pass by unread with it.
  EXPECT_EQ(r.err, "vorpex: embedded signature nested too deeply.\n");
  auto count = [&](const std::string& what) {
    size_t n = 0;
    // The search resumes one octet after each match and stops at npos; an empty `what` must not be
    // passed, as it would match at every position.
    for (size_t at = r.out.find(what); at != std::string::npos; at = r.out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\tVer 4 - new\n"), size_t{MAX_SIGNATURE_NESTING});
  // As many tails as version lines: each signature that was opened was also finished. Counting
  // only the version lines would miss a run that gave up halfway.
  EXPECT_EQ(count(SIG_TAIL), size_t{MAX_SIGNATURE_NESTING});
  // No user ID packet follows in this input, so the tail of the outermost signature is the last
  // thing printed.
  EXPECT_TRUE(r.out.ends_with(SIG_TAIL));
}

// ---- user attributes ----

// A user attribute packet holding one subpacket of the given type and body,
// followed by a user ID packet that shows where the listing resumes.
std::string user_attribute(int type, const std::string& body) {
  // The attribute subpacket has the same length and type prefix as one in a signature, but it sits
  // directly in the packet body with no area length in front.
  std::string sp = subpacket(type, body);
  return packet(17, sp) + hex("b4 01 41");
}

std::string user_attribute_listing(size_t body, const std::string& lines) {
  // Stands in only for the number of length octets, one while type and body stay below 192,
  // otherwise two. A body of 3 gives a packet of 5 octets and one of 1016 gives 1019. Bodies that
  // need the five-octet form are not covered.
  std::string sp_header = body + 1 < 192 ? "x" : "xx";
  return "New: User Attribute Packet(tag 17)(" + std::to_string(body + 1 + sp_header.size()) + " bytes)\n" + lines +
         "Old: User ID Packet(tag 13)(1 bytes)\n\tUser ID - A\n";
}

// Image header: length 16 (little-endian), version, encoding, 12 reserved.
std::string image_header(int version, int encoding) {
  // The 12 zero octets are made by count, since a literal of NULs would come out empty.
  return hex("10 00") + static_cast<char>(version) + static_cast<char>(encoding) + std::string(12, '\0');
}

TEST(ImageAttribute, JpegVersion1) {
  // 16 octets of header and 1000 of data make 1016, enough to need a two-octet subpacket length.
  // The filler is not a picture; the listing reports its size and does not look inside.
  std::string body = image_header(1, 1) + std::string(1000, '\xff');
  EXPECT_EQ(run({}, user_attribute(1, body)),
            (Result{user_attribute_listing(1016,
                                           "\tSub: image attribute(sub 1)(1016 bytes)\n"
                                           "\t\tImage encoding - JPEG(enc 1)\n"
                                           "\t\tImage data(1000 bytes)\n"),
                    "", 0}));
}

TEST(ImageAttribute, UnknownEncoding) {
  // Only the encoding differs from the test before. An unknown one changes the name to "Unknown"
  // and leaves the data line as it was.
  std::string body = image_header(1, 2) + std::string(1000, '\xff');
  EXPECT_EQ(run({}, user_attribute(1, body)),
            (Result{user_attribute_listing(1016,
                                           "\tSub: image attribute(sub 1)(1016 bytes)\n"
                                           "\t\tImage encoding - Unknown(enc 2)\n"
                                           "\t\tImage data(1000 bytes)\n"),
                    "", 0}));
}

TEST(ImageAttribute, UnknownHeaderVersion) {
  // With another version the encoding octet is not interpreted: it is 1 here, yet no JPEG line is
  // expected. The size is still taken from the header length, 1016 - 16.
  std::string body = image_header(2, 1) + std::string(1000, '\xff');
  EXPECT_EQ(run({}, user_attribute(1, body)),
            (Result{user_attribute_listing(1016,
                                           "\tSub: image attribute(sub 1)(1016 bytes)\n"
                                           "\t\tUnknown header version(ver 2)\n"
                                           "\t\tUnknown data(1000 bytes)\n"),
                    "", 0}));
}

// The data size comes from the declared header length; what is consumed
// is the subpacket body whatever that length says.
TEST(ImageAttribute, HeaderLengthOnlyChangesTheSize) {
  // The length 20 00 is 32, low octet first, while the body has 4 + 12 + 10 = 26 octets, so the
  // listed size is 26 - 32 = -6. The user ID that follows shows that the 26 were consumed.
  std::string body = hex("20 00 01 01") + std::string(12, '\0') + std::string(10, '\xff');
  EXPECT_EQ(run({}, user_attribute(1, body)), (Result{user_attribute_listing(26,
                                                                             "\tSub: image attribute(sub 1)(26 bytes)\n"
                                                                             "\t\tImage encoding - JPEG(enc 1)\n"
                                                                             "\t\tImage data(-6 bytes)\n"),
                                                      "", 0}));
}

TEST(UserAttribute, UnknownSubpacketsAreSkipped) {
  EXPECT_EQ(run({}, user_attribute(0, "abc")),
            (Result{user_attribute_listing(3, "\tSub: unknown(sub 0)(3 bytes)\n"), "", 0}));
  // The top bit is not a critical flag here: 81 is listed as type 129, whereas in a signature it
  // would be split off as it is for 99 in the yes-or-no cases.
  EXPECT_EQ(run({}, user_attribute(0x81, "abc")),
            (Result{user_attribute_listing(3, "\tSub: unknown(sub 129)(3 bytes)\n"), "", 0}));
}

}  // namespace
