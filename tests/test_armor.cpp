// Armored input (RFC 4880, section 6): finding the armor, its header and
// blank line, the radix-64 data and what ends it, the warnings and when
// they come, read errors, and armored input listed exactly like binary.
#include <gtest/gtest.h>

#include "harness.h"
#include "packets.h"
#include "radix64.h"
#include "streams.h"

namespace {

const std::string EOF_MSG = "vorpex: unexpected end of file.\n";
const std::string NO_BOUNDARY = "vorpex: can't find PGP armor boundary.\n";
const std::string NO_ARMOR = "vorpex: can't find PGP armor.\n";
const std::string BAD_CHAR = "vorpex: illegal radix64 character.\n";
const std::string BAD_LENGTH = "vorpex: illegal radix64 length.\n";

// "gAA=" is the octets 80 00: one empty reserved packet. "gACAAIAA" is
// three of them.
const std::string R = "Old: Reserved(tag 0)(0 bytes)\n";
const std::string R3 = R + R + R;
const std::string B = ARMOR_BEGIN;  // "-----BEGIN PGP MESSAGE-----\n"
const std::string E = ARMOR_END;    // "-----END PGP MESSAGE-----\n"

const Case ARMOR_CASES[] = {
    // Finding the opening line
    {"no armor at all", {}, "hello\nworld\n", "", NO_BOUNDARY, 1},
    {"a first octet without bit 7 means armor", {}, hex("3c 00"), "", NO_BOUNDARY, 1},
    {"clear-signed text without its signature",
     {},
     "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\ntext\n",
     "",
     NO_BOUNDARY,
     1},
    {"indented opening line", {}, " " + B + "\ngAA=\n" + E, "", NO_BOUNDARY, 1},
    {"lower-case opening line", {}, "-----begin pgp message-----\n\ngAA=\n", "", NO_BOUNDARY, 1},
    {"opening line of only the prefix", {}, "-----BEGIN PGP\n\ngAA=\n", R, "", 0},
    {"opening line with any label", {}, "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\ngAA=\n", R, "", 0},
    {"text in front of the armor", {}, "From: someone\nSubject: key\n\nHere it is:\n" + B + "\ngAA=\n" + E, R, "", 0},
    {"-a accepts armored input", {"-a"}, B + "\ngAA=\n" + E, R, "", 0},
    // The header and the blank line
    {"opening line at the end of the input", {}, B, "", NO_ARMOR, 1},
    {"header lines without a blank line", {}, B + "Version: 1\nComment: x\n", "", NO_ARMOR, 1},
    {"blanks without a line end are not a blank line", {}, B + "Version: 1\n \t", "", NO_ARMOR, 1},
    {"no header lines", {}, B + "\ngAA=\n" + E, R, "", 0},
    {"blank line of spaces and tabs", {}, B + "Version: 1\nComment: x\n \t \ngAA=\n" + E, R, "", 0},
    {"blank line of a carriage return", {}, B + "Version: 1\r\n\r\ngAA=\r\n" + E, R, "", 0},
    {"blank line of blanks and a carriage return", {}, B + "Version: 1\n \t\r\ngAA=\n" + E, R, "", 0},
    {"a carriage return makes a blank line of what follows", {}, B + "Version: 1\n\rnot blank\ngAA=\n" + E, R, "", 0},
    {"one empty line after the blank line is absorbed", {}, B + "\n\ngAA=\n" + E, R, "", 0},
    {"two empty lines after the blank line end the data", {}, B + "\n\n\ngAA=\n" + E, "", EOF_MSG, 1},
    // What ends the data
    {"the pad ends the data", {}, B + "\ngACAAIAA\ngAA=gAA=\n" + E, R3 + R, "", 0},
    {"the checksum line ends the data", {}, B + "\ngACAAIAA\n=Zm9v\ngAA=\n" + E, R3, "", 0},
    {"an empty line ends the data", {}, B + "\ngACAAIAA\n\ngACAAIAA\n" + E, R3, "", 0},
    {"an empty line between CRLF lines ends the data", {}, B + "\r\ngACAAIAA\r\n\r\ngACAAIAA\r\n" + E, R3, "", 0},
    {"CRLF line ends", {}, B + "Version: 1\r\n\r\ngACA\r\nAIAA\r\ngAA=\r\n" + E, R3 + R, "", 0},
    {"data to the end of the input", {}, B + "\ngACAAIAA\ngACAAA", R3 + R + R, "", 0},
    {"data to the end of the input after a line end", {}, B + "\ngACAAIAA\n", R3, "", 0},
    {"no pad, then the checksum line", {}, B + "\ngACAAA\n=Zm9v\n" + E, R + R, "", 0},
    {"no pad and no checksum line", {}, B + "\ngACAAA\n" + E, R + R, BAD_CHAR, 0},
    {"a blank at the end of a data line", {}, B + "\ngACAAIAA \ngACAAIAA\n" + E, R3, BAD_CHAR, 0},
    {"a tab inside the data", {}, B + "\ngACAAIAA\tgACAAIAA\n" + E, R3, BAD_CHAR, 0},
    {"a NUL inside the data", {}, B + "\ngACAAIAA" + std::string(1, '\0') + "gAA=\n", R3, BAD_CHAR, 0},
    {"octet 0x80 inside the data", {}, B + "\ngACAAIAA\x80gAA=\n", R3, BAD_CHAR, 0},
    {"octet 0xFF inside the data", {}, B + "\ngACAAIAA\xffgAA=\n", R3, BAD_CHAR, 0},
    {"octet 0xC1 is not the letter A", {}, B + "\ngACAAIAA\xc1gAA=\n", R3, BAD_CHAR, 0},
    // Short last groups
    {"two leftover values give one octet", {}, B + "\ngACAAA==\n" + E, R + R, "", 0},
    {"three leftover values give two octets", {}, B + "\ngACAAao=\n" + E, R + "Old: Reserved(tag 0)(1 bytes)\n", "", 0},
    {"leftover low bits of two values are ignored", {}, B + "\ngACAAB==\n" + E, R + R, "", 0},
    {"leftover low bits of three values are ignored",
     {},
     B + "\ngACAAap=\n" + E,
     R + "Old: Reserved(tag 0)(1 bytes)\n",
     "",
     0},
    {"five values", {}, B + "\ngAGqB\n=Zm9v\n" + E, "Old: Reserved(tag 0)(1 bytes)\n", BAD_LENGTH, 0},
    {"nine values", {}, B + "\ngACAAIAAg\n=Zm9v\n" + E, R3, BAD_LENGTH, 0},
    {"one value", {}, B + "\ng\n=Zm9v\n" + E, "", BAD_LENGTH + EOF_MSG, 1},
    // Only the first block
    {"clear-signed message",
     {},
     "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nsigned text\n- -----BEGIN PGP MESSAGE-----\n"
     "-----BEGIN PGP SIGNATURE-----\n\ngAA=\n=Zm9v\n-----END PGP SIGNATURE-----\n",
     R,
     "",
     0},
    {"two armored blocks", {}, B + "\ngAA=\n" + E + B + "\nsAQBAgME\n" + E, R, "", 0},
    {"two armored blocks, the first ended by its tail line",
     {},
     B + "\ngAA\n" + E + B + "\nsAQBAgME\n" + E,
     R,
     BAD_CHAR,
     0},
    // Warnings come in the refill that meets them, before its octets are used
    {"a warning before the end of file", {}, B + "\ngACA AIAA\n" + E, R + "Old: ", BAD_CHAR + EOF_MSG, 1},
    {"a length warning before the end of file", {}, B + "\ngACAg=\n" + E, R + "Old: ", BAD_LENGTH + EOF_MSG, 1},
    // Lines longer than fgets takes at once
    {"opening line 511 characters into a line", {}, std::string(511, 'x') + B + "\ngAA=\n" + E, R, "", 0},
    {"opening line 1022 characters into a line", {}, std::string(1022, 'x') + B + "\ngAA=\n" + E, R, "", 0},
    {"opening line 510 characters into a line", {}, std::string(510, 'x') + B + "\ngAA=\n" + E, "", NO_BOUNDARY, 1},
    {"opening line 512 characters into a line", {}, std::string(512, 'x') + B + "\ngAA=\n" + E, "", NO_BOUNDARY, 1},
    {"header line of 511 characters is its own blank line", {}, B + std::string(511, 'h') + "\ngAA=\n" + E, R, "", 0},
    {"header line of 511 characters absorbs one blank line",
     {},
     B + std::string(511, 'h') + "\n\ngAA=\n" + E,
     R,
     "",
     0},
    {"header line of 511 characters and two blank lines",
     {},
     B + std::string(511, 'h') + "\n\n\ngAA=\n" + E,
     "",
     EOF_MSG,
     1},
    {"header line of 510 characters needs a blank line",
     {},
     B + std::string(510, 'h') + "\ngAA=\n" + E,
     "",
     NO_ARMOR,
     1},
    {"header line of 512 characters needs a blank line",
     {},
     B + std::string(512, 'h') + "\ngAA=\n" + E,
     "",
     NO_ARMOR,
     1},
};

class Armor : public CaseTest {};

TEST_P(Armor, ListsExactly) { expect_exact(); }

INSTANTIATE_TEST_SUITE_P(Cases, Armor, testing::ValuesIn(ARMOR_CASES), CaseName());

// Radix-64 text of `n` values: `head`, then 'A's, in lines of 64.
std::string values(const std::string& head, size_t n) {
  std::string v = head + std::string(n - head.size(), 'A');
  std::string s;
  for (size_t i = 0; i < v.size(); i += 64) s += v.substr(i, 64) + "\n";
  return s;
}

// The first refill of the block buffer asks for 512 octets, and the decoder
// fills it with at most 510 (170 groups of four values), asking the
// character reader for 512 values at a time. So the first refill reads 1024
// values when there are that many, and a condition met further on waits for
// a later refill. "yAIE" is c8 02 04: compressed data of an unknown
// algorithm, which ends the run at its third octet in every build (one with
// zlib and libbz2 would go on inside algorithms 0 to 3).
const std::string COMPRESSED_OUT = "New: Compressed Data Packet(tag 8)\n\tComp alg - unknown(comp 4)\n";
const std::string NO_ZLIB = "vorpex: can't uncompress without zlib/bzip2.\n";

const Case REFILL_CASES[] = {
    {"illegal character after 1023 values",
     {},
     B + "\n" + values("yAIE", 1023) + " \n",
     COMPRESSED_OUT,
     BAD_CHAR + NO_ZLIB,
     1},
    {"illegal character after 1024 values never seen",
     {},
     B + "\n" + values("yAIE", 1024) + " \n",
     COMPRESSED_OUT,
     NO_ZLIB,
     1},
    {"677 values end within the first refill",
     {},
     B + "\n" + values("yAIE", 677),
     COMPRESSED_OUT,
     BAD_LENGTH + NO_ZLIB,
     1},
    {"681 values leave their last one to the second refill",
     {},
     B + "\n" + values("yAIE", 681),
     COMPRESSED_OUT,
     NO_ZLIB,
     1},
};

class ArmorRefill : public CaseTest {};

TEST_P(ArmorRefill, WarnsOnlyWhenReached) { expect_exact(); }

INSTANTIATE_TEST_SUITE_P(Cases, ArmorRefill, testing::ValuesIn(REFILL_CASES), CaseName());

// A stream of `total` octets: a reserved packet, then a trust packet whose
// `trust` octets 01, 02, ... show where each one landed.
std::string stream_of(int total, int trust) {
  std::string s = filler(total - trust - 2) + std::string{'\xb0', static_cast<char>(trust)};
  for (int i = 1; i <= trust; ++i) s += static_cast<char>(i);
  return s;
}

TEST(ArmorBlocks, DecodedBytesAroundTheRefill) {
  // 511, 512 and 513 octets: the first refill delivers 510, the second the
  // last 1, 2 or 3, which are the last octets of the trust packet.
  const std::string reserved = "Old: Reserved(tag 0)(498 bytes)\n";
  EXPECT_EQ(run({}, B + "\n" + radix64_lines(stream_of(511, 8))),
            (Result{reserved + "Old: Trust Packet(tag 12)(8 bytes)\n\tTrust - 01 02 03 04 05 06 07 08 \n", "", 0}));
  EXPECT_EQ(run({}, B + "\n" + radix64_lines(stream_of(512, 9))),
            (Result{reserved + "Old: Trust Packet(tag 12)(9 bytes)\n\tTrust - 01 02 03 04 05 06 07 08 09 \n", "", 0}));
  EXPECT_EQ(
      run({}, B + "\n" + radix64_lines(stream_of(513, 10))),
      (Result{reserved + "Old: Trust Packet(tag 12)(10 bytes)\n\tTrust - 01 02 03 04 05 06 07 08 09 0a \n", "", 0}));
}

// Armored input lists exactly like the same octets in binary, however the
// armor is written.
std::string crlf(const std::string& octets) {
  std::string sum = checksum_line(octets);
  return "-----BEGIN PGP MESSAGE-----\r\nVersion: 1\r\n\r\n" + radix64_lines(octets, true, "\r\n") +
         sum.substr(0, sum.size() - 1) + "\r\n-----END PGP MESSAGE-----\r\n";
}
std::string unpadded(const std::string& octets) {
  return B + "\n" + radix64_lines(octets, false) + checksum_line(octets) + E;
}
std::string bare(const std::string& octets) { return B + "\n" + radix64(octets, false); }

struct Stream {
  std::string name;
  std::vector<std::string> args;
  std::string octets;
};

std::string long_user_id() {
  std::string s = hex("cd ff 00 00 0b b8");
  for (int i = 0; i < 3000; ++i) s += static_cast<char>(i % 256);
  return s;
}

// A symmetric-key session key whose remaining length comes from the
// consumed-octet counter, placed so that the armored refill at octet 510
// falls inside its specifier's salt.
std::string skesk_across_refill() {
  return filler(498) + hex("8c 12 04 09 03 02 01 02 03 04 05 06 07 08 60 aa bb cc dd ee 80 00");
}

const Stream STREAMS[] = {
    {"one packet", {}, hex("80 00")},
    {"511 octets", {}, stream_of(511, 8)},
    {"512 octets", {"-g"}, stream_of(512, 9)},
    {"513 octets", {}, stream_of(513, 10)},
    {"long user ID", {}, long_user_id()},
    {"long user ID -g", {"-g"}, long_user_id()},
    {"session key across the refill", {}, skesk_across_refill()},
    {"stream cut short", {}, hex("80 05 01 02")},
    {"until eof", {}, hex("83 01 02 03")},
};

void PrintTo(const Stream& s, std::ostream* os) { *os << s.name; }

class ArmorLikeBinary : public testing::TestWithParam<Stream> {};

TEST_P(ArmorLikeBinary, SameListing) {
  const Stream& s = GetParam();
  Result binary = run(s.args, s.octets);
  EXPECT_EQ(run(s.args, armor(s.octets)), binary);
  EXPECT_EQ(run(s.args, crlf(s.octets)), binary);
  EXPECT_EQ(run(s.args, unpadded(s.octets)), binary);
  EXPECT_EQ(run(s.args, bare(s.octets)), binary);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArmorLikeBinary, testing::ValuesIn(STREAMS), CaseName());

TEST(ArmorLikeBinary, SessionKeyCounterAcrossTheRefill) {
  EXPECT_EQ(run({}, armor(skesk_across_refill())),
            (Result{"Old: Reserved(tag 0)(495 bytes)\n"
                    "Old: Symmetric-Key Encrypted Session Key Packet(tag 3)(18 bytes)\n"
                    "\tNew version(4)\n"
                    "\tSym alg - AES with 256-bit key(sym 9)\n"
                    "\tIterated and salted string-to-key(s2k 3):\n"
                    "\t\tHash alg - SHA1(hash 2)\n"
                    "\t\tSalt - 01 02 03 04 05 06 07 08 \n"
                    "\t\tCount - 65536(coded count 96)\n"
                    "\tEncrypted session key\n"
                    "\t\t-> sym alg(1 bytes) + session key\n"
                    "Old: Reserved(tag 0)(0 bytes)\n",
                    "", 0}));
}

// Files made by gpg in both forms (see data/armor/README.md).
struct GpgPair {
  std::string armored;
  std::string binary;
  std::string first_line;
};

const GpgPair GPG_PAIRS[] = {
    {"key.asc", "key.gpg", "Old: Public Key Packet(tag 6)(269 bytes)\n"},
    {"msg.asc", "msg.gpg", "Old: One-Pass Signature Packet(tag 4)(13 bytes)\n"},
    {"clear.asc", "clear-sig.gpg", "Old: Signature Packet(tag 2)(307 bytes)\n"},
};

void PrintTo(const GpgPair& p, std::ostream* os) { *os << p.armored; }

class GpgArmor : public testing::TestWithParam<GpgPair> {};

TEST_P(GpgArmor, ListsLikeItsBinaryForm) {
  const GpgPair& p = GetParam();
  std::string armored = read_test_file("data/armor/" + p.armored);
  std::string binary = read_test_file("data/armor/" + p.binary);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-u"}, {"-iu"}, {"-giu"}, {"-lmpu"}}) {
    Result want = run(args, binary);
    EXPECT_EQ(want.status, 0);
    EXPECT_EQ(want.err, "");
    EXPECT_EQ(want.out.substr(0, p.first_line.size()), p.first_line);
    EXPECT_EQ(run(args, armored), want);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GpgArmor, testing::ValuesIn(GPG_PAIRS),
                         [](const auto& info) { return case_name(info.param.armored); });

// Input that is delivered and then fails with EIO.
struct ReadErrorCase {
  std::string name;
  std::string delivered;
  std::string out;
};

std::string many_reserved(int groups) {
  std::string s;
  for (int i = 0; i < groups; ++i) s += "gACAAIAA";
  return s;
}

std::string lines(int n, const std::string& line) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

const ReadErrorCase READ_ERROR_CASES[] = {
    {"in the first line", "some text", ""},
    {"searching for the opening line", "some text\n", ""},
    {"in the header", B + "Version: 1\n", ""},
    {"in the data", B + "\ngACA", ""},
    {"after the data, while the rest is read", B + "\ngAA=\n", ""},
    {"after the first refill", B + "\n" + many_reserved(150), lines(255, R)},
};

void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

class ArmorReadError : public testing::TestWithParam<ReadErrorCase> {};

TEST_P(ArmorReadError, EndsTheRun) {
  const ReadErrorCase& c = GetParam();
  EXPECT_EQ(run_streams({}, failing_input(c.delivered)),
            (Result{c.out, "vorpex: read error: Input/output error.\n", 1}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArmorReadError, testing::ValuesIn(READ_ERROR_CASES), CaseName());

}  // namespace
