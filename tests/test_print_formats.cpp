// The output layer's print against vsnprintf. print takes each format apart
// itself and falls back on vsnprintf for what it does not do, so both must
// write the same text for every format the program uses, whichever path a
// call takes. The formats are listed in print-formats.txt; a scan of src/
// checks that the list names every format literal there of a call of print
// or of another function that hands its format to the output layer (the
// printf-style functions of the source, found by their format attribute),
// and nothing else, so that the list cannot fall behind the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "run.h"
#include "streams.h"
#include "test_paths.h"
#include "vorpex.h"

// The formats here are read from a file, so they are not literals; each is
// kept in one place for the whole run, as print needs (it keeps a format's
// parsed form by its address).
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// ---- C string literals: reading them in the source and in the list ----

// Reads the literal whose opening quote is at `s[i]`; appends its
// characters to `out` and returns the index behind its closing quote.
size_t read_literal(const std::string& s, size_t i, std::string& out) {
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    ++i;
    switch (s[i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case '0': out += '\0'; break;
      default: out += s[i]; break;  // \\, \", \'
    }
  }
  return i + 1;
}

bool is_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A function whose format goes to the output layer: its name, and the place
// of the format among its arguments (from 1).
struct FormatFunction {
  std::string name;
  size_t format_arg;
};

// The functions that `code` declares with [[gnu::format(printf, F, A)]] and
// takes the values itself (A > 0); a v-function (A == 0) is handed its
// format by one of these. The diagnostics are not printed by the output
// layer: their formats are the table of src/diagnostics.h.
void scan_format_functions(const std::string& code, std::vector<FormatFunction>& functions) {
  static const std::regex declaration(R"(gnu::format\(printf,\s*(\d+),\s*(\d+)\)[^\]]*\]\][^;{(]*?(\w+)\s*\()");
  for (std::sregex_iterator it(code.begin(), code.end(), declaration), end; it != end; ++it) {
    const std::string name = (*it)[3];
    if ((*it)[2] == "0" || name == "warning" || name == "warn_exit") continue;
    functions.push_back({name, std::stoul((*it)[1])});
  }
}

// Passes over a comment, a string or a character literal at `code[i]`;
// returns where it ends, or `i` when there is none.
size_t pass_over(const std::string& code, size_t i) {
  if (code.compare(i, 2, "//") == 0) {
    size_t nl = code.find('\n', i);
    return nl == std::string::npos ? code.size() : nl;
  }
  if (code.compare(i, 2, "/*") == 0) return code.find("*/", i) + 2;
  if (code[i] == '"') {
    std::string ignored;
    return read_literal(code, i, ignored);
  }
  if (code[i] == '\'') return code.find('\'', i + (code[i + 1] == '\\' ? 3 : 2)) + 1;
  return i;
}

// The format literals of every call in `code` of one of `functions`: the
// string literals of its format argument, adjacent ones joined, each arm of
// a conditional taken alone. A declaration or a definition has no literal
// there and gives nothing.
void scan_calls(const std::string& code, const std::vector<FormatFunction>& functions, std::set<std::string>& formats) {
  size_t i = 0;
  while (i < code.size()) {
    if (size_t past = pass_over(code, i); past != i) {
      i = past;
      continue;
    }
    if (!is_ident(code[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < code.size() && is_ident(code[i])) ++i;
    const std::string name = code.substr(start, i - start);
    auto f = std::find_if(functions.begin(), functions.end(), [&](const FormatFunction& g) { return g.name == name; });
    if (f == functions.end() || (start > 0 && (code[start - 1] == '.' || code[start - 1] == ':'))) continue;
    size_t j = i;
    while (j < code.size() && std::isspace(static_cast<unsigned char>(code[j]))) ++j;
    if (j == code.size() || code[j] != '(') continue;
    // The arguments, up to the closing parenthesis; in the format argument,
    // the literals.
    size_t arg = 1;
    int depth = 0;
    std::string literal;
    bool in_literal = false;
    for (++j; j < code.size(); ++j) {
      char d = code[j];
      if (d == '"' && arg == f->format_arg) {
        j = read_literal(code, j, literal) - 1;
        in_literal = true;
        continue;
      }
      if (size_t past = pass_over(code, j); past != j) {
        j = past - 1;
        continue;
      }
      if (std::isspace(static_cast<unsigned char>(d))) continue;
      if (depth == 0 && (d == ',' || d == ')' || d == '?' || d == ':')) {
        if (in_literal && arg == f->format_arg) formats.insert(literal);
        literal.clear();
        in_literal = false;
        if (d == ')') break;
        if (d == ',') ++arg;
        continue;
      }
      if (d == '(') ++depth;
      if (d == ')') --depth;
      in_literal = false;
      literal.clear();
    }
    i = j;
  }
}

std::vector<std::string> source_files() {
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PROJECT_SOURCE_DIR) + "/src")) {
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
    std::ifstream f(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    texts.push_back(s.str());
  }
  return texts;
}

std::set<std::string> formats_in_source() {
  const std::vector<std::string> texts = source_files();
  std::vector<FormatFunction> functions;
  for (const std::string& t : texts) scan_format_functions(t, functions);
  EXPECT_TRUE(std::any_of(functions.begin(), functions.end(), [](const FormatFunction& f) {
    return f.name == "print";
  })) << "print's declaration not found";
  std::set<std::string> formats;
  for (const std::string& t : texts) scan_calls(t, functions, formats);
  return formats;
}

// The list: one literal a line, as written in the source; '#' starts a
// comment line. Read once, and kept for the whole run.
const std::vector<std::string>& listed_formats() {
  static const std::vector<std::string> formats = [] {
    std::vector<std::string> v;
    std::istringstream in(read_test_file("print-formats.txt"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::string f;
      read_literal(line, line.find('"'), f);
      v.push_back(f);
    }
    return v;
  }();
  return formats;
}

// A format as the list writes it.
std::string as_literal(const std::string& f) {
  std::string s = "\"";
  for (char c : f) {
    if (c == '\t')
      s += "\\t";
    else if (c == '\n')
      s += "\\n";
    else if (c == '"' || c == '\\')
      s += std::string("\\") + c;
    else
      s += c;
  }
  return s + "\"";
}

TEST(PrintFormats, TheListNamesEveryFormatOfTheSource) {
  const std::set<std::string> in_source = formats_in_source();
  const std::vector<std::string>& list = listed_formats();
  const std::set<std::string> listed(list.begin(), list.end());
  EXPECT_EQ(listed.size(), list.size()) << "a format is listed twice";
  std::string all;
  for (const std::string& f : in_source) {
    EXPECT_TRUE(listed.count(f)) << "not in tests/print-formats.txt: " << as_literal(f);
    all += as_literal(f) + "\n";
  }
  for (const std::string& f : listed) EXPECT_TRUE(in_source.count(f)) << "no longer in src/: " << as_literal(f);
  if (in_source != listed) ADD_FAILURE() << "the formats of src/, for tests/print-formats.txt:\n" << all;
}

// The scan itself, on calls written in the ways the source writes them.
TEST(PrintFormats, TheScanFindsEachFormOfCall) {
  const std::string code = R"(
    [[gnu::format(printf, 1, 2)]] void print(string fmt, ...);
    [[gnu::format(printf, 1, 0)]] void vprint(string fmt, va_list ap);
    [[noreturn, gnu::format(printf, 1, 2)]] void warn_exit(string fmt, ...);
    [[gnu::format(printf, 3, 4)]] void field(string key, int v, string fmt, ...) { vprint(fmt, ap); }
    print("a %d\n", x);
    print("b %s" "c", f(1, 2));
    print(partial ? "\t(%d) d" : "e", len);
    field("key, not a format", g(1, "nor this"), "f %d", 3);
    print_text("not a format");  // print("nor this")
    /* print("nor this") */ std::fprintf(err, "nor %s", this);
    x.print("nor a member");
    warn_exit("nor a diagnostic %d", 1);
  )";
  std::vector<FormatFunction> functions;
  scan_format_functions(code, functions);
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(functions[0].name, "print");
  EXPECT_EQ(functions[1].name, "field");
  EXPECT_EQ(functions[1].format_arg, 3u);
  std::set<std::string> found;
  scan_calls(code, functions, found);
  EXPECT_EQ(found, (std::set<std::string>{"a %d\n", "b %sc", "\t(%d) d", "e", "f %d"}));
}

// ---- print against vsnprintf ----

// print writes into the output buffer of a run: the body prints with a run
// of its own, and what it printed is the buffer's content (far less than a
// block, so nothing of it has been written out).
std::string printed(const std::function<void(::Run&)>& body) {
  auto run = std::make_unique<::Run>(stdin, stdout, stderr);
  body(*run);
  return {run->output.out_buf, run->output.out_len};
}

template <class... A>
std::string by_snprintf(const char* fmt, A... args) {
  int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), fmt, args...);
  s.resize(static_cast<size_t>(n));
  return s;
}

template <class... A>
void expect_as_snprintf(const char* fmt, A... args) {
  EXPECT_EQ(printed([&](::Run& r) { print(r, fmt, args...); }), by_snprintf(fmt, args...)) << as_literal(fmt);
}

// An argument: int for the integer conversions (the program passes ints,
// octets and counts, also to %x), or a string for %s.
// A conversion of a format: its length modifier ("", "l", "ll", ...) and
// its character.
struct Conversion {
  std::string length;
  char type;
};

std::vector<Conversion> conversions(const std::string& f) {
  std::vector<Conversion> convs;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    ++i;
    if (f[i] == '%') continue;
    while (std::strchr("0-+ #", f[i])) ++i;
    while (std::isdigit(static_cast<unsigned char>(f[i])) || f[i] == '.') ++i;
    Conversion c;
    while (std::strchr("hljzt", f[i])) c.length += f[i++];
    c.type = f[i];
    convs.push_back(c);
  }
  return convs;
}

// The arguments a format takes, a letter each: d an int (also for %x and
// %02x: the program passes ints), L a long long, s a string.
std::string signature(const std::vector<Conversion>& convs) {
  std::string sig;
  for (const Conversion& c : convs) sig += c.type == 's' ? 's' : c.length == "ll" ? 'L' : 'd';
  return sig;
}

// Values around every width, precision and digit count of the formats, and
// strings up to one longer than the room print formats in itself (512), so
// that vsnprintf writes it.
const std::vector<int> INTS = {0,   1,    7,     9,     10,       15,      16, 99, 100, 255,  256,
                               999, 1000, 65535, 65536, 12345678, INT_MAX, -1, -9, -10, -100, INT_MIN};
// For %x, which reads an unsigned int: the values of both types.
const std::vector<int> HEX = {0, 1, 9, 10, 15, 16, 0xab, 0xff, 0x100, 0xfff, 0xffff, 0x12345678, INT_MAX};
const std::vector<long long> LONGS = {0, 1, 1023, 1024, 4294967296LL, -1, LLONG_MAX, LLONG_MIN};
const std::string LONG(100, 'n');
const std::string LONGER(600, 'l');
const std::vector<const char*> STRINGS = {"", "a", "UTC", "x y\tz", LONG.c_str(), LONGER.c_str()};

// The value at `at` of the samples for a conversion.
template <class T>
T sample(size_t at, const Conversion& c);
template <>
int sample<int>(size_t at, const Conversion& c) {
  return c.type == 'x' || c.type == 'X' ? HEX[at % HEX.size()] : INTS[at % INTS.size()];
}
template <>
long long sample<long long>(size_t at, const Conversion&) {
  return LONGS[at % LONGS.size()];
}
template <>
const char* sample<const char*>(size_t at, const Conversion&) {
  return STRINGS[at % STRINGS.size()];
}

// Prints `fmt` with as many sets of values as there are ints, the i-th
// conversion of the k-th set taking sample k + 5 i.
template <class... A, size_t... I>
void check_values(const char* fmt, const std::vector<Conversion>& convs, std::index_sequence<I...>) {
  for (size_t k = 0; k < INTS.size(); ++k) expect_as_snprintf(fmt, sample<A>(k + 5 * I, convs[I])...);
}

template <class... A>
void check_values(const char* fmt, const std::vector<Conversion>& convs) {
  check_values<A...>(fmt, convs, std::index_sequence_for<A...>{});
}

// The argument lists of the program's formats.
using Check = void (*)(const char*, const std::vector<Conversion>&);
const std::map<std::string, Check> CHECKS = {
    {"", check_values<>},
    {"d", check_values<int>},
    {"L", check_values<long long>},
    {"s", check_values<const char*>},
    {"dd", check_values<int, int>},
    {"ds", check_values<int, const char*>},
    {"sd", check_values<const char*, int>},
    {"ssdddd", check_values<const char*, const char*, int, int, int, int>},
};

class EveryFormat : public testing::TestWithParam<std::string> {};

TEST_P(EveryFormat, PrintsAsVsnprintf) {
  // The listed string itself, whose address stays the same.
  const std::string& fmt = *std::find(listed_formats().begin(), listed_formats().end(), GetParam());
  const std::vector<Conversion> convs = conversions(fmt);
  auto check = CHECKS.find(signature(convs));
  ASSERT_NE(check, CHECKS.end()) << "add the argument list \"" << signature(convs) << "\" to CHECKS";
  check->second(fmt.c_str(), convs);
}

INSTANTIATE_TEST_SUITE_P(Listed, EveryFormat, testing::ValuesIn(listed_formats()), [](const auto& info) {
  return "f" + std::to_string(info.index) + "_" + case_name(info.param);
});

// Formats that print does not take apart itself (other conversions and
// flags, more conversions or literal text than it keeps) and results longer
// than its room: vsnprintf writes them, in the same place in the listing.
TEST(PrintFallback, FormatsPrintDoesNotTakeApart) {
  expect_as_snprintf("%c|%u|%o", 'A', 4000000000u, 8u);
  expect_as_snprintf("[%-5d|%+d|% d|%#x]", 42, 42, 42, 255u);
  expect_as_snprintf("%5s|%-5s|%.1s", "ab", "ab", "ab");
  expect_as_snprintf("%d %d %d %d %d %d %d %d %d %d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  expect_as_snprintf("%s", LONGER.c_str());
  expect_as_snprintf(
      "a literal run longer than the text that print keeps for a format, which is one hundred and twelve characters, "
      "%d",
      7);
}

// Both paths in one listing, with a format printed again after the other
// path has been taken.
TEST(PrintFallback, PathsMixInOneListing) {
  const std::string out = printed([](::Run& r) {
    print(r, "\tVer %d - ", 4);
    print(r, "%s|", LONGER.c_str());
    print(r, "%c", 'x');
    print(r, "\tVer %d - ", 3);
  });
  EXPECT_EQ(out, "\tVer 4 - " + LONGER + "|x\tVer 3 - ");
}

// The ends of int, and each side of every change in the digit count (the
// digits are counted from the bit length, then written in pairs).
std::vector<int> decimal_boundaries() {
  std::vector<int> values = {INT_MIN, INT_MIN + 1, 0, 65535, INT_MAX - 1, INT_MAX};
  for (long long p = 1; p <= 1000000000; p *= 10)
    for (long long v : {p - 1, p, p + 1, -(p - 1), -p, -(p + 1)}) values.push_back(static_cast<int>(v));
  return values;
}

// The lines written without a format, piece by piece, against the format
// they stand for.
TEST(DecimalLines, AsTheFormatWritesThem) {
  for (int v : decimal_boundaries()) {
    EXPECT_EQ(printed([v](::Run& r) { field_decimal(r, "version", "\tVer ", v, "\n"); }), by_snprintf("\tVer %d\n", v))
        << v;
    EXPECT_EQ(printed([v](::Run& r) { field_named_decimal(r, "version", v, "new", "\tVer ", " - new\n"); }),
              by_snprintf("\tVer %d - new\n", v))
        << v;
    EXPECT_EQ(printed([v](::Run& r) { field_decimal(r, "length", "", v, ""); }), by_snprintf("%d", v)) << v;
  }
}

// put_view copies a text of any length in blocks that overlap: exactly its
// characters land, and none behind them, whatever the length (every block
// size and each side of every boundary between them).
TEST(LinePieces, PutViewCopiesExactlyTheText) {
  std::string text;
  for (int i = 0; i < 80; ++i) text += static_cast<char>('a' + i % 26);
  for (size_t n = 0; n <= text.size(); ++n) {
    std::array<char, 128> out;
    out.fill('#');
    char* end = put_view(out.data() + 8, std::string_view(text.data(), n));
    EXPECT_EQ(end, out.data() + 8 + n) << n;
    EXPECT_EQ(std::string(out.data(), 8), "########") << n;
    EXPECT_EQ(std::string(out.data() + 8, n), text.substr(0, n)) << n;
    EXPECT_EQ(std::string(out.data() + 8 + n, out.size() - 8 - n), std::string(out.size() - 8 - n, '#')) << n;
  }
}

}  // namespace
