// Keys and a signed message made with GnuPG (see data/keys/README.md): each
// lists exactly as its stored listing, and the packet headers are those that
// `gpg --list-packets` reports for the file (tags and body lengths).
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"

namespace {

// Each table entry pairs a file under data/keys with the packet header lines expected for it, in
// order. Both tests run once per entry: one passes the path as an operand and compares the whole
// result, the other feeds the bytes on standard input and compares only the headers.
struct Golden {
  std::string file;
  std::vector<std::string> headers;
};

const Golden GOLDEN[] = {
    {"rsa-secret.asc",
     {"Old: Secret Key Packet(tag 5)(518 bytes)", "Old: User ID Packet(tag 13)(26 bytes)",
      "Old: Signature Packet(tag 2)(206 bytes)", "Old: Secret Subkey Packet(tag 7)(518 bytes)",
      "Old: Signature Packet(tag 2)(182 bytes)"}},
    {"dsa-elgamal-secret.gpg",
     {"Old: Secret Key Packet(tag 5)(443 bytes)", "Old: User ID Packet(tag 13)(26 bytes)",
      "Old: Signature Packet(tag 2)(120 bytes)", "Old: Secret Subkey Packet(tag 7)(306 bytes)",
      "Old: Signature Packet(tag 2)(96 bytes)"}},
    {"ed25519-public.gpg",
     {"Old: Public Key Packet(tag 6)(51 bytes)", "Old: User ID Packet(tag 13)(26 bytes)",
      "Old: Signature Packet(tag 2)(144 bytes)", "Old: Public Subkey Packet(tag 14)(56 bytes)",
      "Old: Signature Packet(tag 2)(120 bytes)"}},
    {"rsa-signed-message.gpg",
     {"Old: One-Pass Signature Packet(tag 4)(13 bytes)", "New: Literal Data Packet(tag 11)(13 bytes)",
      "Old: Signature Packet(tag 2)(196 bytes)"}},
};

// GoogleTest finds this overload by argument-dependent lookup and shows the file name when a case
// fails.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.file; }

class GnuPGFiles : public testing::TestWithParam<Golden> {};

TEST_P(GnuPGFiles, ListAsStored) {
  const Golden& g = GetParam();
  Result r = run({"-u", test_path("data/keys/" + g.file)}, "");
  EXPECT_EQ(r, (Result{read_test_file("data/keys/" + g.file + ".listing"), "", 0}));
}

TEST_P(GnuPGFiles, ShowEveryPacketHeader) {
  const Golden& g = GetParam();
  Result r = run({"-u"}, read_test_file("data/keys/" + g.file));
  std::vector<std::string> headers;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    // An unterminated last line runs to the end of the output; start then becomes size + 1, which
    // ends the loop.
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(start, end - start);
    // The prefix must stand at column 0, so tab-indented field lines are passed over.
    if (line.rfind("Old: ", 0) == 0 || line.rfind("New: ", 0) == 0) headers.push_back(line);
    start = end + 1;
  }
  // Vector equality also fails on a missing, extra or reordered header.
  EXPECT_EQ(headers, g.headers);
  EXPECT_EQ(r.status, 0);
}

// GoogleTest allows no dots or hyphens in case names, so the raw file name cannot serve.
INSTANTIATE_TEST_SUITE_P(Keys, GnuPGFiles, testing::ValuesIn(GOLDEN),
                         [](const auto& info) { return case_name(info.param.file); });

}  // namespace
