// The process entry: one run on the process's own streams.
#include <cstdio>

#include "run.h"

namespace {
char stdin_buffer[1 << 16];
}

int main(int argc, char** argv) {
  // The listing is buffered by the output layer itself, which needs every
  // write to reach the descriptor at once to see a write error in time.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, stdin_buffer, _IOFBF, sizeof stdin_buffer);
  return vorpex_run(argc, argv, stdin, stdout, stderr);
}
