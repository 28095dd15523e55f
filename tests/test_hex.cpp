// The hex listing (--hex): the modern text listing with the octets of each
// header and field line under it, and what no field decodes under a line
// that counts it. Exact cases for small inputs, and for whole files the
// property that the rows show every octet of the input once, in order, at
// its offset (a marked gap aside).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "radix64.h"
#include "vorpex.h"

namespace {

const std::string MARKER = hex("ca 03 50 47 50");
const std::string MARKER_HEX =
    "New: Marker Packet(tag 10)(3 bytes)\n"
    "  00000000  ca 03                                             |..              |\n"
    "\tString - ...\n"
    "  00000000        50 47 50                                    |  PGP           |\n";

// A literal data packet's fields after its header, each under its line:
// binary, no file name, time 0.
const std::string LITERAL_FIELDS_HEX =
    "\tFormat - binary\n"
    "  00000000        62                                          |  b             |\n"
    "\tFilename - \n"
    "  00000000           00                                       |   .            |\n"
    "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n"
    "  00000000              00 00 00 00                           |    ....        |\n";

class Hex : public CaseTest {};

TEST_P(Hex, ListsExactly) { expect_exact(); }

const Case HEX_CASES[] = {
    {"a marker packet", {"--hex"}, MARKER, MARKER_HEX, "", 0},
    // Each octet in its column: the second packet goes on in the first row.
    {"a marker and a user ID",
     {"--hex"},
     MARKER + hex("cd 05 41 6c 69 63 65"),
     MARKER_HEX + "New: User ID Packet(tag 13)(5 bytes)\n"
                  "  00000000                 cd 05                              |     ..         |\n"
                  "\tUser ID - Alice\n"
                  "  00000000                       41  6c 69 63 65              |       Alice    |\n",
     "",
     0},
    // The further chunk's length octet under its line, where it stands, and
    // the chunk's octets, which no field decodes, under a line of their own.
    {"a partial-body literal",
     {"--hex"},
     hex("cb e3 62 00 00 00 00 00 68 69 02 21 0a"),
     "New: Literal Data Packet(tag 11)(8 bytes) partial start\n"
     "  00000000  cb e3                                             |..              |\n" +
         LITERAL_FIELDS_HEX +
         "\tLiteral - ...\n"
         "  00000000                           68 69                    |        hi      |\n"
         "New: \t(2 bytes) partial end\n"
         "  00000000                                 02                 |          .     |\n"
         "\t(2 octets of the chunk, not decoded)\n"
         "  00000000                                    21 0a           |           !.   |\n",
     "",
     0},
    // A v4 signature: each area's length octets under a line of their own,
    // and the body of a subpacket that no decoder reads; an
    // integer's octets with its bit count.
    {"a v4 signature with an unknown subpacket",
     {"--hex"},
     hex("c2 12 04 00 01 08 00 05 04 63 aa bb cc 00 00 12 34 00 08 ff"),
     "New: Signature Packet(tag 2)(18 bytes)\n"
     "  00000000  c2 12                                             |..              |\n"
     "\tVer 4 - new\n"
     "  00000000        04                                          |  .             |\n"
     "\tSig type - Signature of a binary document(0x00).\n"
     "  00000000           00                                       |   .            |\n"
     "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
     "  00000000              01                                    |    .           |\n"
     "\tHash alg - SHA256(hash 8)\n"
     "  00000000                 08                                 |     .          |\n"
     "\t(2 octets of the length of hashed_subpackets)\n"
     "  00000000                    00 05                           |      ..        |\n"
     "\tHashed Sub: unknown(sub 99)(3 bytes)\n"
     "  00000000                           04 63                    |        .c      |\n"
     "\t(3 octets not decoded)\n"
     "  00000000                                 aa bb cc           |          ...   |\n"
     "\t(2 octets of the length of unhashed_subpackets)\n"
     "  00000000                                          00 00     |             .. |\n"
     "\tHash left 2 bytes - 12 34 \n"
     "  00000000                                                12  |               .|\n"
     "  00000010  34                                                |4               |\n"
     "\tRSA m^d mod n(8 bits) - ...\n"
     "  00000010     00 08 ff                                       | ...            |\n"
     "\t\t-> PKCS-1\n",
     "",
     0},
    // Offsets in the stream that the armor decodes to, said once at the top.
    {"armored input",
     {"--hex"},
     armor(MARKER) + armor(MARKER),
     "(offsets count the octets that the armor decodes to, from 0 in each armored block)\n" + MARKER_HEX + MARKER_HEX,
     "",
     0},
    // An opaque range of more than 256 octets: its first four rows and its
    // last two (the last one partly filled), the octets between them counted.
    {"a long body not decoded",
     {"--hex"},
     hex("d2 ff 00 00 01 2d 01") + std::string(300, 'x'),
     "New: Symmetrically Encrypted and Integrity Protected Data Packet(tag 18)(301 bytes)\n"
     "  00000000  d2 ff 00 00 01 2d                                 |.....-          |\n"
     "\tVer 1 - v1 SEIPD\n"
     "  00000000                    01                              |      .         |\n"
     "\t\t(plain text + MDC SHA1(20 bytes))\n"
     "\t(300 octets not decoded)\n"
     "  00000000                       78  78 78 78 78 78 78 78 78  |       xxxxxxxxx|\n"
     "  00000010  78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78  |xxxxxxxxxxxxxxxx|\n"
     "  00000020  78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78  |xxxxxxxxxxxxxxxx|\n"
     "  00000030  78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78  |xxxxxxxxxxxxxxxx|\n"
     "  ...       (224 octets not shown)\n"
     "  00000120  78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78  |xxxxxxxxxxxxxxxx|\n"
     "  00000130  78 78 78                                          |xxx             |\n",
     "",
     0},
    // A fatal stop: the octets the decoder read before it are shown.
    {"a body cut short",
     {"--hex"},
     hex("cb 0d 62 00 00 00 00 00 68 65 6c 6c 6f"),
     "New: Literal Data Packet(tag 11)(13 bytes)\n"
     "  00000000  cb 0d                                             |..              |\n" +
         LITERAL_FIELDS_HEX +
         "\tLiteral - ...\n"
         "\t(5 octets read before the listing stopped)\n"
         "  00000000                           68 65 6c 6c 6f           |        hello   |\n",
     "vorpex: unexpected end of file.\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, Hex, testing::ValuesIn(HEX_CASES), CaseName());

// The packets of compressed data in the offsets of the stream it
// decompresses to; then its compressed octets in the offsets of the stream
// its packet is in.
TEST(HexCompressed, InnerPacketsInTheirOwnOffsets) {
  if (!compression_built) GTEST_SKIP() << "this build does not list inside compressed data";
  Result result = run({"--hex"}, hex("c8 06 00  cd 03 61 62 63") + MARKER);
  EXPECT_EQ(result.out,
            "New: Compressed Data Packet(tag 8)\n"
            "  00000000  c8 06                                             |..              |\n"
            "\tComp alg - Uncompressed(comp 0)\n"
            "  00000000        00                                          |  .             |\n"
            "\t(the packets inside: offsets count the decompressed octets, from 0)\n"
            "New: User ID Packet(tag 13)(3 bytes)\n"
            "  00000000  cd 03                                             |..              |\n"
            "\tUser ID - abc\n"
            "  00000000        61 62 63                                    |  abc           |\n"
            "\t(5 octets of compressed data, in the offsets of its packet's stream)\n"
            "  00000000           cd 03 61 62 63                           |   ..abc        |\n"
            "New: Marker Packet(tag 10)(3 bytes)\n"
            "  00000000                           ca 03                    |        ..      |\n"
            "\tString - ...\n"
            "  00000000                                 50 47 50           |          PGP   |\n");
  EXPECT_EQ(result.status, 0);
}

// A long opaque range shows all its rows only under the dump option of its
// kind: -l literal data, -m a marker, -p a private packet, -i encrypted
// data (and integers).
struct WholeCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  bool whole;
};

// A new-format packet of `tag` whose body is `head` and `n` octets `fill`,
// with a five-octet length.
std::string long_body(int tag, const std::string& head, size_t n, char fill) {
  std::string body = head + std::string(n, fill);
  std::string packet{static_cast<char>(0xc0 | tag), static_cast<char>(0xff)};
  for (int shift = 24; shift >= 0; shift -= 8) packet += static_cast<char>(body.size() >> shift);
  return packet + body;
}

const std::string LITERAL_HEAD = hex("62 00 00 00 00 00");
const std::string SEIPD_HEAD = hex("01");

const WholeCase WHOLE_CASES[] = {
    {"literal", {"--hex"}, long_body(11, LITERAL_HEAD, 1000, 'a'), false},
    {"literal under -l", {"--hex", "-l"}, long_body(11, LITERAL_HEAD, 1000, 'a'), true},
    {"literal under -i", {"--hex", "-i"}, long_body(11, LITERAL_HEAD, 1000, 'a'), false},
    {"marker-sized private packet under -m", {"--hex", "-m"}, long_body(60, "", 1000, 'p'), false},
    {"private packet under -p", {"--hex", "-p"}, long_body(60, "", 1000, 'p'), true},
    // A range within one block of the input is read there; of one read
    // through several blocks, the first 4 KiB and the last rows are kept.
    {"private packet over 4 KiB under -p", {"--hex", "-p"}, long_body(60, "", 5000, 'p'), true},
    {"private packet over 64 KiB under -p", {"--hex", "-p"}, long_body(60, "", 70000, 'p'), false},
    {"encrypted data", {"--hex", "-l"}, long_body(18, SEIPD_HEAD, 1000, 'e'), false},
    {"encrypted data under -i", {"--hex", "-i"}, long_body(18, SEIPD_HEAD, 1000, 'e'), true},
};

class HexWhole : public testing::TestWithParam<WholeCase> {};

TEST_P(HexWhole, ShowsAllRowsUnderItsOption) {
  const WholeCase& c = GetParam();
  Result result = run(c.args, c.input);
  ASSERT_EQ(result.status, 0) << result.err;
  bool gap = result.out.find("  ...       (") != std::string::npos;
  EXPECT_EQ(gap, !c.whole) << result.out;
  // The last row holds the input's last octet at its offset.
  size_t last = c.input.size() - 1;
  char offset[24];  // room for 16 digits of a size_t
  std::snprintf(offset, sizeof offset, "  %08zx  ", last & ~size_t{15});
  EXPECT_NE(result.out.find(offset), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, HexWhole, testing::ValuesIn(WHOLE_CASES),
                         [](const testing::TestParamInfo<WholeCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

// The octets of a row "  OOOOOOOO  xx xx ...  xx xx  |...|" in `line`, each
// at its offset, checked against `input`; `next` is the offset of the octet
// expected next, moved past the row's last. Rows of the packets inside
// compressed data (`input` null) are checked for their order alone.
void check_row(const std::string& line, const std::string* input, unsigned long long& next, const std::string& file) {
  unsigned long long base = std::stoull(line.substr(2, 8), nullptr, 16);
  for (unsigned long long col = 0; col < 16; ++col) {
    size_t at = 11 + 3 * col + (col >= 8 ? 1 : 0) + 1;
    std::string pair = line.substr(at, 2);
    if (pair == "  ") continue;
    unsigned long long offset = base + col;
    ASSERT_EQ(offset, next) << file << ": " << line;
    if (input != nullptr) {
      ASSERT_LT(offset, input->size()) << file << ": " << line;
      ASSERT_EQ(std::stoul(pair, nullptr, 16), static_cast<unsigned char>((*input)[offset])) << file << ": " << line;
    }
    ++next;
  }
}

// Every octet of a binary input is in the rows, once and in order, or in a
// gap that its line counts; so is every octet of a compressed packet's
// stream, in its own offsets.
void expect_every_octet(const std::string& file, bool compressed) {
  if (compressed && !compression_built) GTEST_SKIP() << "this build does not list inside compressed data";
  std::string input = read_test_file(file);
  Result result = run({"--hex"}, input);
  ASSERT_EQ(result.status, 0) << file;
  std::vector<unsigned long long> next{0};
  bool inner_seen = false;
  for (const std::string& line : lines_of(result.out)) {
    if (line.rfind("  ...       (", 0) == 0) {
      next.back() += std::stoull(line.substr(13));
    } else if (line.find("(the packets inside: offsets count the decompressed octets") != std::string::npos) {
      next.push_back(0);
      inner_seen = true;
    } else if (line.find(" octets of compressed data, in the offsets of its packet's stream)") != std::string::npos) {
      ASSERT_GT(next.size(), 1u) << file;
      next.pop_back();
    } else if (line.size() > 12 && line.rfind("  ", 0) == 0 && line[10] == ' ' && line[2] != ' ') {
      check_row(line, next.size() == 1 ? &input : nullptr, next.back(), file);
    }
  }
  EXPECT_EQ(next.size(), 1u) << file;
  EXPECT_EQ(next.front(), input.size()) << file;
  EXPECT_EQ(inner_seen, compressed) << file;
}

struct HexFile {
  const char* path;
  bool compressed;
};

class HexFiles : public testing::TestWithParam<HexFile> {};

TEST_P(HexFiles, ShowEveryOctet) { expect_every_octet(GetParam().path, GetParam().compressed); }

const HexFile HEX_FILES[] = {
    {"data/gpg/detached.sig", false},
    {"data/gpg/rsa-pub.gpg", false},
    {"data/keys/dsa-elgamal-secret.gpg", false},
    {"data/gpg/keyring.gpg", false},
    {"data/gpg/photo-pub.gpg", false},
    {"data/gpg/ecc-sec.gpg", false},
    {"data/gpg/sign-subkey-pub.gpg", false},
    {"data/gpg/encrypted-pk.gpg", false},
    {"data/gpg/encrypted-sym.gpg", false},
    {"data/gpg/compressed-zlib.gpg", true},
    {"data/compressed/sign-bzip2.gpg", true},
    {"corpus/rnp/src_tests_data_test_messages_message.txt.enc-aead-ocb", false},
    // A body of indeterminate length, which runs to the end.
    {"corpus/rpgp/tests_fuzz_minimized-from-82b02bbac39a10c7b98d020f78153ffb75c94607", false},
};

INSTANTIATE_TEST_SUITE_P(Files, HexFiles, testing::ValuesIn(HEX_FILES));

}  // namespace
