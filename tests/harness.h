// Test harness: runs vorpex in-process or as a process and captures what it
// writes, so that a case reads as arguments, input and exact results.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Result {
  std::string out;
  std::string err;
  int status = -1;
};

inline bool operator==(const Result& a, const Result& b) {
  return a.out == b.out && a.err == b.err && a.status == b.status;
}
void PrintTo(const Result& r, std::ostream* os);

// Octets from hex text: pairs of hex digits; blanks, newlines and '|' are
// ignored, and '#' starts a comment to the end of the line.
std::string hex(std::string_view text);

// One in-process run with argv[0] "vorpex" and `args` after it.
Result run(const std::vector<std::string>& args, std::string_view input);

// One run of the built program as a process. `argv0` replaces argv[0].
Result run_process(const std::vector<std::string>& args, std::string_view input,
                   const std::string& argv0 = "vorpex");

// The contents of a file below tests/ (a path such as "data/gpg/x.gpg").
std::string read_test_file(const std::string& relative);
std::string test_path(const std::string& relative);

// One table-driven case: arguments, input octets and the exact outcome.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

inline Result expected(const Case& c) { return {c.out, c.err, c.status}; }

void PrintTo(const Case& c, std::ostream* os);

// A test name made of the case's name.
std::string case_name(const std::string& name);
