// The JSON Lines listing ("--json"): the exact records of small inputs,
// texts and their escapes, the octets that -i -l -m -p add, and the records
// of inputs that end in the middle of something, fail or hold no packet.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "harness.h"
#include "packets.h"
#include "radix64.h"
#include "streams.h"
#include "vorpex.h"

namespace {

const std::string START =
    R"({"record":"start","schema":"vorpex-listing","schema_version":1,"file":null,"input":"binary"})";

std::string end_record(int packets, int status = 0, std::string_view error = {}) {
  std::string e = error.empty() ? "null" : "\"" + std::string(error) + "\"";
  return R"({"record":"end","packets":)" + std::to_string(packets) + R"(,"status":)" + std::to_string(status) +
         R"(,"error":)" + e + "}";
}

// The records of a run, one a line.
std::string records(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) s.append(l).append("\n");
  return s;
}

// A packet record up to its fields, for a new-format header of a fixed
// length: `octets` is the header in hex.
std::string fixed_head(int index, int offset, std::string_view octets, int tag, std::string_view tag_name, int body) {
  size_t n = octets.size() / 2;
  return R"({"record":"packet","index":)" + std::to_string(index) + R"(,"offset":)" + std::to_string(offset) +
         R"(,"depth":0,"header":{"format":"new","octets":")" + std::string(octets) + R"(","length":)" +
         std::to_string(n) + R"(,"length_form":"fixed","length_octets":)" + std::to_string(n - 1) + R"(},"tag":)" +
         std::to_string(tag) + R"(,"tag_name":")" + std::string(tag_name) + R"(","body_length":)" +
         std::to_string(body) + ",";
}

const std::string EOF_MSG = "unexpected end of file.";
const std::string EOF_ERR = "vorpex: unexpected end of file.\n";

// ---- inputs used in more than one case ----

const std::string USER_ID = hex("cd 03 41 42 43");
const std::string USER_ID_RECORD =
    fixed_head(0, 0, "cd03", 13, "User ID Packet", 3) + R"("fields":[{"key":"user_id","length":3,"text":"ABC"}]})";

// Public-key encrypted session key: version 3, key ID, RSA, a 16-bit
// integer.
const std::string PKESK = hex("c1 0e  03  01 23 45 67 89 ab cd ef  01  00 10 ab cd");
std::string pkesk_record(std::string_view integer) {
  return fixed_head(0, 0, "c10e", 1, "Public-Key Encrypted Session Key Packet", 14) +
         R"("fields":[{"key":"version","value":3,"name":"new"},{"key":"key_id","value":"0123456789abcdef"},)"
         R"({"key":"public_key_algorithm","value":1,"name":"RSA Encrypt or Sign"},)" +
         std::string(integer) +
         R"(,{"key":"note","text":"-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02"}]})";
}

// Literal data: binary, the file name "a.txt", modified at 1600000000, the
// two octets "hi".
const std::string LITERAL = hex("cb 0d  62  05 61 2e 74 78 74  5f 5e 10 00  68 69");
std::string literal_record(std::string_view literal) {
  return fixed_head(0, 0, "cb0d", 11, "Literal Data Packet", 13) +
         R"("fields":[{"key":"format","value":98,"name":"binary"},{"key":"filename","length":5,"text":"a.txt"},)"
         R"({"key":"modification_time","value":1600000000,"time":"2020-09-13T12:26:40Z"},)" +
         std::string(literal) + "]}";
}

// A version 4 subkey binding signature whose hashed area holds an embedded
// primary key binding signature (12 octets, both areas empty).
const std::string EMBEDDED = hex(R"(
  c2 1a  04 18 01 08             # version 4, subkey binding, RSA, SHA256
  00 0e  0d 20                   # hashed area: a 13-octet embedded signature
         04 19 01 08 0000 0000 abcd 0000
  00 00  ab cd  00 00            # no unhashed area, hash prefix, RSA integer
)");
const std::string SIG_TAIL =
    R"({"key":"hash_left","length":2,"hex":"abcd"},{"key":"rsa_signature","bits":0,"length":0},)"
    R"({"key":"note","text":"-> PKCS-1"})";
const std::string EMBEDDED_HEAD =
    fixed_head(0, 0, "c21a", 2, "Signature Packet", 26) +
    R"("fields":[{"key":"version","value":4,"name":"new"},)"
    R"({"key":"signature_type","value":24,"name":"Subkey Binding Signature"},)"
    R"({"key":"public_key_algorithm","value":1,"name":"RSA Encrypt or Sign"},)"
    R"({"key":"hash_algorithm","value":8,"name":"SHA256"},)"
    R"({"key":"hashed_subpackets","subpackets":[{"area":"hashed","offset":8,"length":12,"type":32,)"
    R"("name":"embedded signature","critical":false,"fields":[{"key":"packet","packet":{"tag":2,)"
    R"("tag_name":"Signature Packet","body_length":12,"fields":[{"key":"version","value":4,"name":"new"},)"
    R"({"key":"signature_type","value":25,"name":"Primary Key Binding Signature"},)"
    R"({"key":"public_key_algorithm","value":1,"name":"RSA Encrypt or Sign"})";

class Json : public CaseTest {};

TEST_P(Json, ListsExactly) { expect_exact(); }

const Case RECORD_CASES[] = {
    {"user ID", {"--json"}, USER_ID, records({START, USER_ID_RECORD, end_record(1)}), "", 0},
    {"offsets and indexes of two packets",
     {"--json"},
     USER_ID + hex("cd 00"),
     records(
         {START, USER_ID_RECORD,
          fixed_head(1, 5, "cd00", 13, "User ID Packet", 0) + R"("fields":[{"key":"user_id","length":0,"text":""}]})",
          end_record(2)}),
     "",
     0},
    {"unknown key version: named unknown, the body skipped, the listing goes on",
     {"--json"},
     hex("c6 03 07 aa bb cd 01 41"),
     records(
         {START,
          fixed_head(0, 0, "c603", 6, "Public Key Packet", 3) +
              R"("fields":[{"key":"version","value":7,"name":"unknown"}]})",
          fixed_head(1, 5, "cd01", 13, "User ID Packet", 1) + R"("fields":[{"key":"user_id","length":1,"text":"A"}]})",
          end_record(2)}),
     "",
     0},
    {"public-key session key, integer sized",
     {"--json"},
     PKESK,
     records({START, pkesk_record(R"({"key":"rsa_encrypted_key","bits":16,"length":2})"), end_record(1)}),
     "",
     0},
    {"public-key session key, integer shown by -i",
     {"--json", "-i"},
     PKESK,
     records({START, pkesk_record(R"({"key":"rsa_encrypted_key","bits":16,"length":2,"hex":"abcd"})"), end_record(1)}),
     "",
     0},
    {"literal data sized",
     {"--json"},
     LITERAL,
     records({START, literal_record(R"({"key":"literal","length":2})"), end_record(1)}),
     "",
     0},
    {"literal data shown by -l",
     {"--json", "-l"},
     LITERAL,
     records({START, literal_record(R"({"key":"literal","length":2,"hex":"6869"})"), end_record(1)}),
     "",
     0},
    // The time is UTC whatever -u says, and -g changes no octet's form.
    {"-g and -u change nothing",
     {"--json", "-g", "-u", "-l"},
     LITERAL,
     records({START, literal_record(R"({"key":"literal","length":2,"hex":"6869"})"), end_record(1)}),
     "",
     0},
    {"marker shown by -m",
     {"--json", "-m"},
     hex("ca 03 50 47 50"),
     records({START,
              fixed_head(0, 0, "ca03", 10, "Marker Packet", 3) +
                  R"("fields":[{"key":"string","length":3,"hex":"504750"}]})",
              end_record(1)}),
     "",
     0},
    {"private packet shown by -p",
     {"--json", "-p"},
     hex("fc 02 01 02"),
     records({START,
              fixed_head(0, 0, "fc02", 60, "Private", 2) + R"("fields":[{"key":"private","length":2,"hex":"0102"}]})",
              end_record(1)}),
     "",
     0},
    {"public key: a time, integers sized",
     {"--json"},
     hex("c6 0c  04  5f 5e 10 00  01  00 08 ff  00 02 03"),
     records({START,
              fixed_head(0, 0, "c60c", 6, "Public Key Packet", 12) +
                  R"("fields":[{"key":"version","value":4,"name":"new"},)"
                  R"({"key":"creation_time","value":1600000000,"time":"2020-09-13T12:26:40Z"},)"
                  R"({"key":"public_key_algorithm","value":1,"name":"RSA Encrypt or Sign"},)"
                  R"({"key":"rsa_n","bits":8,"length":1},{"key":"rsa_e","bits":2,"length":1}]})",
              end_record(1)}),
     "",
     0},
    // The string-to-key specifier nests its fields; the count has its coded
    // octet beside its value.
    {"symmetric-key session key",
     {"--json"},
     hex("c3 0d  04 09  03 08 01 02 03 04 05 06 07 08 60"),
     records({START,
              fixed_head(0, 0, "c30d", 3, "Symmetric-Key Encrypted Session Key Packet", 13) +
                  R"("fields":[{"key":"version","value":4,"name":"new"},)"
                  R"({"key":"symmetric_algorithm","value":9,"name":"AES with 256-bit key"},)"
                  R"({"key":"s2k","value":3,"name":"Iterated and salted string-to-key","fields":[)"
                  R"({"key":"hash_algorithm","value":8,"name":"SHA256"},)"
                  R"({"key":"salt","length":8,"hex":"0102030405060708"},{"key":"count","value":65536,"coded":96}]}]})",
              end_record(1)}),
     "",
     0},
    {"one-pass signature",
     {"--json"},
     hex("c4 0d  03 00 08 01  01 23 45 67 89 ab cd ef  01"),
     records({START,
              fixed_head(0, 0, "c40d", 4, "One-Pass Signature Packet", 13) +
                  R"("fields":[{"key":"version","value":3,"name":"new"},)"
                  R"({"key":"signature_type","value":0,"name":"Signature of a binary document"},)"
                  R"({"key":"hash_algorithm","value":8,"name":"SHA256"},)"
                  R"({"key":"public_key_algorithm","value":1,"name":"RSA Encrypt or Sign"},)"
                  R"({"key":"key_id","value":"0123456789abcdef"},)"
                  R"({"key":"next_packet","value":1,"name":"other than one pass signature"}]})",
              end_record(1)}),
     "",
     0},
    // Subpackets: area, offset of the length octet, length less the type
    // octet, type, name (null where none), the critical bit.
    {"signature subpackets",
     {"--json"},
     hex(R"(
       c2 20  04 00 01 08
       00 0a  05 02 5f 5e 10 00            # creation time
              03 e5 aa bb                  # type 101, critical
       00 0a  09 10 01 23 45 67 89 ab cd ef # issuer
       ab cd  00 00
     )"),
     records(
         {START,
          fixed_head(0, 0, "c220", 2, "Signature Packet", 32) +
              R"("fields":[{"key":"version","value":4,"name":"new"},)"
              R"({"key":"signature_type","value":0,"name":"Signature of a binary document"},)"
              R"({"key":"public_key_algorithm","value":1,"name":"RSA Encrypt or Sign"},)"
              R"({"key":"hash_algorithm","value":8,"name":"SHA256"},)"
              R"({"key":"hashed_subpackets","subpackets":[)"
              R"({"area":"hashed","offset":8,"length":4,"type":2,"name":"signature creation time",)"
              R"("critical":false,"fields":[{"key":"creation_time","value":1600000000,)"
              R"("time":"2020-09-13T12:26:40Z"}]},)"
              R"({"area":"hashed","offset":14,"length":2,"type":101,"name":null,"critical":true,"fields":[]}]},)"
              R"({"key":"unhashed_subpackets","subpackets":[{"area":"unhashed","offset":20,"length":8,"type":16,)"
              R"("name":"issuer key ID","critical":false,"fields":[{"key":"key_id","value":"0123456789abcdef"}]}]},)" +
              SIG_TAIL + "]}",
          end_record(1)}),
     "",
     0},
    {"notation with a second flag octet",
     {"--json"},
     hex(R"(
       c2 19  04 00 01 08
       00 0d  0c 14  80 01 00 00  00 01 00 02  6e  6f 6b
       00 00  ab cd  00 00
     )"),
     records({START,
              fixed_head(0, 0, "c219", 2, "Signature Packet", 25) +
                  R"("fields":[{"key":"version","value":4,"name":"new"},)"
                  R"({"key":"signature_type","value":0,"name":"Signature of a binary document"},)"
                  R"({"key":"public_key_algorithm","value":1,"name":"RSA Encrypt or Sign"},)"
                  R"({"key":"hash_algorithm","value":8,"name":"SHA256"},)"
                  R"({"key":"hashed_subpackets","subpackets":[{"area":"hashed","offset":8,"length":11,"type":20,)"
                  R"("name":"notation data","critical":false,"fields":[)"
                  R"({"key":"flags","value":128,"name":"Human-readable","flag2":1},)"
                  R"({"key":"name","length":1,"text":"n"},{"key":"value","length":2,"text":"ok"}]}]},)"
                  R"({"key":"unhashed_subpackets","subpackets":[]},)" +
                  SIG_TAIL + "]}",
              end_record(1)}),
     "",
     0},
    {"embedded signature as a nested packet",
     {"--json"},
     EMBEDDED,
     records({START,
              EMBEDDED_HEAD +
                  R"(,{"key":"hash_algorithm","value":8,"name":"SHA256"},{"key":"hashed_subpackets","subpackets":[]},)"
                  R"({"key":"unhashed_subpackets","subpackets":[]},)" +
                  SIG_TAIL + R"(]}}]}]},{"key":"unhashed_subpackets","subpackets":[]},)" + SIG_TAIL + "]}",
              end_record(1)}),
     "",
     0},
    // Old format, indeterminate length: no length to give.
    {"body to the end of the input",
     {"--json"},
     hex("83 aa bb"),
     records({START,
              R"({"record":"packet","index":0,"offset":0,"depth":0,"header":{"format":"old","octets":"83","length":1,)"
              R"("length_form":"to_end","length_octets":0},"tag":0,"tag_name":"Reserved","body_length":null,)"
              R"("fields":[]})",
              end_record(1)}),
     "",
     0},
    {"partial body: every chunk",
     {"--json", "-p"},
     hex("fc e1 aa bb  01 cc"),
     records(
         {START,
          R"({"record":"packet","index":0,"offset":0,"depth":0,"header":{"format":"new","octets":"fce1","length":2,)"
          R"("length_form":"partial","length_octets":1},"tag":60,"tag_name":"Private","body_length":2,)"
          R"("fields":[{"key":"private","length":2,"hex":"aabb"}],)"
          R"("chunks":[{"length":2,"last":false},{"length":1,"last":true}]})",
          end_record(1)}),
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(Records, Json, testing::ValuesIn(RECORD_CASES), CaseName());

// Texts are JSON strings with every control character escaped; octets that
// are not UTF-8 (RFC 3629: no overlong forms, no surrogates) are hex.
const Case TEXT_CASES[] = {
    {"controls, quote and backslash escaped",
     {"--json"},
     hex("cd 08 41 0a 22 5c 00 7f 1f 09"),
     records({START,
              fixed_head(0, 0, "cd08", 13, "User ID Packet", 8) +
                  R"("fields":[{"key":"user_id","length":8,"text":"A\n\"\\\u0000\u007f\u001f\t"}]})",
              end_record(1)}),
     "",
     0},
    {"four-octet UTF-8 as it is",
     {"--json"},
     hex("cd 05 41 f0 9f 98 80"),
     records({START,
              fixed_head(0, 0, "cd05", 13, "User ID Packet", 5) +
                  "\"fields\":[{\"key\":\"user_id\",\"length\":5,\"text\":\"A\xf0\x9f\x98\x80\"}]}",
              end_record(1)}),
     "",
     0},
    {"Latin-1 as hex",
     {"--json"},
     hex("cd 03 63 61 e9"),
     records({START,
              fixed_head(0, 0, "cd03", 13, "User ID Packet", 3) +
                  R"("fields":[{"key":"user_id","length":3,"hex":"6361e9"}]})",
              end_record(1)}),
     "",
     0},
    {"overlong NUL as hex",
     {"--json"},
     hex("cd 02 c0 80"),
     records({START,
              fixed_head(0, 0, "cd02", 13, "User ID Packet", 2) +
                  R"("fields":[{"key":"user_id","length":2,"hex":"c080"}]})",
              end_record(1)}),
     "",
     0},
    {"surrogate as hex",
     {"--json"},
     hex("cd 03 ed a0 80"),
     records({START,
              fixed_head(0, 0, "cd03", 13, "User ID Packet", 3) +
                  R"("fields":[{"key":"user_id","length":3,"hex":"eda080"}]})",
              end_record(1)}),
     "",
     0},
    {"sequence cut at the end as hex",
     {"--json"},
     hex("cd 02 41 c3"),
     records({START,
              fixed_head(0, 0, "cd02", 13, "User ID Packet", 2) +
                  R"("fields":[{"key":"user_id","length":2,"hex":"41c3"}]})",
              end_record(1)}),
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(Texts, Json, testing::ValuesIn(TEXT_CASES), CaseName());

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
        std::string want =
            records({START,
                     fixed_head(0, 0, header, 13, "User ID Packet", static_cast<int>(n)) +
                         R"("fields":[{"key":"user_id","length":)" + std::to_string(n) + "," + value + "}]}",
                     end_record(1)});
        EXPECT_EQ(run({"--json"}, input), (Result{want, "", 0}))
            << "length " << n << ", at " << k << ": " << testing::PrintToString(sp.octets);
      }
    }
  }
}

// A fatal diagnostic: the packet being decoded has the fields read so far
// and the error, then comes the end record; status 1 as for the text, and
// the same diagnostic on standard error.
const Case FATAL_CASES[] = {
    {"header cut after its first octet",
     {"--json"},
     hex("c2"),
     records({START,
              R"({"record":"packet","index":0,"offset":0,"depth":0,"header":{"format":"new","octets":"c2","length":1},)"
              R"("tag":2,"tag_name":"Signature Packet","fields":[],"error":"unexpected end of file."})",
              end_record(1, 1, EOF_MSG)}),
     EOF_ERR,
     1},
    {"five-octet length cut",
     {"--json"},
     USER_ID + hex("c2 ff 00 00"),
     records({START, USER_ID_RECORD,
              R"({"record":"packet","index":1,"offset":5,"depth":0,"header":{"format":"new","octets":"c2ff0000",)"
              R"("length":4},"tag":2,"tag_name":"Signature Packet","fields":[],"error":"unexpected end of file."})",
              end_record(2, 1, EOF_MSG)}),
     EOF_ERR,
     1},
    {"body cut in a hex value",
     {"--json"},
     hex("cc 04 00 01"),
     records({START,
              fixed_head(0, 0, "cc04", 12, "Trust Packet", 4) +
                  R"("fields":[{"key":"trust","length":4,"hex":"0001"}],"error":"unexpected end of file."})",
              end_record(1, 1, EOF_MSG)}),
     EOF_ERR,
     1},
    {"body cut in a text",
     {"--json"},
     hex("cd 03 41"),
     records({START,
              fixed_head(0, 0, "cd03", 13, "User ID Packet", 3) +
                  R"("fields":[{"key":"user_id","length":3}],"error":"unexpected end of file."})",
              end_record(1, 1, EOF_MSG)}),
     EOF_ERR,
     1},
    {"cut inside an embedded signature",
     {"--json"},
     EMBEDDED.substr(0, 13),
     records({START, EMBEDDED_HEAD + R"(]}}]}]}],"error":"unexpected end of file."})", end_record(1, 1, EOF_MSG)}),
     EOF_ERR,
     1},
    {"cut before a further chunk",
     {"--json"},
     hex("fc e1 aa bb"),
     records(
         {START,
          R"({"record":"packet","index":0,"offset":0,"depth":0,"header":{"format":"new","octets":"fce1","length":2,)"
          R"("length_form":"partial","length_octets":1},"tag":60,"tag_name":"Private","body_length":2,)"
          R"("fields":[{"key":"private","length":2}],"error":"unexpected end of file."})",
          end_record(1, 1, EOF_MSG)}),
     EOF_ERR,
     1},
    {"empty input", {"--json"}, "", records({START, end_record(0, 1, EOF_MSG)}), EOF_ERR, 1},
    {"binary input refused by -a",
     {"--json", "-a"},
     USER_ID,
     records({R"({"record":"start","schema":"vorpex-listing","schema_version":1,"file":null,"input":null})",
              end_record(0, 1, "binary input is not allowed.")}),
     "vorpex: binary input is not allowed.\n",
     1},
    {"no file",
     {"--json", "/nonexistent/x.gpg"},
     "",
     records({R"({"record":"start","schema":"vorpex-listing","schema_version":1,"file":"/nonexistent/x.gpg",)"
              R"("input":null})",
              end_record(0, 1, "can't open /nonexistent/x.gpg: No such file or directory.")}),
     "vorpex: can't open /nonexistent/x.gpg: No such file or directory.\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Fatal, Json, testing::ValuesIn(FATAL_CASES), CaseName());

// Armored input: the start record has the label; a warning goes into the
// record being written when it comes; armor errors before any packet leave
// a start and an end record.
const std::string ARMORED_START =
    R"({"record":"start","schema":"vorpex-listing","schema_version":1,"file":null,"input":"armored","armor_label":"PGP MESSAGE"})";

const Case ARMOR_CASES[] = {
    {"armored", {"--json"}, armor(USER_ID), records({ARMORED_START, USER_ID_RECORD, end_record(1)}), "", 0},
    {"illegal character after the packet",
     {"--json"},
     ARMOR_BEGIN + "\n" + radix64(USER_ID, false) + "!\n" + ARMOR_END,
     records({ARMORED_START,
              fixed_head(0, 0, "cd03", 13, "User ID Packet", 3) +
                  R"("fields":[{"key":"user_id","length":3,"text":"ABC"}],"warnings":["illegal radix64 character."]})",
              end_record(1)}),
     "vorpex: illegal radix64 character.\n",
     0},
    {"no armor",
     {"--json"},
     "hello\n",
     records(
         {R"({"record":"start","schema":"vorpex-listing","schema_version":1,"file":null,"input":"armored","armor_label":null})",
          end_record(0, 1, "can't find PGP armor boundary.")}),
     "vorpex: can't find PGP armor boundary.\n",
     1},
    {"no blank line after the armor headers",
     {"--json"},
     ARMOR_BEGIN + "Version: x\n",
     records({ARMORED_START, end_record(0, 1, "can't find PGP armor.")}),
     "vorpex: can't find PGP armor.\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Armor, Json, testing::ValuesIn(ARMOR_CASES), CaseName());

TEST(JsonStreams, ReadErrorAfterAPacket) {
  EXPECT_EQ(run_streams({"--json"}, failing_input(USER_ID)),
            (Result{records({START, USER_ID_RECORD, end_record(1, 1, "read error: Input/output error.")}),
                    "vorpex: read error: Input/output error.\n", 1}));
}

// Nothing can be written: the diagnostic and status 1, as for the text.
TEST(JsonStreams, WriteError) {
  EXPECT_EQ(run_streams({"--json"}, file_with(USER_ID), std::fopen("/dev/full", "w")),
            (Result{"", "vorpex: write error: No space left on device.\n", 1}));
}

// The packets inside compressed data follow the compressed packet's record
// with their own offsets in the inflated stream and their depth. A build
// without zlib ends the run in the compressed packet's record.
TEST(JsonCompressed, StoredDeflate) {
  // ZIP (raw deflate), one stored block holding the user ID packet.
  const std::string input = hex("c8 0b  01  01 05 00 fa ff") + USER_ID;
  const std::string compressed_head = fixed_head(0, 0, "c80b", 8, "Compressed Data Packet", 11) +
                                      R"("fields":[{"key":"compression_algorithm","value":1,"name":"ZIP <RFC1951>"}])";
  if (compression_built) {
    EXPECT_EQ(run({"--json"}, input),
              (Result{records({START, compressed_head + "}",
                               R"({"record":"packet","index":1,"offset":0,"depth":1,"header":{"format":"new",)"
                               R"("octets":"cd03","length":2,"length_form":"fixed","length_octets":1},"tag":13,)"
                               R"("tag_name":"User ID Packet","body_length":3,)"
                               R"("fields":[{"key":"user_id","length":3,"text":"ABC"}]})",
                               end_record(2)}),
                      "", 0}));
  } else {
    EXPECT_EQ(run({"--json"}, input),
              (Result{records({START, compressed_head + R"(,"error":"can't uncompress without zlib/bzip2."})",
                               end_record(1, 1, "can't uncompress without zlib/bzip2.")}),
                      "vorpex: can't uncompress without zlib/bzip2.\n", 1}));
  }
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
  EXPECT_NE(deepest.find(R"(],"warnings":["compressed data nested too deeply."]})"), std::string::npos);
}

}  // namespace
