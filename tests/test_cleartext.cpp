// The framing of clear-signed messages (RFC 9580, section 7) in the modern
// and JSON listings: the armor headers, the lines and octets of the signed
// text, its dash-escaped lines, and the warnings of malformed framings. The
// classic listing passes over all of it, as it always has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "radix64.h"
#include "streams.h"

namespace {

const std::string BEGIN = "-----BEGIN PGP SIGNED MESSAGE-----\n";
// The signature's block: a user ID packet "A" stands in for the signature.
const std::string SIGNATURE =
    "-----BEGIN PGP SIGNATURE-----\n\nzQFB\n" + checksum_line(hex("cd 01 41")) + "-----END PGP SIGNATURE-----\n";
const std::string PACKET_OUT = "New: User ID Packet(tag 13)(1 bytes)\n\tUser ID - A\n";
const std::string FRAMING = "Cleartext Signed Message\n";

const std::string M = "--modern";

std::string warned(std::string_view msg) { return "vorpex: " + std::string(msg) + "\n"; }

// The counts' lines: lines and octets of the signed text, the octets
// hashed, the dash-escaped lines.
std::string counts(int lines, int octets, int hashed, int escaped = 0, int first = 0) {
  std::string s = "\tSigned text - " + std::to_string(lines) + " lines, " + std::to_string(octets) +
                  " bytes\n\tHashed text - " + std::to_string(hashed) + " bytes\n\tDash-escaped lines - " +
                  std::to_string(escaped);
  if (escaped > 0) s += ", the first line " + std::to_string(first);
  return s + "\n";
}

const Case TEXT_CASES[] = {
    // As gpg --clearsign writes it: lines that start with "-" or "From "
    // dash-escaped, trailing blanks kept in the text and dropped from what
    // is hashed, the last line end before the signature not counted.
    // Text: 11 + 10 + 14 + 20 + 0 + 9 octets and 5 line ends = 69; hashed:
    // 3 blanks less, each line end CR LF, 61 + 10 = 71.
    {"dash-escaped lines, From, trailing blanks",
     {M},
     BEGIN + "Hash: SHA256\n\nHello world\n- -dash line\n- From the start\n  trailing blanks   \n\nlast line\n" +
         SIGNATURE,
     FRAMING + "\tHash - SHA256\n" + counts(6, 69, 71, 2, 2) + PACKET_OUT,
     "",
     0},
    // The count of octets takes the line ends as they are; the hashed
    // count is the same for LF and CR LF.
    {"CR LF line ends",
     {M},
     "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA512\r\n\r\nab \r\n- -c\r\n-----BEGIN PGP "
     "SIGNATURE-----\r\n\r\nzQFB\r\n" +
         checksum_line(hex("cd 01 41")) + "-----END PGP SIGNATURE-----\r\n",
     FRAMING + "\tHash - SHA512\n" + counts(2, 7, 6, 1, 2) + PACKET_OUT,
     "",
     0},
    {"several Hash headers and a comma list",
     {M},
     BEGIN + "Hash: SHA256, SHA512\nHash: SHA1\n\nx\n" + SIGNATURE,
     FRAMING + "\tHash - SHA256, SHA512\n\tHash - SHA1\n" + counts(1, 1, 1) + PACKET_OUT,
     "",
     0},
    // RFC 9580 lets v6 signatures go without a Hash header.
    {"no header, a blank line of blanks",
     {M},
     BEGIN + " \t\nx\n" + SIGNATURE,
     FRAMING + counts(1, 1, 1) + PACKET_OUT,
     "",
     0},
    // The signed text of an empty document: one empty line, whose line end
    // is the one before the signature.
    {"an empty text",
     {M},
     BEGIN + "Hash: SHA256\n\n\n" + SIGNATURE,
     FRAMING + "\tHash - SHA256\n" + counts(1, 0, 0) + PACKET_OUT,
     "",
     0},
    {"no line between the blank line and the signature",
     {M},
     BEGIN + "Hash: SHA256\n\n" + SIGNATURE,
     FRAMING + "\tHash - SHA256\n" + counts(0, 0, 0) + PACKET_OUT,
     "",
     0},
    // Lines that only look like the armor: a dash-escaped opening line, the
    // opening line of a further signed message, "-----BEGIN PGP" in lower
    // case or indented.
    {"lines like an opening line",
     {M},
     BEGIN + "Hash: SHA256\n\n- -----BEGIN PGP SIGNATURE-----\n-----begin pgp x\n -----BEGIN PGP x\n" + SIGNATURE,
     FRAMING + "\tHash - SHA256\n" + counts(3, 64, 66, 1, 1) + PACKET_OUT,
     warned("line of a clear-signed message starts with a dash but is not dash-escaped."),
     0},
    {"a header other than Hash",
     {M},
     BEGIN + "Hash: SHA256\nComment: made by hand\n\nx\n" + SIGNATURE,
     FRAMING + "\tHash - SHA256\n\tComment - made by hand\n" + counts(1, 1, 1) + PACKET_OUT,
     warned("unknown armor header in a clear-signed message."),
     0},
    // The line where the blank line was due is the first of the text.
    {"no blank line after the headers",
     {M},
     BEGIN + "Hash: SHA256\nHello world\n- -x\n" + SIGNATURE,
     FRAMING + "\tHash - SHA256\n" + counts(2, 14, 15, 1, 2) + PACKET_OUT,
     warned("no blank line after the armor headers of a clear-signed message."),
     0},
    {"no header and no blank line",
     {M},
     BEGIN + SIGNATURE,
     FRAMING + counts(0, 0, 0) + PACKET_OUT,
     warned("no blank line after the armor headers of a clear-signed message."),
     0},
    // Every unescaped dash line is counted; the warning comes once.
    {"lines that start with a dash unescaped",
     {M},
     BEGIN + "\n-a\n--b\n" + SIGNATURE,
     FRAMING + counts(2, 6, 7) + PACKET_OUT,
     warned("line of a clear-signed message starts with a dash but is not dash-escaped."),
     0},
    {"ended by an armor that is not a signature",
     {M},
     BEGIN + "\nx\n-----BEGIN PGP MESSAGE-----\n\nzQFB\n-----END PGP MESSAGE-----\n",
     FRAMING + counts(1, 1, 1) + PACKET_OUT,
     warned("clear-signed message followed by an armor that is not a signature."),
     0},
    // The framing is listed before the fatal end, the signature missing.
    {"no signature",
     {M},
     BEGIN + "Hash: SHA256\n\nline one\nline two",
     FRAMING + "\tHash - SHA256\n" + counts(2, 17, 18),
     warned("clear-signed message without its signature.") + warned("can't find PGP armor boundary."),
     1},
    {"the input ends in the headers",
     {M},
     BEGIN + "Hash: SHA256",
     FRAMING + "\tHash - SHA256\n" + counts(0, 0, 0),
     warned("clear-signed message without its signature.") + warned("can't find PGP armor boundary."),
     1},
    {"a value longer than is kept",
     {M},
     BEGIN + "Hash: " + std::string(300, 'S') + "\n\nx\n" + SIGNATURE,
     FRAMING + "\tHash - " + std::string(256, 'S') + "...\n" + counts(1, 1, 1) + PACKET_OUT,
     warned("armor header of a clear-signed message cut after 256 octets."),
     0},
    // Text before the message is passed over; a clear-signed message in a
    // further block has its framing before its packets.
    {"after a key block",
     {M},
     "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nzQFC\n-----END PGP PUBLIC KEY BLOCK-----\nmail text\n" + BEGIN +
         "Hash: SHA1\n\n- -\n" + SIGNATURE,
     "New: User ID Packet(tag 13)(1 bytes)\n\tUser ID - B\n" + FRAMING + "\tHash - SHA1\n" + counts(1, 1, 1, 1, 1) +
         PACKET_OUT,
     "",
     0},
    // The classic listing passes over the framing, whatever it holds.
    {"classic: nothing of the framing",
     {},
     BEGIN + "Hash: SHA256\nComment: x\n\n-a\n- -b\n" + SIGNATURE,
     PACKET_OUT,
     "",
     0},
};

class Cleartext : public testing::TestWithParam<Case> {};

TEST_P(Cleartext, ListsTheFraming) {
  const Case& c = GetParam();
  EXPECT_EQ(run(c.args, c.input), expected(c));
}

// The framing is read as a stream, so a pipe, which delivers it in pieces,
// lists it as a file does.
TEST_P(Cleartext, FromAPipeAsFromAFile) {
  const Case& c = GetParam();
  EXPECT_EQ(run_pipe(c.args, c.input), expected(c));
}

INSTANTIATE_TEST_SUITE_P(Framings, Cleartext, testing::ValuesIn(TEXT_CASES), CaseName());

// Lines of any length, across the blocks the text is read in (64 KiB): a
// dash-escape and trailing blanks at the block edges, a line of 200,000
// octets, lines of one octet. Counted, never kept.
TEST(CleartextLongLines, CountedAcrossTheReadBlocks) {
  const size_t block = size_t{1} << 16;
  std::string text;
  long long lines = 0, octets = 0, hashed = 0, escaped = 0;
  auto add = [&](const std::string& escaped_line, const std::string& line, size_t blanks) {
    text += escaped_line + "\n";
    ++lines;
    octets += static_cast<long long>(line.size()) + 1;
    hashed += static_cast<long long>(line.size() - blanks) + 2;
    if (escaped_line.size() != line.size()) ++escaped;
  };
  add(std::string(200000, 'a'), std::string(200000, 'a'), 0);
  for (int i = 0; i < 3000; ++i) add("b", "b", 0);
  // Where the next block begins, put the "- " of an escaped line across it,
  // then trailing blanks across the next edge.
  // The blocks are read from the line after the opening one.
  size_t here = 1 + text.size();
  size_t pad = (block - here % block) + block - 1;
  add(std::string(pad - 1, 'c'), std::string(pad - 1, 'c'), 0);
  add("- -d", "-d", 0);
  here = 1 + text.size();
  size_t before_edge = block - here % block;
  add("e" + std::string(before_edge + 10, ' '), "e" + std::string(before_edge + 10, ' '), before_edge + 10);
  add("- f", "f", 0);
  std::string input = BEGIN + "\n" + text + SIGNATURE;
  std::string want = FRAMING + "\tSigned text - " + std::to_string(lines) + " lines, " + std::to_string(octets - 1) +
                     " bytes\n\tHashed text - " + std::to_string(hashed - 2) + " bytes\n\tDash-escaped lines - " +
                     std::to_string(escaped) + ", the first line " + std::to_string(3003) + "\n" + PACKET_OUT;
  EXPECT_EQ(run({M}, input), (Result{want, "", 0}));
  EXPECT_EQ(run_pipe({M}, input), (Result{want, "", 0}));
}

// gpg's clear-signed messages, from a pipe as from a file: the one of the
// modern manifest (dash-escaped lines, "From ", trailing blanks) and a
// one-line one.
TEST(CleartextGpg, FromAPipeAsFromAFile) {
  const std::string input = read_test_file("data/gpg/clearsigned.asc");
  const Result want{read_test_file("expected/modern/signatures/gpg-clearsigned.txt"), "", 0};
  EXPECT_EQ(run({M, "-u"}, input), want);
  EXPECT_EQ(run_pipe({M, "-u"}, input), want);
  const std::string one_line = read_test_file("data/armor/clear.asc");
  Result piped = run_pipe({M}, one_line);
  EXPECT_EQ(piped, run({M}, one_line));
  EXPECT_EQ(piped.out.substr(0, piped.out.find("Old: ")), FRAMING + "\tHash - SHA512\n" + counts(1, 14, 14));
}

// The JSON record: before the signature's packets, the headers, the
// algorithms of the Hash headers, the counts, and the warnings that came
// while the framing was read.
TEST(CleartextJson, TheRecordBeforeThePackets) {
  const std::string start =
      R"({"record":"start","schema":"vorpex-listing","schema_version":2,"features":[],"file":null,"input":"armored",)"
      R"("armor_label":"PGP SIGNATURE"})";
  const std::string packet =
      R"({"record":"packet","index":0,"offset":0,"depth":0,"header":{"offset":0,"format":"new","octets":"cd01",)"
      R"("length":2,"length_form":"fixed","length_octets":1},"tag":13,"tag_name":"User ID Packet","body_length":1,)"
      R"("fields":{"user_id":{"offset":2,"length":1,"text":"A"}},"length":3})";
  const std::string end = R"({"record":"end","packets":1,"status":0,"error":null})";
  EXPECT_EQ(run({"--json"}, BEGIN + "Hash: SHA256 , SHA512\nHash: SHA1\nComment: c\n\n- -x\nFrom\n" + SIGNATURE),
            (Result{start + "\n" +
                        R"({"record":"cleartext","block":1,"headers":[{"name":"Hash","value":"SHA256 , SHA512"},)"
                        R"({"name":"Hash","value":"SHA1"},{"name":"Comment","value":"c"}],)"
                        R"("hashes":["SHA256","SHA512","SHA1"],"lines":2,"octets":7,"hashed_octets":8,)"
                        R"("dash_escaped_lines":1,"first_dash_escaped_line":1,"signature":true,)"
                        R"("warnings":["unknown armor header in a clear-signed message."]})" +
                        "\n" + packet + "\n" + R"({"record":"armor","block":1,"armor_label":"PGP SIGNATURE"})" + "\n" +
                        end + "\n",
                    warned("unknown armor header in a clear-signed message."), 0}));
  // No signature: the record, then the end record with the fatal error.
  EXPECT_EQ(
      run({"--json"}, BEGIN + "\nx"),
      (Result{R"({"record":"start","schema":"vorpex-listing","schema_version":2,"features":[],"file":null,)"
              R"("input":"armored","armor_label":null})"
              "\n"
              R"({"record":"cleartext","block":1,"headers":[],"hashes":[],"lines":1,"octets":1,)"
              R"("hashed_octets":1,"dash_escaped_lines":0,"first_dash_escaped_line":null,"signature":false,)"
              R"("warnings":["clear-signed message without its signature."]})"
              "\n"
              R"({"record":"end","packets":0,"status":1,"error":"can't find PGP armor boundary."})"
              "\n",
              warned("clear-signed message without its signature.") + warned("can't find PGP armor boundary."), 1}));
}

}  // namespace
