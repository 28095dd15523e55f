// Whole modern listings of real files: every case of every manifest in
// tests/modern/ (README.md there gives the format).
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "harness.h"

namespace {

struct ModernCase {
  std::string name;  // the manifest and the line
  std::string input;
  std::vector<std::string> args;
  std::string expected;
  int status;
};

void PrintTo(const ModernCase& c, std::ostream* os) { *os << c.name; }

// A directory that can't be opened gives an empty list rather than an error. The names are sorted
// because readdir promises no order.
std::vector<std::string> manifests() {
  std::vector<std::string> names;
  if (DIR* d = opendir(test_path("modern").c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".list") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Columns are split at tabs. A line without a numeric fourth column makes std::stoi throw.
std::vector<ModernCase> cases() {
  std::vector<ModernCase> all;
  for (const std::string& m : manifests()) {
    std::istringstream lines(read_test_file("modern/" + m));
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
      ++n;
      if (line.empty() || line[0] == '#') continue;
      std::istringstream cols(line);
      std::string input, options, expected, status;
      std::getline(cols, input, '\t');
      std::getline(cols, options, '\t');
      std::getline(cols, expected, '\t');
      std::getline(cols, status, '\t');
      ModernCase c{
          m.substr(0, m.size() - 5) + " " + std::to_string(n) + " " + expected, input, {}, expected, std::stoi(status)};
      std::istringstream words(options);
      // A lone "-" keeps the options column filled when there are none, and is dropped here.
      for (std::string w; words >> w;)
        if (w != "-") c.args.push_back(w);
      all.push_back(c);
    }
  }
  return all;
}

class ModernGolden : public testing::TestWithParam<ModernCase> {};

TEST_P(ModernGolden, MatchesTheCheckedListing) {
  const ModernCase& c = GetParam();
  std::string err_file = "modern/" + c.expected + ".err";
  // Without an .err file beside the listing, the run must write nothing to standard error.
  std::string err = access(test_path(err_file).c_str(), R_OK) == 0 ? read_test_file(err_file) : "";
  const Result expected{read_test_file("modern/" + c.expected), err, c.status};
  EXPECT_EQ(run(c.args, read_test_file(c.input)), expected) << c.input;
}

INSTANTIATE_TEST_SUITE_P(Files, ModernGolden, testing::ValuesIn(cases()), CaseName());
// With no manifests there are no cases, which GoogleTest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModernGolden);

}  // namespace
