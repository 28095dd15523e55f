// In-process runs on streams the ordinary harness cannot make: an input
// that fails with a read error, and an output of the caller's choice.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "vorpex.h"

namespace streams_detail {

struct FailingInput {
  std::string data;
  size_t at = 0;
  int error;
};

inline ssize_t failing_read(void* cookie, char* buf, size_t size) {
  auto* f = static_cast<FailingInput*>(cookie);
  if (f->at == f->data.size()) {
    errno = f->error;
    return -1;
  }
  size_t n = f->data.size() - f->at < size ? f->data.size() - f->at : size;
  std::memcpy(buf, f->data.data() + f->at, n);
  f->at += n;
  return static_cast<ssize_t>(n);
}

inline int failing_close(void* cookie) {
  delete static_cast<FailingInput*>(cookie);
  return 0;
}

}  // namespace streams_detail

// A read stream that delivers `data` and then fails with `error` (never
// reaching the end of the input).
inline FILE* failing_input(const std::string& data, int error = EIO) {
  cookie_io_functions_t io{};
  io.read = streams_detail::failing_read;
  io.close = streams_detail::failing_close;
  return fopencookie(new streams_detail::FailingInput{data, 0, error}, "r", io);
}

// One in-process run (argv[0] "vorpex") reading `in`. The listing goes to
// `out` when it is given (and is then not captured), else it is captured.
// Closes `in` and `out`.
inline Result run_streams(const std::vector<std::string>& args, FILE* in, FILE* out = nullptr) {
  Argv argv("vorpex", args);
  FILE* captured = out ? out : std::tmpfile();
  FILE* err = std::tmpfile();
  Result r;
  r.status = vorpex_run(argv.argc(), argv.argv(), in, captured, err);
  if (!out) r.out = slurp(captured);
  r.err = slurp(err);
  std::fclose(in);
  std::fclose(captured);
  std::fclose(err);
  return r;
}
