// The golden listings: whole listings of real files, one line each in
// tests/golden/TESTLIST (input, options, build, how the run ends), each
// compared byte for byte with its expected listing tests/golden/<name>.txt.
// tests/golden/README.md tells how the listings were checked; the test in
// test_gpg_listings.cpp compares the listings of the files made with GnuPG
// with gpg's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "harness.h"
#include "vorpex.h"

namespace {

struct Golden {
  std::string name;     // the expected listing is golden/<name>.txt
  std::string build;    // "any", "plain" or "compression"
  std::string input;    // below tests/
  std::string options;  // one word; "-" for none
  std::string end;      // the fatal diagnostic; empty: status 0
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

std::vector<Golden> manifest() {
  std::vector<Golden> entries;
  std::istringstream in(read_test_file("golden/TESTLIST"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Golden g;
    fields >> g.name >> g.build >> g.input >> g.options;
    std::getline(fields >> std::ws, g.end);
    entries.push_back(g);
  }
  return entries;
}

bool runs_in_this_build(const Golden& g) {
  return g.build == "any" || g.build == (compression_built ? "compression" : "plain");
}

std::vector<Golden> this_builds_entries() {
  std::vector<Golden> entries;
  for (const Golden& g : manifest())
    if (runs_in_this_build(g)) entries.push_back(g);
  return entries;
}

Result expected_of(const Golden& g) {
  if (g.end.empty()) return {read_test_file("golden/" + g.name + ".txt"), "", 0};
  return {read_test_file("golden/" + g.name + ".txt"), "vorpex: " + g.end + "\n", 1};
}

std::vector<std::string> args_of(const Golden& g) {
  return g.options == "-" ? std::vector<std::string>{} : std::vector<std::string>{g.options};
}

class GoldenListing : public testing::TestWithParam<Golden> {};

TEST_P(GoldenListing, FromStandardInput) {
  const Golden& g = GetParam();
  EXPECT_EQ(run(args_of(g), read_test_file(g.input)), expected_of(g)) << g.input;
}

TEST_P(GoldenListing, FromTheFileOperand) {
  const Golden& g = GetParam();
  std::vector<std::string> args = args_of(g);
  args.push_back(test_path(g.input));
  EXPECT_EQ(run(args, ""), expected_of(g)) << g.input;
}

INSTANTIATE_TEST_SUITE_P(Manifest, GoldenListing, testing::ValuesIn(this_builds_entries()), CaseName());

// Every line well formed, every name once, every listing in golden/ named
// by a line, and every diagnostic one of the program's fatal ones.
TEST(GoldenManifest, NamesEachListingOnce) {
  std::set<std::string> names;
  for (const Golden& g : manifest()) {
    EXPECT_TRUE(names.insert(g.name).second) << "named twice: " << g.name;
    EXPECT_TRUE(g.build == "any" || g.build == "plain" || g.build == "compression") << g.name;
    EXPECT_FALSE(g.options.empty()) << g.name;
    EXPECT_TRUE(std::filesystem::is_regular_file(test_path(g.input))) << g.input;
    if (!g.end.empty()) {
      bool fatal = false;
      for (const Diagnostic& d : DIAGNOSTICS)
        fatal |= d.severity == Severity::fatal && diagnostic_matches(d.format, g.end);
      EXPECT_TRUE(fatal) << "not a fatal diagnostic of the program: " << g.end;
    }
  }
  std::set<std::string> listings;
  for (const auto& entry : std::filesystem::directory_iterator(test_path("golden")))
    if (entry.path().extension() == ".txt") listings.insert(entry.path().stem().string());
  EXPECT_EQ(listings, names);
}

// Options that show what the golden runs summarise, on the same files.

// With -l the literal data of the signed message is shown; the rest of the
// listing is unchanged.
TEST(GoldenOptions, SignedMessageLiteralWithL) {
  std::string input = read_test_file("data/messages/msg-signed.gpg");
  std::string listing = read_test_file("golden/msg-signed.txt");
  const std::string hidden = "\tLiteral - ...\n";
  size_t at = listing.find(hidden);
  ASSERT_NE(at, std::string::npos);
  listing.replace(at, hidden.size(), "\tLiteral - hello, world\n\n");
  EXPECT_EQ(run({"-u", "-l"}, input), (Result{listing, "", 0}));
}

// With -i the integers' octets are dumped in place of "...": the 1024-bit
// modulus of each RSA key takes 128 octets.
TEST(GoldenOptions, KeyIntegersWithI) {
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
