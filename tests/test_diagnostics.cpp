// The table of diagnostics (src/diagnostics.h) against the documentation:
// the README's and the man page's lists of diagnostics, and the table of
// docs/compression.md, name exactly the table's messages, each as fatal or
// warning as the table says. The documents write a conversion as a word in
// capitals (FILE, N, REASON; in the man page, an italic word).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "vorpex.h"

void PrintTo(Severity s, std::ostream* os) { *os << (s == Severity::fatal ? "fatal" : "warning"); }

namespace {

// A file of the project, beside tests/.
std::string read_project_file(const std::string& relative) { return read_test_file("../" + relative); }

// Whether a document's text stands for `format`: its conversions as words
// in capitals, the rest as it is.
bool documented_as(std::string_view format, std::string_view text) {
  while (!format.empty()) {
    const size_t conversion = format.starts_with("%lld")                             ? 4
                              : format.starts_with("%d") || format.starts_with("%s") ? 2
                                                                                     : 0;
    if (conversion != 0) {
      size_t n = 0;
      while (n < text.size() && text[n] >= 'A' && text[n] <= 'Z') ++n;
      if (n == 0) return false;
      format.remove_prefix(conversion);
      text.remove_prefix(n);
    } else {
      if (text.empty() || text[0] != format[0]) return false;
      format.remove_prefix(1);
      text.remove_prefix(1);
    }
  }
  return text.empty();
}

// What a document lists: each message with the severity it gives it.
using Listed = std::map<std::string, Severity>;

// The table's entries: all of them, or those of a build with compression.
Listed table(bool compression_only) {
  Listed t;
  for (const Diagnostic& d : DIAGNOSTICS)
    if (!compression_only || d.compression_only) t[d.format] = d.severity;
  return t;
}

// Each documented message turned into the table's format it stands for;
// one that stands for none is kept as it is written, so that it shows.
Listed as_formats(const Listed& documented) {
  Listed formats;
  for (const auto& [text, severity] : documented) {
    std::string format = text;
    for (const Diagnostic& d : DIAGNOSTICS)
      if (documented_as(d.format, text)) format = d.format;
    formats[format] = severity;
  }
  return formats;
}

// The texts between backquotes in `line`.
std::vector<std::string> quoted(const std::string& line) {
  std::vector<std::string> texts;
  for (size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at)) {
    size_t end = line.find('`', at + 1);
    if (end == std::string::npos) break;
    texts.push_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return texts;
}

// README, "Exit status and diagnostics": the first column of the table is
// fatal; the paragraph that begins "Warnings" names the warnings.
Listed readme_diagnostics() {
  Listed listed;
  bool in_section = false;
  bool in_warnings = false;
  for (const std::string& line : lines_of(read_project_file("README.md"))) {
    if (line.starts_with("## ")) in_section = line == "## Exit status and diagnostics";
    if (!in_section) continue;
    if (line.starts_with("Warnings")) in_warnings = true;
    if (line.empty()) in_warnings = false;
    if (line.starts_with("| `")) listed[quoted(line).front()] = Severity::fatal;
    if (in_warnings)
      for (const std::string& t : quoted(line)) listed[t] = Severity::warning;
  }
  return listed;
}

// docs/compression.md, "Messages": a table whose second column says fatal
// or warning.
Listed compression_doc_diagnostics() {
  Listed listed;
  bool in_section = false;
  for (const std::string& line : lines_of(read_project_file("docs/compression.md"))) {
    if (line.starts_with("#")) in_section = line == "## Messages";
    if (!in_section || !line.starts_with("| `")) continue;
    const bool fatal = line.find("| fatal |") != std::string::npos;
    EXPECT_TRUE(fatal || line.find("| warning |") != std::string::npos) << line;
    listed[quoted(line).front()] = fatal ? Severity::fatal : Severity::warning;
  }
  return listed;
}

// The text of a man page line ".B text" or ".BI "literal" word ...", with
// the italic words in capitals.
std::string man_text(const std::string& line) {
  if (line.starts_with(".B ")) return line.substr(3);
  std::string text;
  bool italic = false;
  size_t i = 4;  // behind ".BI "
  while (i < line.size()) {
    std::string word;
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      word = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      size_t end = line.find(' ', i);
      if (end == std::string::npos) end = line.size();
      word = line.substr(i, end - i);
      i = end;
    }
    for (char& c : word)
      if (italic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text += word;
    italic = !italic;
    while (i < line.size() && line[i] == ' ') ++i;
  }
  return text;
}

// The man page: the tagged paragraphs of DIAGNOSTICS and COMPRESSED DATA,
// fatal unless a paragraph about warnings or the text "(warning)" says
// otherwise.
Listed man_diagnostics() {
  Listed listed;
  const std::vector<std::string> lines = lines_of(read_project_file("docs/vorpex.1"));
  bool in_section = false;
  bool warnings = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with(".SH ")) {
      in_section = line == ".SH DIAGNOSTICS" || line == ".SH COMPRESSED DATA";
      warnings = false;
    }
    if (!in_section) continue;
    if (line.starts_with("Warnings")) warnings = true;
    if (line != ".TP" || i + 1 >= lines.size()) continue;
    bool said_warning = false;
    for (size_t k = i + 2; k < lines.size() && lines[k][0] != '.'; ++k)
      said_warning |= lines[k].find("(warning)") != std::string::npos;
    listed[man_text(lines[i + 1])] = warnings || said_warning ? Severity::warning : Severity::fatal;
  }
  return listed;
}

TEST(DiagnosticsTable, EachTextOnce) {
  std::set<std::string> seen;
  for (const Diagnostic& d : DIAGNOSTICS) EXPECT_TRUE(seen.insert(d.format).second) << d.format;
}

TEST(DiagnosticsTable, TheMatcher) {
  EXPECT_TRUE(diagnostic_matches(diagnostic::UNKNOWN_VERSION, "unknown version (5)."));
  EXPECT_TRUE(diagnostic_matches(diagnostic::UNKNOWN_VERSION, "unknown version (-12)."));
  EXPECT_FALSE(diagnostic_matches(diagnostic::UNKNOWN_VERSION, "unknown version ()."));
  EXPECT_FALSE(diagnostic_matches(diagnostic::UNKNOWN_VERSION, "unknown version (5x)."));
  EXPECT_TRUE(diagnostic_matches(diagnostic::READ_ERROR, "read error: Is a directory."));
  EXPECT_FALSE(diagnostic_matches(diagnostic::READ_ERROR, "read error: ."));
  EXPECT_FALSE(diagnostic_matches(diagnostic::UNEXPECTED_EOF, "unexpected end of file"));
  EXPECT_FALSE(diagnostic_matches(diagnostic::UNEXPECTED_EOF, "unexpected end of file.."));
  EXPECT_TRUE(diagnostic_matches(diagnostic::MATERIAL_MISCOUNTED,
                                 "public key material of 12 octets, not the 10 of its count."));
}

// The diagnostics of every build, the modern listing's included, are in the
// README; those of the listing inside compressed data in
// docs/compression.md, which also names the others that reach it.
TEST(DiagnosticsDocs, TheReadmeListsThoseOfEveryBuild) {
  Listed want;
  for (const Diagnostic& d : DIAGNOSTICS)
    if (!d.compression_only) want[d.format] = d.severity;
  EXPECT_EQ(as_formats(readme_diagnostics()), want);
}

TEST(DiagnosticsDocs, CompressionMdListsThoseOfCompression) {
  Listed documented = as_formats(compression_doc_diagnostics());
  for (const auto& [format, severity] : table(true)) {
    ASSERT_TRUE(documented.count(format)) << format;
    EXPECT_EQ(documented[format], severity) << format;
  }
  const Listed all = table(false);
  for (const auto& [format, severity] : documented) {
    ASSERT_TRUE(all.count(format)) << "not a diagnostic of the program: " << format;
    EXPECT_EQ(all.at(format), severity) << format;
  }
}

TEST(DiagnosticsDocs, TheManPageListsThemAll) { EXPECT_EQ(as_formats(man_diagnostics()), table(false)); }

}  // namespace
