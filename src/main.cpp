// The process entry: one run on the process's own streams.
#include <cstdio>
#include <cstdlib>

#include "vorpex.h"

int main(int argc, char** argv) {
  // The listing is buffered by the output layer itself, which needs every
  // write to reach the descriptor at once to see a write error in time.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // Standard input's buffer lives in this frame, which std::exit never
  // leaves: the streams are closed while it is still there.
  char stdin_buffer[1 << 16];
  std::setvbuf(stdin, stdin_buffer, _IOFBF, sizeof stdin_buffer);
  std::exit(vorpex_run(argc, argv, stdin, stdout, stderr));
}
