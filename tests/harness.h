// Test harness: runs vorpex in-process or as a process and captures what it
// writes, so that a case reads as arguments, input and exact results.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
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
//
// A build with VORPEX_DIGESTS adds to the modern listing of each key packet
// its computed fingerprint and key ID, and the JSON start record names the
// optional libraries of the build in "features". run and run_process return
// what a build without them writes: without those lines (and JSON members),
// and with "features":[], so that one expected listing serves every build;
// run_with_digests returns the output as it is, for the tests of the
// computed values (tests/test_fingerprint.cpp) and of the features.
Result run(const std::vector<std::string>& args, std::string_view input);
Result run_with_digests(const std::vector<std::string>& args, std::string_view input);

// `out` with the "features" array of each JSON start record emptied, as a
// build without the optional libraries writes it.
std::string with_no_features(std::string out);

// One run of the built program as a process. `argv0` replaces argv[0].
Result run_process(const std::vector<std::string>& args, std::string_view input, const std::string& argv0 = "vorpex");

// The pieces the runs are made of, for tests that need a run of their own.

// An argument vector: `argv0`, then `args`, then a null pointer.
class Argv {
 public:
  Argv(const std::string& argv0, const std::vector<std::string>& args);
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

// A temporary file holding `data`, positioned at its start.
FILE* file_with(std::string_view data);

// All that a stream holds, from its start (after flushing what it buffers).
std::string slurp(FILE* f);

// Starts the built program with `argv0` and `args`, standard input, output
// and error on the given descriptors (standard output closed when `out_fd`
// is negative) and SIGPIPE at its default action. `close_fd`, when not
// negative, is closed in the program before it starts.
pid_t spawn(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd,
            const std::string& argv0 = "vorpex", int close_fd = -1);

// Waits for `pid`: its exit status, or 128 plus the signal that ended it.
int wait_for(pid_t pid);

// All that can be read from `fd` until its writers are gone: the end of a
// pipe, or EIO from a pseudo-terminal whose last writer has closed it.
std::string read_until_closed(int fd);

// The lines of `text`, without their newlines.
std::vector<std::string> lines_of(const std::string& text);

// The lines that differ between `expected` and `actual`, as a unified diff
// ("-" expected, "+" actual) with three lines of context, cut after a few
// hundred lines.
std::string line_diff(const std::string& expected, const std::string& actual);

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

// The test name of a case of a table: its `name`, made an identifier.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return case_name(info.param.name);
  }
};

// A suite of table cases, each run in-process; expect_exact() expects the
// case's exact output, diagnostics and status.
class CaseTest : public testing::TestWithParam<Case> {
 protected:
  static void expect_exact() {
    const Case& c = GetParam();
    EXPECT_EQ(run(c.args, c.input), expected(c));
  }
};

// Sets TZ for the life of the object; each run calls tzset itself.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};
