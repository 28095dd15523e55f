// Hostile inputs kept as named cases: every input a fuzzing campaign finds
// to crash, hang or misreport goes here as hex, under a name that says what
// it broke, once its fault is fixed. The campaigns so far (fuzz/README.md)
// found none; what is here pins the limits that their checks rest on: the
// nesting bound of embedded signatures, at the bound and one past it, and a
// read error reported as such instead of being taken for the end of input.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "packets.h"

namespace {

// `depth` version 4 signatures, each but the innermost carrying the next
// one in an embedded signature subpacket (type 32) of its unhashed area.
std::string nested_signatures(int depth) {
  std::string body;
  for (int i = 0; i < depth; ++i) {
    std::string area = body.empty() ? "" : new_length(body.size() + 1) + hex("20") + body;
    body = hex("04 00 01 08  00 00") + be16(area.size()) + area +
           hex("ab cd  00 00");  // hash prefix; an RSA value of 0 bits
  }
  return packet(2, body);
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

const std::string MARKER = hex("ca 03 50 47 50");
const std::string MARKER_LINES = "New: Marker Packet(tag 10)(3 bytes)\n\tString - ...\n";

// The bound is 32 signatures one inside the other, the top-level one
// included. At the bound every signature is listed; one past it the innermost is
// skipped whole, with a warning, and the stream goes on where its body
// ends: the outer signatures close and the marker packet after them is
// listed.
TEST(Regressions, EmbeddedSignaturesAtTheNestingBound) {
  Result r = run({}, nested_signatures(32) + MARKER);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(count(r.out, "\tVer 4 - new\n"), size_t{32});
  EXPECT_EQ(count(r.out, "\t\t-> PKCS-1\n"), size_t{32});
  EXPECT_TRUE(r.out.ends_with("\t\t-> PKCS-1\n" + MARKER_LINES)) << r.out;
}

TEST(Regressions, EmbeddedSignaturesOnePastTheNestingBound) {
  Result r = run({}, nested_signatures(33) + MARKER);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vorpex: embedded signature nested too deeply.\n");
  EXPECT_EQ(count(r.out, "\tVer 4 - new\n"), size_t{32});
  EXPECT_EQ(count(r.out, "\t\t-> PKCS-1\n"), size_t{32});
  EXPECT_TRUE(r.out.ends_with("\t\t-> PKCS-1\n" + MARKER_LINES)) << r.out;
}

// A directory opens for reading but every read fails (EISDIR): the run
// ends with the read error, not with "unexpected end of file.".
TEST(Regressions, ReadErrorIsReportedAsSuch) {
  Result r = run({test_path(".")}, "");  // the tests directory
  EXPECT_EQ(r, (Result{"", "vorpex: read error: Is a directory.\n", 1}));
}

}  // namespace
