// The members of the JSON listing's packet records that the whole records
// of tests/TESTLIST do not show: the start record's features, list fields,
// flag sets, expirations with and without the creation time they count
// from, the chunks of a partial body, the ranges of a compressed packet and
// of the packets inside it, and the octets that no field decodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "packets.h"
#include "vorpex.h"

namespace {

// The record of the packet numbered `index` (its line), or "" when the run
// has none.
std::string packet_record(const std::string& out, int index) {
  const std::string head = R"({"record":"packet","index":)" + std::to_string(index) + ",";
  for (const std::string& line : lines_of(out))
    if (line.starts_with(head)) return line;
  return "";
}

// A version 4 RSA/SHA1 binary-document signature with `hashed` as its hashed
// area and `unhashed` as its unhashed one; its hashed area starts at octet 6
// of the body, 8 of the packet.
std::string signature_with(const std::string& hashed, const std::string& unhashed = "") {
  return packet(
      2, hex("04 00 01 02") + be16(hashed.size()) + hashed + be16(unhashed.size()) + unhashed + hex("ab cd 00 00"));
}

TEST(JsonStart, FeaturesNameTheBuildsLibraries) {
  std::string features;
  if (compression_built) features += R"("compression")";
  if (digests_built) features += std::string(features.empty() ? "" : ",") + R"("digests")";
  const std::string start =
      R"({"record":"start","schema":"vorpex-listing","schema_version":2,"features":[)" + features + "],";
  EXPECT_TRUE(run_with_digests({"--json"}, hex("cd 01 41")).out.starts_with(start));
  // What the other tests compare: the features of a build without them.
  EXPECT_TRUE(run({"--json"}, hex("cd 01 41"))
                  .out.starts_with(R"({"record":"start","schema":"vorpex-listing","schema_version":2,"features":[],)"));
}

struct SubpacketCase {
  std::string name;
  std::string subpacket;  // in hex: its length, type and body, at octet 8
  std::string fields;     // the subpacket's fields and its length
};

void PrintTo(const SubpacketCase& c, std::ostream* os) { *os << c.name; }

// One hashed subpacket, its body from octet 10: the fields object and the
// subpacket's length that close its object.
const SubpacketCase SUBPACKET_CASES[] = {
    {"a list of one element is an array", "02 0b 09",
     R"("fields":{"preferred_symmetric_algorithms":[{"offset":10,"length":1,"value":9,)"
     R"("name":"AES with 256-bit key"}]},"length":3})"},
    {"a list of two elements", "03 15 08 0a",
     R"("fields":{"preferred_hash_algorithms":[{"offset":10,"length":1,"value":8,"name":"SHA256"},)"
     R"({"offset":11,"length":1,"value":10,"name":"SHA512"}]},"length":4})"},
    // Each pair has no octets of its own: its two algorithms have them.
    {"one AEAD ciphersuite is an array of one pair", "03 27 09 02",
     R"("fields":{"preferred_aead_ciphersuites":[{"offset":10,"length":0,"fields":{)"
     R"("symmetric_algorithm":{"offset":10,"length":1,"value":9,"name":"AES with 256-bit key"},)"
     R"("aead_algorithm":{"offset":11,"length":1,"value":2,"name":"OCB"}}}]},"length":4})"},
    {"key flags are one member, their names and value", "02 1b 03",
     R"("fields":{"key_flags":{"offset":10,"names":["certify","sign"],"value":3,"length":1}},"length":3})"},
    // RFC 9580, 5.2.3.29: the second octet holds the flags from 0x0100.
    {"key flags of two octets", "03 1b 01 04",
     R"("fields":{"key_flags":{"offset":10,"names":["certify",)"
     R"j("ADSK (RFC 9580) / restricted encryption (LibrePGP)"],"value":1025,"length":2}},"length":4})j"},
    {"no key flag set", "02 1b 00",
     R"("fields":{"key_flags":{"offset":10,"names":[],"value":0,"length":1}},"length":3})"},
    {"features", "02 1e 01",
     R"("fields":{"features":{"offset":10,"names":["Modification detection"],"value":1,"length":1}},"length":3})"},
    {"trust signature level and amount are numbers", "03 05 01 78",
     R"("fields":{"level":{"offset":10,"length":1,"value":1},"amount":{"offset":11,"length":1,"value":120}},)"
     R"("length":4})"},
    {"an unknown subpacket's body is skipped", "03 3c aa bb",
     R"("name":null,"critical":false,"body_length":2,"fields":{"skipped":{"offset":10,"length":2}},"length":4})"},
    {"an octet after a subpacket's fields is trailing", "06 02 5f 5e 10 00 aa",
     R"("fields":{"creation_time":{"offset":10,"length":4,"value":1600000000,"time":"2020-09-13T12:26:40Z"},)"
     R"("trailing":{"offset":14,"length":1}},"length":7})"},
};

class JsonSubpacketFields : public testing::TestWithParam<SubpacketCase> {};

TEST_P(JsonSubpacketFields, AsTheRecordHasThem) {
  const SubpacketCase& c = GetParam();
  const std::string sub = hex(c.subpacket);
  Result r = run({"--json"}, signature_with(sub));
  EXPECT_EQ(r.status, 0);
  const std::string record = packet_record(r.out, 0);
  EXPECT_NE(record.find(c.fields), std::string::npos) << record;
  // The area closes after the subpacket, which fills it.
  EXPECT_NE(record.find(c.fields + "],\"length\":" + std::to_string(sub.size() + 2) + "},"), std::string::npos)
      << record;
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonSubpacketFields, testing::ValuesIn(SUBPACKET_CASES), CaseName());

// A public key created at 0x5f5e1000 (1600000000, 2020-09-13T12:26:40Z).
const std::string KEY = hex("c6 0c 04 5f 5e 10 00 01 00 08 ff 00 02 03");
const std::string CREATED = hex("05 02 5f 5e 10 00");

std::string expiration(int type, unsigned seconds) { return hex("05") + static_cast<char>(type) + be32(seconds); }

struct ExpirationCase {
  std::string name;
  std::string input;
  std::vector<std::string> members;  // the expiration_time members, in order
};

void PrintTo(const ExpirationCase& c, std::ostream* os) { *os << c.name; }

// The value is the subpacket's seconds; "expires" is the time they reach,
// where the time they count from was read before them.
const ExpirationCase EXPIRATION_CASES[] = {
    {"a signature's, after its creation time",
     signature_with(CREATED + expiration(3, 3600)),
     {R"("expiration_time":{"offset":16,"length":4,"value":3600,)"
      R"("expires":{"value":1600003600,"time":"2020-09-13T13:26:40Z"}})"}},
    {"a signature's, before its creation time",
     signature_with(expiration(3, 3600) + CREATED),
     {R"("expiration_time":{"offset":10,"length":4,"value":3600}})"}},
    {"a signature's in the unhashed area, after a creation time there",
     signature_with("", CREATED + expiration(3, 3600)),
     {R"("expiration_time":{"offset":18,"length":4,"value":3600,)"
      R"("expires":{"value":1600003600,"time":"2020-09-13T13:26:40Z"}})"}},
    {"a signature's of 0 never expires",
     signature_with(CREATED + expiration(3, 0)),
     {R"("expiration_time":{"offset":16,"length":4,"value":0,"expires":null})"}},
    {"a key's, after the key",
     KEY + signature_with(expiration(9, 86400) + expiration(9, 0)),
     {R"("expiration_time":{"offset":24,"length":4,"value":86400,)"
      R"("expires":{"value":1600086400,"time":"2020-09-14T12:26:40Z"}})",
      R"("expiration_time":{"offset":30,"length":4,"value":0,"expires":null})"}},
    {"a key's, without a key",
     signature_with(expiration(9, 86400)),
     {R"("expiration_time":{"offset":10,"length":4,"value":86400}})"}},
};

class JsonExpirations : public testing::TestWithParam<ExpirationCase> {};

TEST_P(JsonExpirations, ExpiresWhereItsStartWasRead) {
  const ExpirationCase& c = GetParam();
  Result r = run({"--json"}, c.input);
  EXPECT_EQ(r.status, 0);
  const std::string record = packet_record(r.out, c.input.starts_with(KEY) ? 1 : 0);
  size_t at = 0;
  for (const std::string& m : c.members) {
    at = record.find(m, at);
    ASSERT_NE(at, std::string::npos) << m << "\n" << record;
  }
  EXPECT_EQ(record.find(R"("expiration_time")", at + 1), std::string::npos) << record;
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonExpirations, testing::ValuesIn(EXPIRATION_CASES), CaseName());

struct RecordCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::vector<std::string> records;  // the packet records, whole
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class JsonRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(JsonRecords, Exactly) {
  const RecordCase& c = GetParam();
  Result r = run(c.args, c.input);
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), c.records.size() + 2) << r.out;
  for (size_t i = 0; i < c.records.size(); ++i) EXPECT_EQ(lines[i + 1], c.records[i]) << "record " << i;
  EXPECT_EQ(r.status, 0) << r.err;
}

const std::string NEW_HEAD =
    R"({"record":"packet","index":0,"offset":0,"depth":0,"header":{"offset":0,"format":"new",)";

// Each chunk's octets, and every chunk's after the first its length octets:
// with the header and the fields of the first, they are the packet.
const RecordCase CHUNK_CASES[] = {
    {"three chunks",
     {"--json", "-p"},
     hex("fc e1 aa bb  e0 cc  02 dd ee"),
     {NEW_HEAD + R"("octets":"fce1","length":2,"length_form":"partial","length_octets":1},"tag":60,)"
                 R"("tag_name":"Private","body_length":2,"fields":{"private":{"offset":2,"length":2,"hex":"aabb"}},)"
                 R"("chunks":[{"offset":2,"length":2,"last":false},)"
                 R"({"offset":5,"length":1,"header":{"offset":4,"length":1},"last":false},)"
                 R"({"offset":7,"length":2,"header":{"offset":6,"length":1},"last":true}],"length":9})"}},
    // The literal data's field has the first chunk's octets after the fields.
    {"literal data across two chunks",
     {"--json", "-l"},
     hex("cb e3 62 00 00 00 00 00 78 79  03 61 62 63"),
     {NEW_HEAD + R"("octets":"cbe3","length":2,"length_form":"partial","length_octets":1},"tag":11,)"
                 R"("tag_name":"Literal Data Packet","body_length":8,"fields":{)"
                 R"("format":{"offset":2,"length":1,"value":98,"name":"binary"},)"
                 R"("filename":{"offset":3,"length":1,"text":""},)"
                 R"("modification_time":{"offset":4,"length":4,"value":0,"time":"1970-01-01T00:00:00Z"},)"
                 R"("literal":{"offset":8,"length":2,"hex":"7879"}},)"
                 R"("chunks":[{"offset":2,"length":8,"last":false},)"
                 R"({"offset":11,"length":3,"header":{"offset":10,"length":1},"last":true}],"length":14})"}},
};

INSTANTIATE_TEST_SUITE_P(Chunks, JsonRecords, testing::ValuesIn(CHUNK_CASES), CaseName());

// Octets as the JSON listing writes them: lower-case hex.
std::string hex_of(const std::string& octets) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string s;
  for (char c : octets) {
    s += DIGITS[(c >> 4) & 0xf];
    s += DIGITS[c & 0xf];
  }
  return s;
}

// A one-pass signature (13 octets of fields, the last at octet 14) with
// `extra` octets after its fields.
std::string one_pass_with(size_t extra) {
  std::string body = hex("03 00 08 01 01 23 45 67 89 ab cd ef 01") + std::string(extra, '\xee');
  return hex("c4 ff") + be32(body.size()) + body;
}

std::string one_pass_record(size_t extra) {
  const std::string total = std::to_string(13 + extra + 6);
  return NEW_HEAD + R"("octets":"c4ff)" + hex_of(be32(13 + extra)) +
         R"(","length":6,"length_form":"fixed","length_octets":5},"tag":4,"tag_name":"One-Pass Signature Packet",)"
         R"("body_length":)" +
         std::to_string(13 + extra) +
         R"(,"fields":{"version":{"offset":6,"length":1,"value":3},)"
         R"("signature_type":{"offset":7,"length":1,"value":0,"name":"Signature of a binary document"},)"
         R"("hash_algorithm":{"offset":8,"length":1,"value":8,"name":"SHA256"},)"
         R"("public_key_algorithm":{"offset":9,"length":1,"value":1,"name":"RSA Encrypt or Sign"},)"
         R"("key_id":{"offset":10,"length":8,"value":"0123456789abcdef"},)"
         R"("next_packet":{"offset":18,"value":1,"name":"other than one pass signature","length":1},)"
         R"("trailing":{"offset":19,"length":)" +
         std::to_string(extra) + R"(}},"length":)" + total + "}";
}

const std::string USER_ID_A = hex("cd 01 41");
std::string user_id_record(size_t offset) {
  const std::string o = std::to_string(offset);
  return R"({"record":"packet","index":1,"offset":)" + o + R"(,"depth":0,"header":{"offset":)" + o +
         R"(,"format":"new","octets":"cd01","length":2,"length_form":"fixed","length_octets":1},"tag":13,)"
         R"("tag_name":"User ID Packet","body_length":1,"fields":{"user_id":{"offset":)" +
         std::to_string(offset + 2) + R"(,"length":1,"text":"A"}},"length":3})";
}

// The octets of a body after its fields are the record's "trailing", the
// same whether the body ends in the input block, at the end of the input
// or beyond the block.
const RecordCase TRAILING_CASES[] = {
    {"one octet, then a packet", {"--json"}, one_pass_with(1) + USER_ID_A, {one_pass_record(1), user_id_record(20)}},
    {"one octet at the end of the input", {"--json"}, one_pass_with(1), {one_pass_record(1)}},
    {"past the input block, then a packet",
     {"--json"},
     one_pass_with(70000) + USER_ID_A,
     {one_pass_record(70000), user_id_record(70019)}},
    {"past the input block, to the end of the input", {"--json"}, one_pass_with(70000), {one_pass_record(70000)}},
};

INSTANTIATE_TEST_SUITE_P(Trailing, JsonRecords, testing::ValuesIn(TRAILING_CASES), CaseName());

// A decoder passes over the body after a version it does not know, as the
// body's undecoded octets.
TEST(JsonSkipped, BodyAfterAnUnknownVersion) {
  Result r = run({"--json"}, hex("c4 04 07 aa bb cc") + USER_ID_A);
  EXPECT_NE(packet_record(r.out, 0).find(R"("fields":{"version":{"offset":2,"length":1,"value":7},)"
                                         R"("undecoded_body":{"offset":3,"length":3}},"length":6})"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(packet_record(r.out, 1), user_id_record(6));
}

// The compressed packet's record ends with its compressed octets; the
// packets inside follow at depth 1 with offsets of the inflated stream, and
// the packet after it at depth 0 at its offset in the input.
TEST(JsonCompressedRanges, ThePacketAndThePacketsInside) {
  if (!compression_built) GTEST_SKIP() << "built without compression";
  // ZIP, one stored block (01, its length 8 and the complement) of two user IDs.
  const std::string inside = hex("01  01 08 00 f7 ff  cd 03 41 42 43  cd 01 44");
  const std::string compressed_fields =
      R"("tag":8,"tag_name":"Compressed Data Packet",)"
      R"("body_length":14,"fields":{"compression_algorithm":{"offset":2,"length":1,"value":1,"name":"ZIP <RFC1951>"},)"
      R"("compressed_data":{"offset":3,"length":13}},"length":16})";
  Result r = run({"--json"}, packet(8, inside) + USER_ID_A);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(packet_record(r.out, 0).ends_with(compressed_fields)) << r.out;
  EXPECT_EQ(packet_record(r.out, 1),
            R"({"record":"packet","index":1,"offset":0,"depth":1,"header":{"offset":0,"format":"new","octets":"cd03",)"
            R"("length":2,"length_form":"fixed","length_octets":1},"tag":13,"tag_name":"User ID Packet",)"
            R"("body_length":3,"fields":{"user_id":{"offset":2,"length":3,"text":"ABC"}},"length":5})");
  EXPECT_EQ(packet_record(r.out, 2),
            R"({"record":"packet","index":2,"offset":5,"depth":1,"header":{"offset":5,"format":"new","octets":"cd01",)"
            R"("length":2,"length_form":"fixed","length_octets":1},"tag":13,"tag_name":"User ID Packet",)"
            R"("body_length":1,"fields":{"user_id":{"offset":7,"length":1,"text":"D"}},"length":3})");
  std::string after = user_id_record(16);
  after.replace(after.find(R"("index":1)"), 9, R"("index":3)");
  EXPECT_EQ(packet_record(r.out, 3), after);

  // Of a body that runs to the end of the input, or of a partial body, the
  // compressed octets and the packet have no length yet when the record ends.
  const std::string unknown = R"("compressed_data":{"offset":3,"length":null}},"length":null})";
  Result partial = run({"--json"}, hex("c8 e2") + inside.substr(0, 4) + hex("0a") + inside.substr(4));
  EXPECT_TRUE(packet_record(partial.out, 0).ends_with(unknown)) << partial.out;
  EXPECT_NE(packet_record(partial.out, 2).find(R"("offset":5,"depth":1,)"), std::string::npos) << partial.out;
  Result to_end = run({"--json"}, hex("a3") + inside);
  EXPECT_TRUE(packet_record(to_end.out, 0).ends_with(R"("compressed_data":{"offset":2,"length":null}},"length":null})"))
      << to_end.out;
  EXPECT_NE(packet_record(to_end.out, 2).find(R"("offset":5,"depth":1,)"), std::string::npos) << to_end.out;
}

}  // namespace
