// Large inputs through the fast paths: bodies that are skipped (passed over
// with a seek on a regular file, read from a pipe), a listing longer than
// one output block beside a diagnostic, remembered time texts, and armor
// whose radix-64 text is classed in runs of characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "harness.h"
#include "packets.h"
#include "radix64.h"
#include "streams.h"

namespace {

const std::string EOF_MSG = "vorpex: unexpected end of file.\n";

std::string octets(size_t n) { return std::string(n, 'x'); }

const std::string SED = "New: Symmetrically Encrypted Data Packet(tag 9)";
const std::string SED_LINE = "\tEncrypted data [sym alg is IDEA, simple string-to-key]\n";
const std::string MARKER = hex("ca 03 50 47 50");
const std::string MARKER_OUT = "New: Marker Packet(tag 10)(3 bytes)\n\tString - ...\n";

// Bodies far larger than a block (64 KiB for binary input), so that on a
// file they are passed over rather than read; a pipe reads them. Both must
// list the same.
const Case SKIP_CASES[] = {
    {"skipped body, then a packet",
     {},
     packet_header(9, 200000) + octets(200000) + MARKER,
     SED + "(200000 bytes)\n" + SED_LINE + MARKER_OUT,
     "",
     0},
    {"skipped body ending at the end of the input",
     {},
     packet_header(9, 200000) + octets(200000),
     SED + "(200000 bytes)\n" + SED_LINE,
     "",
     0},
    {"skipped body one octet past the end",
     {},
     packet_header(9, 200000) + octets(199999),
     SED + "(200000 bytes)\n" + SED_LINE,
     EOF_MSG,
     1},
    {"declared 1 GiB, given 100000 octets",
     {},
     packet_header(9, size_t{1} << 30) + octets(100000),
     SED + "(1073741824 bytes)\n" + SED_LINE,
     EOF_MSG,
     1},
    {"skipped MDC packet body, then a packet",
     {},
     packet_header(18, 200001) + "\x01" + octets(200000) + MARKER,
     "New: Symmetrically Encrypted and MDC Packet(tag 18)(200001 bytes)\n\tVer 1\n"
     "\t\t(plain text + MDC SHA1(20 bytes))\n" +
         MARKER_OUT,
     "",
     0},
    {"partial chunks of 2^17 octets",
     {},
     hex("c0 f1") + octets(1 << 17) + hex("f1") + octets(1 << 17) + hex("00"),
     "New: Reserved(tag 0)(131072 bytes) partial start\nNew: \t(131072 bytes) partial continue\n"
     "New: \t(0 bytes) partial end\n",
     "",
     0},
    {"partial chunk cut short",
     {},
     hex("c0 f1") + octets(1 << 17) + hex("f1") + octets(100000),
     "New: Reserved(tag 0)(131072 bytes) partial start\nNew: \t(131072 bytes) partial continue\n",
     EOF_MSG,
     1},
    {"skipped literal data",
     {},
     packet_header(11, 100007) +
         "b\x01"
         "f" +
         hex("00 00 00 00") + octets(100000),
     "New: Literal Data Packet(tag 11)(100007 bytes)\n\tFormat - binary\n\tFilename - f\n"
     "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n\tLiteral - ...\n",
     "",
     0},
};

class SkippedBodies : public CaseTest {};

TEST_P(SkippedBodies, FromAFileAndFromAPipe) {
  const Case& c = GetParam();
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), "-u");
  EXPECT_EQ(run(args, c.input), expected(c));
  EXPECT_EQ(run_pipe(args, c.input), expected(c));
}

// The modern and JSON listings fence each body at its end and skip what its
// decoder left: after a seek that passed over part of the body, the rest is
// counted from where the seek ended, as a pipe counts it.
TEST_P(SkippedBodies, ModernAndJsonFromAFileAsFromAPipe) {
  const Case& c = GetParam();
  for (const char* option : {"--modern", "--json"}) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-u", option});
    Result piped = run_pipe(args, c.input);
    EXPECT_EQ(piped.status, c.status) << option;
    EXPECT_EQ(piped.err, c.err) << option;
    EXPECT_EQ(run(args, c.input), piped) << option;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SkippedBodies, testing::ValuesIn(SKIP_CASES), CaseName());

// The program with its standard output and standard error on one file.
std::string run_shared(const std::string& input) {
  FILE* in = file_with(input);
  FILE* both = std::tmpfile();
  wait_for(spawn({}, fileno(in), fileno(both), fileno(both)));
  std::string s = slurp(both);
  std::fclose(in);
  std::fclose(both);
  return s;
}

// The listing goes out in blocks of exactly 64 KiB, so a diagnostic lands
// in a shared file behind the last whole block, whatever lines made it.
TEST(OutputBlocks, ADiagnosticFollowsTheLastWholeBlock) {
  std::string input;
  std::string listing;
  for (int i = 0; i < 4000; ++i) {
    std::string uid = "user " + std::to_string(i);
    input += hex("b4") + static_cast<char>(uid.size()) + uid;
    listing += "Old: User ID Packet(tag 13)(" + std::to_string(uid.size()) + " bytes)\n\tUser ID - " + uid + "\n";
  }
  input += hex("b4 05 41");  // cut short
  listing += "Old: User ID Packet(tag 13)(5 bytes)\n\tUser ID - A";
  ASSERT_GT(listing.size(), size_t{3} << 16);

  EXPECT_EQ(run({}, input), (Result{listing, EOF_MSG, 1}));
  size_t blocks = listing.size() / 65536 * 65536;
  EXPECT_EQ(run_shared(input), listing.substr(0, blocks) + EOF_MSG + listing.substr(blocks));
}

// A literal data packet whose file time is `t`.
std::string literal_at(uint32_t t) {
  return hex("cb 06 62 00") + std::string{static_cast<char>(t >> 24), static_cast<char>(t >> 16),
                                          static_cast<char>(t >> 8), static_cast<char>(t)};
}

// Time texts are kept by value in 256 slots: values 256 apart share one.
TEST(TimeTexts, ValuesSharingASlot) {
  const std::string head = "New: Literal Data Packet(tag 11)(6 bytes)\n\tFormat - binary\n\tFilename - \n";
  const std::string at0 = head + "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n\tLiteral - ...\n";
  const std::string at256 = head + "\tFile modified time - Thu Jan  1 00:04:16 UTC 1970\n\tLiteral - ...\n";
  const std::string at512 = head + "\tFile modified time - Thu Jan  1 00:08:32 UTC 1970\n\tLiteral - ...\n";
  EXPECT_EQ(run({"-u"}, literal_at(0) + literal_at(256) + literal_at(0) + literal_at(512) + literal_at(256)),
            (Result{at0 + at256 + at0 + at512 + at256, "", 0}));
}

// A time's text is kept in its slot the second time the time comes, and
// written straight into the line the first time: the listing is the same
// whichever way a text came, and a time that takes a slot over (kept or
// not) never shows the text of the one it replaced.
TEST(TimeTexts, KeptTheSecondTime) {
  const std::string head = "New: Literal Data Packet(tag 11)(6 bytes)\n\tFormat - binary\n\tFilename - \n";
  auto line = [&head](uint32_t t) {
    time_t tt = t;
    struct tm tm;
    gmtime_r(&tt, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S UTC %Y", &tm);
    return head + "\tFile modified time - " + text + "\n\tLiteral - ...\n";
  };
  const std::vector<std::vector<uint32_t>> sequences = {
      {0, 0, 0},                     // kept, then found
      {0, 0, 256, 256, 0, 256},      // a kept text replaced by a new time, kept in turn
      {0, 0, 256, 0, 0, 256, 256},   // replaced before it comes again
      {512, 256, 512, 512, 256, 0},  // three times in one slot
      {7, 263, 7, 263, 7, 263},      // two times that take turns: never kept
  };
  for (const auto& times : sequences) {
    std::string input;
    std::string listing;
    for (uint32_t t : times) {
      input += literal_at(t);
      listing += line(t);
    }
    EXPECT_EQ(run({"-u"}, input), (Result{listing, "", 0})) << ::testing::PrintToString(times);
  }
}

// Armored data written in lines of `width` characters.
std::string armor_width(const std::string& octets, size_t width) {
  std::string text = radix64(octets);
  std::string s = ARMOR_BEGIN + "\n";
  for (size_t i = 0; i < text.size(); i += width) s += text.substr(i, width) + "\n";
  return s + ARMOR_END;
}

// Lines of every length around the runs of sixteen characters, and data
// longer than the 64 KiB in which the text is read.
TEST(ArmorRuns, AnyLineWidthListsLikeBinary) {
  std::string body;
  for (int i = 0; i < 100000; ++i) body += static_cast<char>(i * 7 % 256);
  std::string literal = packet_header(11, 100007) +
                        "b\x01"
                        "f" +
                        hex("00 00 00 00") + body;
  Result binary = run({"-l", "-u"}, literal);
  ASSERT_EQ(binary.status, 0);
  for (size_t width : {1, 3, 15, 16, 17, 31, 33, 64, 76, 1000, 200000})
    EXPECT_EQ(run({"-l", "-u"}, armor_width(literal, width)), binary) << "width " << width;
}

// An illegal character at each place of the first three runs of sixteen:
// the values before it are decoded, then the data ends with the warning.
TEST(ArmorRuns, IllegalCharacterAtEveryPlace) {
  std::string packet = hex("cd 22") + "0123456789abcdefghijklmnopqrstuvwx";
  std::string text = radix64(packet);
  ASSERT_EQ(text.size(), 48u);
  const std::string WARN = "vorpex: illegal radix64 character.\n";
  const std::string LENGTH = "vorpex: illegal radix64 length.\n";
  for (size_t k = 0; k <= text.size(); ++k) {
    for (char bad : {'*', ' ', '\x80', '\xff', '-'}) {
      std::string input = ARMOR_BEGIN + "\n" + text.substr(0, k) + bad + text.substr(k) + "\n" + ARMOR_END;
      // Four values make three octets; a last group of two or three values
      // makes one or two, and a lone value is dropped with a warning.
      size_t decoded = k / 4 * 3 + (k % 4 == 0 ? 0 : k % 4 - 1);
      Result want = run({}, packet.substr(0, decoded));
      want.err = WARN + (k % 4 == 1 ? LENGTH : "") + want.err;
      EXPECT_EQ(run({}, input), want) << "at " << k << " octet " << static_cast<int>(bad & 0xff);
    }
  }
}

}  // namespace
