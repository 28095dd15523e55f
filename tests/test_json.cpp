// The JSON Lines listing ("--json") where a case is more than an input and
// its records (those are lines of tests/TESTLIST): texts of every length
// with a special octet at every place, streams that fail, and compressed
// data nested one too deep.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "decoders.h"
#include "harness.h"
#include "packets.h"
#include "streams.h"
#include "vorpex.h"

namespace {

const std::string START =
    R"({"record":"start","schema":"vorpex-listing","schema_version":2,"features":[],"file":null,"input":"binary"})";

// Builds the last record of a run. `packets` also counts a packet that was cut short, and `error`
// is the diagnostic without its "vorpex: " prefix. With the defaults, end_record(2) is
// {"record":"end","packets":2,"status":0,"error":null}.
std::string end_record(int packets, int status = 0, std::string_view error = {}) {
  // An empty `error` stands for JSON null, not for an empty string. A message is quoted as it is,
  // so one holding a quote or a backslash would have to come already escaped.
  std::string e = error.empty() ? "null" : "\"" + std::string(error) + "\"";
  return R"({"record":"end","packets":)" + std::to_string(packets) + R"(,"status":)" + std::to_string(status) +
         R"(,"error":)" + e + "}";
}

// The records of a run, one a line.
std::string records(std::initializer_list<std::string_view> lines) {
  std::string s;
  // The last record gets its newline too. The views may point into temporaries made inside the
  // call's braces; those live until the full expression ends, and their octets are copied here, so
  // the result stands on its own.
  for (std::string_view l : lines) s.append(l).append("\n");
  return s;
}

// A packet record up to its fields, for a new-format header of a fixed
// length: `octets` is the header in hex.
std::string fixed_head(int index, int offset, std::string_view octets, int tag, std::string_view tag_name, int body) {
  size_t n = octets.size() / 2;
  return R"({"record":"packet","index":)" + std::to_string(index) + R"(,"offset":)" + std::to_string(offset) +
         R"(,"depth":0,"header":{"offset":)" + std::to_string(offset) + R"(,"format":"new","octets":")" +
         std::string(octets) + R"(","length":)" + std::to_string(n) + R"(,"length_form":"fixed","length_octets":)" +
         std::to_string(n - 1) + R"(},"tag":)" + std::to_string(tag) + R"(,"tag_name":")" + std::string(tag_name) +
         R"(","body_length":)" + std::to_string(body) + ",";
}

// A user ID, used by more than one case.
const std::string USER_ID = hex("cd 03 41 42 43");
const std::string USER_ID_RECORD = fixed_head(0, 0, "cd03", 13, "User ID Packet", 3) +
                                   R"("fields":{"user_id":{"offset":2,"length":3,"text":"ABC"}},"length":5})";

// Texts of every length up to 40 octets, with one octet or UTF-8 sequence
// at each place: the first or last plain octet (space, tilde), one that is
// escaped, one that is not UTF-8, the line separators U+0085, U+2028 and
// U+2029 (escaped), and the sequences beside them, which share their lead
// octets and are written as they are. Texts are tested for escapes many
// octets at a time, so a sequence in any position of any run, or in the
// overlapping tail, or across the two, must be found.
TEST(JsonTexts, AnOctetAtEveryPlace) {
  struct Special {
    std::string_view octets;
    std::string_view written;  // "" when the text is written as hex
  };
  using namespace std::string_view_literals;
  const Special specials[] = {{" ", " "},
                              {"~", "~"},
                              {"\"", "\\\""},
                              {"\\", "\\\\"},
                              {"\x00"sv, "\\u0000"},
                              {"\x1f", "\\u001f"},
                              {"\x7f", "\\u007f"},
                              {"\xff", ""},
                              {"\xc2\x85", "\\u0085"},
                              {"\xe2\x80\xa8", "\\u2028"},
                              {"\xe2\x80\xa9", "\\u2029"},
                              {"\xc2\x84", "\xc2\x84"},
                              {"\xc2\xa0", "\xc2\xa0"},
                              {"\xe2\x80\xa7", "\xe2\x80\xa7"},
                              {"\xe2\x80\xaa", "\xe2\x80\xaa"},
                              {"\xe2\x82\xac", "\xe2\x82\xac"},
                              {"\xe2\x85\x85", "\xe2\x85\x85"}};
  for (size_t n = 1; n <= 40; ++n) {
    for (const Special& sp : specials) {
      for (size_t k = 0; k + sp.octets.size() <= n; ++k) {
        std::string text(n, 'a');
        text.replace(k, sp.octets.size(), sp.octets);
        std::string input = std::string{static_cast<char>(0xcd), static_cast<char>(n)} + text;
        char header[5];
        std::snprintf(header, sizeof header, "cd%02zx", n);
        std::string value;
        if (sp.written.empty()) {
          std::string octets;
          for (char c : text) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned int>(c & 0xff));
            octets += two;
          }
          value = "\"hex\":\"" + octets + "\"";
        } else {
          value = "\"text\":\"" + std::string(k, 'a') + std::string(sp.written) +
                  std::string(n - k - sp.octets.size(), 'a') + "\"";
        }
        std::string want = records({START,
                                    fixed_head(0, 0, header, 13, "User ID Packet", static_cast<int>(n)) +
                                        R"("fields":{"user_id":{"offset":2,"length":)" + std::to_string(n) + "," +
                                        value + R"(}},"length":)" + std::to_string(n + 2) + "}",
                                    end_record(1)});
        EXPECT_EQ(run({"--json"}, input), (Result{want, "", 0}))
            << "length " << n << ", at " << k << ": " << testing::PrintToString(sp.octets);
      }
    }
  }
}

// The packet's record is already finished when the read fails, so the error stands in the end
// record alone. After a cut inside a packet both records carry it.
TEST(JsonStreams, ReadErrorAfterAPacket) {
  EXPECT_EQ(run_streams({"--json"}, failing_input(USER_ID)),
            (Result{records({START, USER_ID_RECORD, end_record(1, 1, "read error: Input/output error.")}),
                    "vorpex: read error: Input/output error.\n", 1}));
}

// Nothing can be written: the diagnostic and status 1, as for the text.
TEST(JsonStreams, WriteError) {
  // /dev/full is a Linux device that answers writes with "no space left", so no full disk is
  // needed. The expected output is empty because the records go to that device.
  EXPECT_EQ(run_streams({"--json"}, file_with(USER_ID), std::fopen("/dev/full", "w")),
            (Result{"", "vorpex: write error: No space left on device.\n", 1}));
}

// In a build with compression, a compressed packet nested one too deep is
// named and skipped with a warning in its own record.
TEST(JsonCompressed, NestedTooDeeply) {
  if (!compression_built) GTEST_SKIP() << "built without compression";
  std::string stream = USER_ID;
  for (int i = 0; i <= MAX_COMPRESSION_NESTING; ++i) {
    // A stored block: its length and the length's complement, little-endian.
    size_t n = stream.size();
    std::string block = hex("01") + static_cast<char>(n & 0xff) + static_cast<char>(n >> 8) +
                        static_cast<char>(~n & 0xff) + static_cast<char>(~n >> 8 & 0xff);
    stream = packet(8, hex("01") + block + stream);
  }
  Result r = run({"--json"}, stream);
  EXPECT_EQ(r.err, "vorpex: compressed data nested too deeply.\n");
  EXPECT_EQ(r.status, 0);
  // The start record, one record per compressed packet, the end record.
  std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  EXPECT_EQ(last, end_record(MAX_COMPRESSION_NESTING + 1) + "\n");
  std::string deepest = r.out.substr(0, r.out.size() - last.size());
  deepest = deepest.substr(deepest.rfind('\n', deepest.size() - 2) + 1);
  EXPECT_NE(deepest.find(R"("depth":)" + std::to_string(MAX_COMPRESSION_NESTING) + ","), std::string::npos);
  EXPECT_TRUE(deepest.ends_with(R"(,"warnings":["compressed data nested too deeply."]})"
                                "\n"))
      << deepest;
}

}  // namespace
