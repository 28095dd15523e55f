// The manifest of whole runs, tests/TESTLIST: one test per line (its name
// is the ctest name), each comparing a run's standard output with its
// expected file below tests/expected/, its standard error and its status.
// A listing that differs shows the lines that changed. tests/expected/README.md
// gives the format and where each expected listing was checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "diagnostics.h"
#include "harness.h"
#include "vorpex.h"
#ifdef VORPEX_TESTS_ZLIB
#include <zlib.h>
#endif

namespace {

struct Entry {
  int line = 0;
  std::string name;   // the expected output is expected/<mode>/<name>.txt (or .txt.gz)
  std::string mode;   // classic, modern or json
  std::string build;  // any, plain or compression
  std::string input;  // a file below tests/, hex:..., text:... or -
  std::vector<std::string> options;
  int status = 0;
  std::string err;  // the exact standard error, or @file below expected/
};

void PrintTo(const Entry& e, std::ostream* os) { *os << "TESTLIST:" << e.line << " " << e.name; }

// The words of a line: separated by blanks; a word in double quotes may
// hold blanks and the escapes \n, \t, \", \\ and \xHH.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string w;
    if (line[i] != '"') {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
      words.push_back(w);
      continue;
    }
    for (++i;; ++i) {
      if (i >= line.size()) throw std::invalid_argument("unterminated quote: " + line);
      char c = line[i];
      if (c == '"') break;
      if (c != '\\') {
        w += c;
        continue;
      }
      if (++i >= line.size()) throw std::invalid_argument("escape at the end: " + line);
      switch (line[i]) {
        case 'n': w += '\n'; break;
        case 't': w += '\t'; break;
        case 'x':
          if (i + 2 >= line.size()) throw std::invalid_argument("short \\x: " + line);
          w += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
          i += 2;
          break;
        default: w += line[i];
      }
    }
    ++i;
    words.push_back(w);
  }
  return words;
}

std::vector<Entry> manifest() {
  std::vector<Entry> entries;
  std::istringstream in(read_test_file("TESTLIST"));
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> w = words_of(line);
    if (w.size() != 7) throw std::invalid_argument("TESTLIST:" + std::to_string(n) + ": not 7 columns");
    Entry e{n, w[0], w[1], w[2], w[3], {}, std::stoi(w[5]), w[6] == "-" ? "" : w[6]};
    std::istringstream options(w[4]);
    if (w[4] != "-")
      for (std::string o; options >> o;) e.options.push_back(o);
    entries.push_back(e);
  }
  return entries;
}

std::string read_gzip(const std::string& relative) {
#ifdef VORPEX_TESTS_ZLIB
  gzFile f = gzopen(test_path(relative).c_str(), "rb");
  if (!f) throw std::runtime_error("missing test file " + relative);
  std::string s;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  gzclose(f);
  if (n < 0) throw std::runtime_error("corrupt " + relative);
  return s;
#else
  (void)relative;
  return {};
#endif
}

bool exists(const std::string& relative) { return std::filesystem::is_regular_file(test_path(relative)); }

std::string expected_path(const Entry& e) {
  std::string base = "expected/" + e.mode + "/" + e.name;
  return exists(base + ".txt.gz") ? base + ".txt.gz" : base + ".txt";
}

std::vector<std::string> args_of(const Entry& e) {
  std::vector<std::string> args;
  if (e.mode != "classic") args.push_back("--" + e.mode);
  args.insert(args.end(), e.options.begin(), e.options.end());
  return args;
}

bool is_file_input(const Entry& e) {
  return e.input != "-" && !e.input.starts_with("hex:") && !e.input.starts_with("text:");
}

std::string input_of(const Entry& e) {
  if (e.input == "-") return "";
  if (e.input.starts_with("hex:")) return hex(e.input.substr(4));
  if (e.input.starts_with("text:")) return e.input.substr(5);
  return read_test_file(e.input);
}

std::string err_of(const Entry& e) {
  return e.err.starts_with("@") ? read_test_file("expected/" + e.err.substr(1)) : e.err;
}

void expect_outcome(const Result& got, const std::string& out, const std::string& err, int status) {
  EXPECT_EQ(got.status, status);
  if (got.err != err) ADD_FAILURE() << "standard error:\n" << line_diff(err, got.err);
  if (got.out != out) ADD_FAILURE() << "standard output:\n" << line_diff(out, got.out);
}

class Manifest : public testing::TestWithParam<Entry> {};

// Run from standard input; a classic listing of a file also from the file
// operand, which must give the same.
TEST_P(Manifest, Run) {
  const Entry& e = GetParam();
  if (e.build != "any" && e.build != (compression_built ? "compression" : "plain"))
    GTEST_SKIP() << "for a build " << (e.build == "plain" ? "without" : "with") << " compression";
  const std::string path = expected_path(e);
  std::string out;
  if (path.ends_with(".gz")) {
#ifndef VORPEX_TESTS_ZLIB
    GTEST_SKIP() << path << " is compressed, and the tests were built without zlib";
#endif
    out = read_gzip(path);
  } else {
    out = read_test_file(path);
  }
  const std::string err = err_of(e);
  const std::vector<std::string> args = args_of(e);
  {
    SCOPED_TRACE("from standard input");
    expect_outcome(run(args, input_of(e)), out, err, e.status);
  }
  if (e.mode == "classic" && is_file_input(e)) {
    SCOPED_TRACE("from the file operand");
    std::vector<std::string> with_file = args;
    with_file.push_back(test_path(e.input));
    expect_outcome(run(with_file, ""), out, err, e.status);
  }
}

struct EntryName {
  std::string operator()(const testing::TestParamInfo<Entry>& info) const { return case_name(info.param.name); }
};

INSTANTIATE_TEST_SUITE_P(TESTLIST, Manifest, testing::ValuesIn(manifest()), EntryName());

// Every line well formed, every name once (also as a test name), every file
// below expected/ named by a line, every line of standard error one of the
// program's diagnostics.
TEST(TestList, WellFormed) {
  std::set<std::string> names, test_names, used;
  for (const Entry& e : manifest()) {
    SCOPED_TRACE("TESTLIST:" + std::to_string(e.line));
    EXPECT_TRUE(names.insert(e.mode + "/" + e.name).second) << "named twice: " << e.name;
    EXPECT_TRUE(test_names.insert(case_name(e.name)).second) << "test name twice: " << e.name;
    EXPECT_TRUE(e.mode == "classic" || e.mode == "modern" || e.mode == "json") << e.mode;
    EXPECT_TRUE(e.build == "any" || e.build == "plain" || e.build == "compression") << e.build;
    if (is_file_input(e)) {
      EXPECT_TRUE(exists(e.input)) << e.input;
    }
    const std::string path = expected_path(e);
    EXPECT_TRUE(exists(path)) << path;
    used.insert(path);
    std::string err = e.err;
    if (e.err.starts_with("@")) {
      const std::string file = "expected/" + e.err.substr(1);
      EXPECT_TRUE(exists(file)) << e.err;
      used.insert(file);
      err = exists(file) ? read_test_file(file) : "";
    }
    EXPECT_TRUE(err.empty() || err.ends_with("\n")) << "standard error without a final newline";
    for (const std::string& line : lines_of(err)) {
      bool known = false;
      if (line.starts_with("vorpex: "))
        for (const Diagnostic& d : DIAGNOSTICS) known |= diagnostic_matches(d.format, line.substr(8));
      EXPECT_TRUE(known) << "not a diagnostic of the program: " << line;
    }
  }
  for (const auto& f : std::filesystem::recursive_directory_iterator(test_path("expected"))) {
    if (!f.is_regular_file() || f.path().filename() == "README.md" || f.path().filename() == ".gitattributes") continue;
    std::string rel = "expected/" + std::filesystem::relative(f.path(), test_path("expected")).string();
    EXPECT_TRUE(used.count(rel)) << "named by no line of TESTLIST: " << rel;
  }
}

// Options that show what the manifest's classic runs summarise, on the same files.

// With -l the literal data of the signed message is shown; the rest of the
// listing is unchanged.
TEST(GoldenOptions, SignedMessageLiteralWithL) {
  std::string input = read_test_file("data/messages/msg-signed.gpg");
  std::string listing = read_test_file("expected/classic/msg-signed.txt");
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

// A failure shows the lines that changed, with three lines of context, and
// where they are in each text.
TEST(LineDiff, ShowsTheChangedLines) {
  const std::string a = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n";
  std::string b = a;
  b.replace(b.find("5\n"), 2, "five\n");
  b.erase(b.find("14\n"), 3);
  EXPECT_EQ(line_diff(a, b),
            "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"
            "@@ -11,6 +11,5 @@\n 11\n 12\n 13\n-14\n 15\n 16\n");
  EXPECT_EQ(line_diff("a\nb", "a\nb\n"), "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n");
  EXPECT_EQ(line_diff(a, a), "");
}

}  // namespace
