// In-process runs on streams the ordinary harness cannot make: an input
// that fails with a read error, an input read from a pipe, and an output of
// the caller's choice.
#pragma once

#include <unistd.h>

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
// `out` when it is given (and is then not captured), else it is captured,
// with the JSON features emptied as `run` has them.
// Closes `in` and `out`.
inline Result run_streams(const std::vector<std::string>& args, FILE* in, FILE* out = nullptr) {
  Argv argv("vorpex", args);
  FILE* captured = out ? out : std::tmpfile();
  FILE* err = std::tmpfile();
  Result r;
  r.status = vorpex_run(argv.argc(), argv.argv(), in, captured, err);
  if (!out) r.out = with_no_features(slurp(captured));
  r.err = slurp(err);
  std::fclose(in);
  std::fclose(captured);
  std::fclose(err);
  return r;
}

// The same run as `run` with the input read from a pipe, which cannot seek:
// a writer process feeds it while the run reads.
inline Result run_pipe(const std::vector<std::string>& args, const std::string& input) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t writer = fork();
  if (writer == 0) {
    close(fds[0]);
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  Result r = run_streams(args, fdopen(fds[0], "rb"));
  wait_for(writer);
  return r;
}
