// The manifest of whole runs, tests/TESTLIST: one test per line (its name
// is the ctest name), each comparing a run's standard output with its
// expected file below tests/expected/, its standard error and its status.
// A listing that differs shows the lines that changed. tests/expected/README.md
// gives the format and where each expected listing was checked.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "diagnostics.h"
#include "harness.h"
#include "registry.h"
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
  // The expected standard output written in TESTLIST itself, below the
  // line, for a short listing; otherwise it is the file below expected/.
  bool inline_out = false;
  std::string out;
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
    const int first = n;
    // A line that ends in a backslash goes on in the next.
    for (std::string more; line.ends_with('\\') && std::getline(in, more); ++n) line.back() = ' ', line += more;
    if (line.starts_with("|")) {
      // A line of the expected output of the case above: "| " and the line,
      // or "|" alone for an empty line.
      if (entries.empty() || (line.size() > 1 && line[1] != ' '))
        throw std::invalid_argument("TESTLIST:" + std::to_string(first) + ": a stray output line");
      entries.back().inline_out = true;
      entries.back().out += line.substr(line.size() > 1 ? 2 : 1) + "\n";
      continue;
    }
    std::vector<std::string> w = words_of(line);
    if (w.size() != 7) throw std::invalid_argument("TESTLIST:" + std::to_string(first) + ": not 7 columns");
    Entry e{first, w[0], w[1], w[2], w[3], {}, std::stoi(w[5]), w[6] == "-" ? "" : w[6], false, {}};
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
  std::string out = e.out;
  if (!e.inline_out && path.ends_with(".gz")) {
#ifndef VORPEX_TESTS_ZLIB
    GTEST_SKIP() << path << " is compressed, and the tests were built without zlib";
#endif
    out = read_gzip(path);
  } else if (!e.inline_out) {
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
    if (e.inline_out) {
      EXPECT_FALSE(exists(path)) << "expected output both below the line and in " << path;
    } else {
      EXPECT_TRUE(exists(path)) << path;
      used.insert(path);
    }
    std::string err = e.err;
    if (e.err.starts_with("@")) {
      const std::string file = "expected/" + e.err.substr(1);
      EXPECT_TRUE(exists(file)) << e.err;
      used.insert(file);
      err = exists(file) ? read_test_file(file) : "";
    }
    EXPECT_TRUE(err.empty() || err.ends_with("\n")) << "standard error without a final newline";
    // Each line a diagnostic of the program; a run of status 1 ends with a
    // fatal one, a run of status 0 has none.
    const std::vector<std::string> lines = lines_of(err);
    for (size_t i = 0; i < lines.size(); ++i) {
      bool known = false, fatal = false;
      if (lines[i].starts_with("vorpex: "))
        for (const Diagnostic& d : DIAGNOSTICS)
          if (diagnostic_matches(d.format, lines[i].substr(8))) {
            known = true;
            fatal |= d.severity == Severity::fatal;
          }
      EXPECT_TRUE(known) << "not a diagnostic of the program: " << lines[i];
      if (known) {
        EXPECT_EQ(fatal, e.status == 1 && i + 1 == lines.size()) << lines[i];
      }
    }
    if (e.status == 1) {
      EXPECT_FALSE(lines.empty()) << "status 1 without a diagnostic";
    }
  }
  for (const auto& f : std::filesystem::recursive_directory_iterator(test_path("expected"))) {
    if (!f.is_regular_file() || f.path().filename() == "README.md" || f.path().filename() == ".gitattributes") continue;
    std::string rel = "expected/" + std::filesystem::relative(f.path(), test_path("expected")).string();
    EXPECT_TRUE(used.count(rel)) << "named by no line of TESTLIST: " << rel;
  }
}

// ---- Every name that the modern listing gives appears in an expected listing ----

// A name the modern listing gives to a wire value, found by listing a probe
// packet that holds the value: how JSON writes it and how the modern text
// listing does.
struct Named {
  std::string registry;
  unsigned value;
  std::string name;
  std::string json;  // a fragment of a JSON record
  std::string text;  // a fragment of a line of the modern listing
};

// Names that the modern listing gives but that no input can show, each with
// the reason. None today: every name has a case.
struct Unreachable {
  std::string_view registry;
  unsigned value;
  std::string_view why;
};
constexpr std::array<Unreachable, 0> UNREACHABLE{};

std::string hex2(unsigned v) {
  char s[3];
  std::snprintf(s, sizeof s, "%02x", v & 0xffu);
  return s;
}

// The names after `prefix` (a JSON fragment ending in `"name":"` or the
// like) in `json`, in order.
std::vector<std::string> names_after(const std::string& json, const std::string& prefix) {
  std::vector<std::string> names;
  for (size_t at = json.find(prefix); at != std::string::npos; at = json.find(prefix, at + 1)) {
    size_t from = at + prefix.size();
    names.push_back(json.substr(from, json.find('"', from) - from));
  }
  return names;
}

bool is_name(const std::string& n) { return !n.empty() && n != "unknown"; }

// The row of `name`: how the modern listing of `input` writes it. Where a
// number follows the name, from the name to the ")" after the number
// ("Reserved (AEDH)(pub 23)", "reserved(sub 8)"); elsewhere the whole line
// ("Format - text", "Flag - Normal").
void add(std::vector<Named>& all, const std::string& registry, unsigned value, const std::string& name,
         const std::string& json, const std::string& input) {
  for (const Named& n : all)
    if (n.registry == registry && n.name == name) return;
  std::string text = "(not in the modern listing of the probe " + input + ")";
  for (const std::string& line : lines_of(run({"--modern"}, hex(input)).out)) {
    const size_t at = line.find(name);
    if (at == std::string::npos) continue;
    const size_t close = line.find(')', at + name.size());
    text = close != std::string::npos ? line.substr(at, close + 1 - at) : line.substr(line.find_first_not_of('\t'));
    break;
  }
  all.push_back({registry, value, name, json, text});
}

// The names of a registry's modern view, each as JSON has it
// (`"member":V,"name":"N"`) and as the modern listing writes it (`label`
// and the row's text); a name that several values share counts once.
void registry_names(std::vector<Named>& all, const std::string& registry, std::span<const NameRow> rows,
                    const std::string& member, const std::string& label) {
  for (const NameRow& row : rows) {
    const std::string name(row.name);
    bool seen = false;
    for (const Named& n : all) seen |= n.registry == registry && n.name == name;
    if (seen || !is_name(name)) continue;
    all.push_back({registry, row.value, name,
                   "\"" + member + "\":" + std::to_string(row.value) + ",\"name\":\"" + name + "\"",
                   label + std::string(row.text)});
  }
}

void registry_names(std::vector<Named>& all, const std::string& registry, const NameTable& table,
                    const std::string& member = "value", const std::string& label = "") {
  registry_names(all, registry, table.modern.empty() ? table.rows : table.modern, member, label);
}

// Flags: a row's value is its bit shifted by 8 for each octet before its
// own, its text the whole line.
void flag_names(std::vector<Named>& all, const std::string& registry, std::span<const NamedValue> flags) {
  for (const NamedValue& f : flags)
    all.push_back({registry, f.value, std::string(f.name),
                   "\"value\":" + std::to_string(f.value) + ",\"name\":\"" + std::string(f.name) + "\"",
                   std::string(f.text)});
}

// Subpacket types (signature or user attribute) and packet tags.
template <class Probe>
void typed(std::vector<Named>& all, const std::string& registry, const std::string& member, unsigned last,
           Probe probe) {
  for (unsigned v = 0; v <= last; ++v) {
    const std::string prefix =
        "\"" + member + "\":" + std::to_string(v) + (member == "tag" ? ",\"tag_name\":\"" : ",\"name\":\"");
    const std::vector<std::string> names = names_after(run({"--json"}, hex(probe(v))).out, prefix);
    if (names.empty() || !is_name(names[0])) continue;
    add(all, registry, v, names[0], prefix + names[0] + "\"", probe(v));
  }
}

// Every name of the registries' modern views, and the packet tags' names
// as the listing of each tag gives them.
std::vector<Named> modern_names() {
  std::vector<Named> all;
  registry_names(all, "signature types", SIG_TYPE_NAMES);
  registry_names(all, "hash algorithms", HASH_NAMES);
  registry_names(all, "public-key algorithms", PUB_NAMES);
  registry_names(all, "symmetric algorithms", SYM_NAMES);
  registry_names(all, "AEAD algorithms", AEAD_NAMES);
  registry_names(all, "compression algorithms", COMP_NAMES);
  registry_names(all, "string-to-key types", S2K_TYPE_NAMES);
  registry_names(all, "literal formats", LITERAL_FORMAT_NAMES, "value", "Format - ");
  registry_names(all, "revocation reasons", REVOCATION_REASON_NAMES, "value", "Reason - ");
  registry_names(all, "key server preferences", KEY_SERVER_PREFERENCE_NAMES, "value", "Flag - ");
  registry_names(all, "signature subpackets", SIGNATURE_SUBPACKETS.names, "type");
  registry_names(all, "user attribute subpackets", USER_ATTRIBUTE_SUBPACKETS.names, "type");
  registry_names(all, "notation flags", NOTATION_FLAG_NAMES[0], "value", "Flag - ");
  registry_names(all, "additional decryption key classes", ADDITIONAL_DECRYPTION_KEY_CLASS_NAMES, "value", "Class - ");
  registry_names(all, "image encodings", IMAGE_ENCODING_NAMES, "value", "Image encoding - ");
  typed(all, "packet tags", "tag", 63, [](unsigned v) { return hex2(0xc0 | v) + " 00"; });
  flag_names(all, "key flags", key_flag_rows());
  flag_names(all, "features", feature_rows());
  return all;
}

// A name that the modern listing can give fails here until a case of the
// manifest shows it, in the JSON or the modern listing.
TEST(TestList, ShowsEveryNameOfTheModernListing) {
  std::string json, modern;
  for (const Entry& e : manifest()) {
    if (e.mode == "classic") continue;
    const std::string path = expected_path(e);
    (e.mode == "json" ? json : modern) += e.inline_out            ? e.out
                                          : path.ends_with(".gz") ? read_gzip(path)
                                                                  : read_test_file(path);
  }
  const std::vector<Named> names = modern_names();
  EXPECT_GT(names.size(), 150u);
  std::string missing;
  for (const Named& n : names) {
    bool allowed = false;
    for (const Unreachable& u : UNREACHABLE) allowed |= u.registry == n.registry && u.value == n.value;
    if (allowed || json.find(n.json) != std::string::npos || modern.find(n.text) != std::string::npos) continue;
    missing += "  " + n.registry + " " + std::to_string(n.value) + ": " + n.text + "\n";
  }
  EXPECT_TRUE(missing.empty()) << "names that no expected listing of TESTLIST shows:\n" << missing;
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
