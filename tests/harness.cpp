#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "test_paths.h"
#include "vorpex.h"

void PrintTo(const Result& r, std::ostream* os) {
  *os << "status " << r.status << "\n--- out ---\n" << r.out << "\n--- err ---\n" << r.err;
}

std::string hex(std::string_view text) {
  std::string bytes;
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
      bytes.push_back(static_cast<char>(hi << 4 | v));
      hi = -1;
    }
  }
  if (hi >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

namespace {

std::string slurp(FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

FILE* file_with(std::string_view data) {
  FILE* f = std::tmpfile();
  if (!f) throw std::runtime_error("tmpfile");
  std::fwrite(data.data(), 1, data.size(), f);
  std::rewind(f);
  return f;
}

}  // namespace

Result run(const std::vector<std::string>& args, std::string_view input) {
  std::vector<std::string> storage{"vorpex"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  FILE* in = file_with(input);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  Result r;
  r.status = vorpex_run(static_cast<int>(storage.size()), argv.data(), in, out, err);
  std::fflush(out);
  std::fflush(err);
  r.out = slurp(out);
  r.err = slurp(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

Result run_process(const std::vector<std::string>& args, std::string_view input, const std::string& argv0) {
  FILE* in = file_with(input);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  std::vector<std::string> storage{argv0};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(in), 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    execv(VORPEX_BINARY, argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Result r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = slurp(out);
  r.err = slurp(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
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

std::string case_name(const std::string& name) {
  std::string s;
  for (char ch : name) s += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return s;
}
