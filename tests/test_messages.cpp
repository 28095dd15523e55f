// Messages and keys made with GnuPG, each listed completely and compared
// with the expected listing beside it (data/messages/README.md tells how
// they were made and checked).
#include <gtest/gtest.h>

#include "harness.h"
#include "vorpex.h"

namespace {

struct Message {
  std::string file;
  std::string err;
  int status;
  // A compressed message: a build with zlib and libbz2 lists the packets
  // inside to the end, as NAME.inflated.list shows, where the default build
  // ends the run with `err` after NAME.list.
  bool compressed = false;
};

void PrintTo(const Message& m, std::ostream* os) { *os << m.file; }

const Message MESSAGES[] = {
    {"msg-pkesk-rsa.gpg", "", 0},
    {"msg-pkesk-elgamal.gpg", "", 0},
    {"msg-skesk.gpg", "", 0},
    {"msg-signed.gpg", "", 0},
    {"msg-compressed.gpg", "vorpex: can't uncompress without zlib/bzip2.\n", 1, true},
    {"key-alice.pub", "", 0},
    {"key-notation.pub", "", 0},
    {"key-photo-revoker.pub", "", 0},
    {"revoke-bob.asc", "", 0},
};

// The listing expected of this build.
Result expected_of(const Message& m) {
  if (m.compressed && compression_built) return {read_test_file("data/messages/" + m.file + ".inflated.list"), "", 0};
  return {read_test_file("data/messages/" + m.file + ".list"), m.err, m.status};
}

class GnuPGMessages : public testing::TestWithParam<Message> {};

TEST_P(GnuPGMessages, ListedAsExpected) {
  const Message& m = GetParam();
  std::string input = read_test_file("data/messages/" + m.file);
  EXPECT_EQ(run({"-u"}, input), expected_of(m));
}

// The file operand reads the same stream as standard input does.
TEST_P(GnuPGMessages, SameFromTheFileOperand) {
  const Message& m = GetParam();
  EXPECT_EQ(run({"-u", test_path("data/messages/" + m.file)}, ""), expected_of(m));
}

INSTANTIATE_TEST_SUITE_P(Files, GnuPGMessages, testing::ValuesIn(MESSAGES),
                         [](const auto& info) { return case_name(info.param.file); });

// With -l the literal data of the signed message is shown; the rest of the
// listing is unchanged.
TEST(GnuPGMessageOptions, SignedMessageLiteralWithL) {
  std::string input = read_test_file("data/messages/msg-signed.gpg");
  std::string listing = read_test_file("data/messages/msg-signed.gpg.list");
  const std::string hidden = "\tLiteral - ...\n";
  size_t at = listing.find(hidden);
  ASSERT_NE(at, std::string::npos);
  listing.replace(at, hidden.size(), "\tLiteral - hello, world\n\n");
  EXPECT_EQ(run({"-u", "-l"}, input), (Result{listing, "", 0}));
}

// With -i the integers' octets are dumped in place of "...": the 1024-bit
// modulus of each RSA key takes 128 octets.
TEST(GnuPGMessageOptions, KeyIntegersWithI) {
  Result r = run({"-u", "-i"}, read_test_file("data/messages/key-alice.pub"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("..."), std::string::npos);
  size_t moduli = 0;
  for (size_t at = r.out.find("\tRSA n(1024 bits) - "); at != std::string::npos;
       at = r.out.find("\tRSA n(1024 bits) - ", at + 1)) {
    size_t start = at + std::string("\tRSA n(1024 bits) - ").size();
    EXPECT_EQ(r.out.find('\n', start) - start, 128u * 3) << "modulus " << moduli;
    ++moduli;
  }
  EXPECT_EQ(moduli, 3u);
}

}  // namespace
