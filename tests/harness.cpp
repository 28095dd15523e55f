/*
 * Runs vorpex on given arguments and input, gathers what it writes with its exit status, and
 * supplies text helpers for building inputs and explaining mismatches. Input and captured output
 * live in temporary files, so the in-process path and the forked path share the same setup and the
 * same collecting step. Both then pass through a normalizing step that makes the result
 * independent of the optional libraries in the build, unless the caller asks for the raw output.
 * The run must have ended before its streams are read back, since reading rewinds them and
 * collecting closes them.
 */
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "test_paths.h"
#include "vorpex.h"

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison shows the
// output as text with real line breaks.
void PrintTo(const Result& r, std::ostream* os) {
  *os << "status " << r.status << "\n--- out ---\n" << r.out << "\n--- err ---\n" << r.err;
}

std::string hex(std::string_view text) {
  std::string bytes;
  // The high digit waiting for its partner, or -1 between octets. It survives skipped characters,
  // so "8 0" gives the same octet as "80".
  int hi = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c == ' ' || c == '\n' || c == '\t' || c == '|')
      continue;
    else
      throw std::invalid_argument("bad hex text");
    if (hi < 0) {
      hi = v;
    } else {
      // For "3c", hi is 3 and v is 12, so the octet is 3 << 4 | 12 = 0x3c.
      bytes.push_back(static_cast<char>(hi << 4 | v));
      hi = -1;
    }
  }
  if (hi >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

Argv::Argv(const std::string& argv0, const std::vector<std::string>& args) : storage_{argv0} {
  storage_.insert(storage_.end(), args.begin(), args.end());
  // Taken after storage_ has its final size: a later insertion could move the strings and leave
  // these pointers dangling.
  for (auto& s : storage_) pointers_.push_back(s.data());
  // execv finds the end of the vector by this null; argc() counts storage_ and so leaves it out.
  pointers_.push_back(nullptr);
}

FILE* file_with(std::string_view data) {
  FILE* f = std::tmpfile();
  if (!f) throw std::runtime_error("tmpfile");
  std::fwrite(data.data(), 1, data.size(), f);
  // Rewinding also writes out the buffered data and moves the descriptor's offset to 0, which a
  // child started on fileno(f) shares.
  std::rewind(f);
  return f;
}

std::string slurp(FILE* f) {
  std::string s;
  std::fflush(f);
  // A child that wrote through the same open file left the shared offset at the end of its output,
  // so reading has to go back first.
  std::rewind(f);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

pid_t spawn(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd, const std::string& argv0,
            int close_fd) {
  // Built before the fork, so that the child has no memory to allocate before execv.
  Argv argv(argv0, args);
  pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across execv, so the program would otherwise inherit that
    // from the test process.
    std::signal(SIGPIPE, SIG_DFL);
    dup2(in_fd, 0);
    if (out_fd < 0)
      close(1);
    else
      dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Lets a caller drop the child's copy of a pipe end, for instance, which would otherwise keep
    // the pipe open.
    if (close_fd >= 0) close(close_fd);
    execv(VORPEX_BINARY, argv.argv());
    // Reached when execv fails. _exit skips the exit handlers and stdio flushing of the copied
    // test process, which could write its pending output twice; wait_for reports the failure as
    // status 127.
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error("fork");
  return pid;
}

int wait_for(pid_t pid) {
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A program ended by SIGPIPE, signal 13, gives 141.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string read_until_closed(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
      continue;
    }
    // An interrupted read has lost nothing and is retried; end of file and other errors return
    // what was gathered.
    if (n < 0 && errno == EINTR) continue;
    return text;
  }
}

std::string with_no_features(std::string out) {
  std::string built;
  if (compression_built) built += "\"compression\"";
  if (digests_built) built += std::string(built.empty() ? "" : ",") + "\"digests\"";
  if (built.empty()) return out;
  const std::string member = "\"features\":[" + built + "]";
  constexpr std::string_view START = "{\"record\":\"start\",";
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    // Restricting the change to lines that open as a start record leaves the same text elsewhere
    // in the listing alone.
    if (std::string_view(out).substr(at, end - at).starts_with(START)) {
      const size_t features = out.find(member, at);
      // A failed find gives npos, the largest size_t, so this test also covers a record without
      // the member.
      if (features < end) {
        out.replace(features, member.size(), "\"features\":[]");
        // The line has just become shorter by the names taken out: with "digests" alone, quotes
        // included, by 9 characters. Without this, the next search would start too far on and
        // could skip a line.
        end -= built.size();
      }
    }
    at = end + 1;
  }
  return out;
}

namespace {

// A run's outcome: `status` and what `out` and `err` hold. Closes the
// three streams.
Result outcome(int status, FILE* in, FILE* out, FILE* err) {
  // Braced initializers are evaluated in order, and both streams are read before they are closed
  // below.
  Result r{slurp(out), slurp(err), status};
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

// The listing as a build without the optional libraries writes it: without
// the lines and JSON members of computed fingerprints and key IDs, which
// only a build with VORPEX_DIGESTS writes, and only in the modern listing;
// and with the features of each JSON start record emptied.
Result as_a_minimal_build(const std::vector<std::string>& args, Result r) {
  r.out = with_no_features(std::move(r.out));
  bool modern = false;
  for (const std::string& a : args) modern = modern || a == "--modern" || a == "--json";
  if (!digests_built || !modern) return r;
  std::string out;
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    // The end includes the newline, so kept lines are copied unchanged and a last line without one
    // stays without it.
    end = end == std::string::npos ? r.out.size() : end + 1;
    std::string_view line(r.out.data() + at, end - at);
    if (!line.starts_with("\tComputed fingerprint - ") && !line.starts_with("\tComputed key ID - ")) out += line;
    at = end;
  }
  // JSON: the members are the last of a key packet's fields object, never
  // its first, and hold no object.
  for (size_t at; (at = out.find(",\"computed_")) != std::string::npos;) out.erase(at, out.find('}', at) + 1 - at);
  r.out = out;
  return r;
}

}  // namespace

Result run_with_digests(const std::vector<std::string>& args, std::string_view input) {
  Argv argv("vorpex", args);
  FILE* in = file_with(input);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  return outcome(vorpex_run(argv.argc(), argv.argv(), in, out, err), in, out, err);
}

Result run(const std::vector<std::string>& args, std::string_view input) {
  return as_a_minimal_build(args, run_with_digests(args, input));
}

Result run_process(const std::vector<std::string>& args, std::string_view input, const std::string& argv0) {
  FILE* in = file_with(input);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  // The call to wait_for is an argument of outcome, so the process has ended before its output
  // files are read.
  return as_a_minimal_build(args,
                            outcome(wait_for(spawn(args, fileno(in), fileno(out), fileno(err), argv0)), in, out, err));
}

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string line_diff(const std::string& expected, const std::string& actual) {
  // Lines keep their newlines, so that a missing final newline shows.
  auto split = [](const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      lines.push_back(text.substr(at, end - at));
      at = end;
    }
    return lines;
  };
  const std::vector<std::string> a = split(expected), b = split(actual);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  // The common tail stops where the common head ended, so no line counts twice: with two equal
  // lines expected and one of them written, head is 1, tail is 0, n is 1 and m is 0.
  const size_t n = a.size() - head - tail, m = b.size() - head - tail;
  // The edit of the differing middle: a longest common subsequence where it
  // is small enough to compute, else all of it removed and added.
  std::vector<char> ops;  // ' ', '-', '+'
  // The table takes (n + 1) * (m + 1) cells; the limit admits, for instance, 2000 differing lines
  // on both sides.
  if (n * m <= 4'000'000) {
    // lcs[i][j] is the length of the longest common subsequence of the middle parts from i and j
    // on. The extra row and column stay 0 for an exhausted side, and filling runs backwards
    // because a cell needs its later neighbours.
    std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
      for (size_t j = m; j-- > 0;)
        lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    size_t i = 0, j = 0;
    // Walks the table forwards, keeping equal lines and otherwise dropping the line whose loss
    // keeps the longer subsequence. A tie removes first, so a replaced line shows as "-" and then
    // "+".
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        ops.push_back(' ');
        ++i, ++j;
      } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
        ops.push_back('-');
        ++i;
      } else {
        ops.push_back('+');
        ++j;
      }
    }
  } else {
    ops.assign(n, '-');
    ops.insert(ops.end(), m, '+');
  }
  // The whole edit, with the equal lines around it, then cut to hunks.
  std::vector<std::pair<char, const std::string*>> all;
  // The entries point into a and b, which are const and outlive them.
  for (size_t k = 0; k < head; ++k) all.push_back({' ', &a[k]});
  size_t i = head, j = head;
  for (char op : ops) {
    if (op == ' ') {
      all.push_back({' ', &a[i++]});
      ++j;
    } else if (op == '-') {
      all.push_back({'-', &a[i++]});
    } else {
      all.push_back({'+', &b[j++]});
    }
  }
  for (size_t k = a.size() - tail; k < a.size(); ++k) all.push_back({' ', &a[k]});
  // Hunks: the changes less than seven equal lines apart, with three lines
  // of context around them.
  std::vector<size_t> changes;
  for (size_t k = 0; k < all.size(); ++k)
    if (all[k].first != ' ') changes.push_back(k);
  std::string out;
  size_t shown = 0;
  for (size_t c = 0; c < changes.size();) {
    size_t last = c;
    while (last + 1 < changes.size() && changes[last + 1] - changes[last] <= 7) ++last;
    // The test keeps the unsigned subtraction from wrapping when a change lies within the first
    // three lines.
    const size_t from = changes[c] >= 3 ? changes[c] - 3 : 0;
    // One past the last line shown: the last change, three lines of context, and one because the
    // bound is exclusive.
    const size_t to = std::min(all.size(), changes[last] + 4);
    // Line numbers start at 1. Removed lines advance the expected side, added lines the actual
    // side, and equal lines both.
    size_t line_a = 1, line_b = 1, count_a = 0, count_b = 0;
    for (size_t k = 0; k < from; ++k) {
      line_a += all[k].first != '+';
      line_b += all[k].first != '-';
    }
    for (size_t k = from; k < to; ++k) {
      count_a += all[k].first != '+';
      count_b += all[k].first != '-';
    }
    out += "@@ -" + std::to_string(line_a) + "," + std::to_string(count_a) + " +" + std::to_string(line_b) + "," +
           std::to_string(count_b) + " @@\n";
    for (size_t k = from; k < to; ++k) {
      // The count runs across hunks, so the 401st line ends the whole diff.
      if (++shown > 400) return out + "... (more lines differ)\n";
      const std::string& text = *all[k].second;
      out += all[k].first + text + (text.ends_with('\n') ? "" : "\n\\ No newline at end of file\n");
    }
    c = last + 1;
  }
  return out;
}

std::string test_path(const std::string& relative) { return std::string(TEST_SOURCE_DIR) + "/" + relative; }

std::string read_test_file(const std::string& relative) {
  std::ifstream f(test_path(relative), std::ios::binary);
  if (!f) throw std::runtime_error("missing test file " + relative);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// GoogleTest accepts letters, digits and underscores in a parameterized test's name and needs the
// names in a suite to be unique. "a-b" and "a b" both become "a_b", so cases of one table must
// differ in more than punctuation.
std::string case_name(const std::string& name) {
  std::string s;
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (char ch : name) s += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return s;
}
