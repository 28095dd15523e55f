// The classic listing (no long option) of every file below tests/corpus and
// tests/data, under three sets of options, against the table captured by
// tests/classic/capture.py from the listing as it stood before the long
// options existed: the exit status and a hash of the output and diagnostics.
// A change that moves the classic listing by one octet fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "harness.h"
#include "vorpex.h"

namespace {

uint64_t fnv1a(const std::string& s, uint64_t h = 0xcbf29ce484222325u) {
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3u;
  return h;
}

TEST(ClassicCorpus, ListingUnchanged) {
  std::istringstream lines(
      read_test_file(compression_built ? "classic/listings-compression.tsv" : "classic/listings.tsv"));
  int cases = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cols(line);
    std::string file, options, status, digest;
    std::getline(cols, file, '\t');
    std::getline(cols, options, '\t');
    std::getline(cols, status, '\t');
    std::getline(cols, digest, '\t');
    std::vector<std::string> args;
    std::istringstream words(options);
    for (std::string w; words >> w;) args.push_back(w);
    Result r = run(args, read_test_file(file));
    char got[17];
    std::snprintf(got, sizeof got, "%016llx", static_cast<unsigned long long>(fnv1a(r.out + '\0' + r.err)));
    EXPECT_EQ(std::to_string(r.status) + " " + got, status + " " + digest) << file << " " << options;
    ++cases;
  }
  EXPECT_GT(cases, 700);
}

}  // namespace
