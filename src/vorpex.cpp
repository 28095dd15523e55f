// The run: options, diagnostics, the output layer and the body byte printers.
#include "vorpex.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "version.h"

int aflag, gflag, iflag, lflag, mflag, pflag, uflag;

namespace {

constexpr string vorpex_version = VORPEX_RELEASE ", an OpenPGP packet lister; no warranty";

// Thrown to end the run: by warn_exit (status 1), usage and version (0).
struct RunEnd {
  int status;
};

string prog = "";
FILE* err_stream = stderr;

string getprog() { return prog; }

void setprog(string p) {
  string slash = p ? std::strrchr(p, '/') : nullptr;
  prog = slash ? slash + 1 : (p ? p : "");
}

// ---- output layer ----
//
// The listing is collected in one buffer and written in large blocks. On a
// terminal the buffer is written at every newline, as a line-buffered stdout
// would be, so that the listing and the diagnostics interleave as expected.

constexpr size_t OUT_CAP = size_t{1} << 16;
char out_buf[OUT_CAP];
size_t out_len;
FILE* out_stream = stdout;
bool out_is_terminal;
bool out_failed;  // a write error has been reported; nothing more is written

void out_flush() {
  if (out_len == 0 || out_failed) {
    out_len = 0;
    return;
  }
  size_t want = out_len;
  out_len = 0;
  size_t n = std::fwrite(out_buf, 1, want, out_stream);
  int e = errno;
  if (n != want || std::ferror(out_stream)) {
    out_failed = true;
    warn_exit("write error: %s.", std::strerror(e));
  }
}

// Room for at least `n` (at most OUT_CAP) more characters.
char* out_reserve(size_t n) {
  if (OUT_CAP - out_len < n) out_flush();
  return out_buf + out_len;
}

void out_commit(size_t n) { out_len += n; }

void out_line_check(const char* p, size_t n) {
  if (out_is_terminal && std::memchr(p, '\n', n)) out_flush();
}

// Two hex digits and a blank per octet, "%02x " for every value.
constexpr std::array<std::array<char, 3>, 256> make_hex_table(bool upper) {
  std::array<std::array<char, 3>, 256> t{};
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int i = 0; i < 256; ++i) t[i] = {digits[i >> 4], digits[i & 15], ' '};
  return t;
}
constexpr auto HEX_LOWER = make_hex_table(false);
constexpr auto HEX_UPPER = make_hex_table(true);

// The "-g" form: printable octets (0x20..0x7E, isprint in the C locale) as
// themselves, all others as "\x%02x".
inline size_t put_gdump_octet(char* d, byte c) {
  if (c >= 0x20 && c <= 0x7e) {
    d[0] = static_cast<char>(c);
    return 1;
  }
  d[0] = '\\';
  d[1] = 'x';
  d[2] = HEX_LOWER[c][0];
  d[3] = HEX_LOWER[c][1];
  return 4;
}

// Octets copied to a terminal that would act as terminal controls.
inline bool is_terminal_control(byte c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f; }

[[noreturn]] void usage() {
  std::fprintf(err_stream, "%s -h|-v\n", getprog());
  std::fprintf(err_stream, "%s [-agilmpu] [PGPfile]\n", getprog());
  std::fputs("\t -h -- displays this help\n", err_stream);
  std::fputs("\t -v -- displays version\n", err_stream);
  std::fputs("\t -a -- accepts ASCII input only\n", err_stream);
  std::fputs("\t -g -- selects alternate dump format\n", err_stream);
  std::fputs("\t -i -- dumps integer packets\n", err_stream);
  std::fputs("\t -l -- dumps literal packets\n", err_stream);
  std::fputs("\t -m -- dumps marker packets\n", err_stream);
  std::fputs("\t -p -- dumps private packets\n", err_stream);
  std::fputs("\t -u -- displays UTC time\n", err_stream);
  throw RunEnd{0};
}

[[noreturn]] void version() {
  std::fprintf(err_stream, "%s version %s\n", getprog(), vorpex_version);
  throw RunEnd{0};
}

void vwarning(string fmt, va_list ap) {
  std::fprintf(err_stream, "%s: ", getprog());
  if (fmt) std::vfprintf(err_stream, fmt, ap);
  std::fputc('\n', err_stream);
}

void run(int argc, char** argv, FILE*& opened) {
  aflag = gflag = iflag = lflag = mflag = pflag = uflag = 0;
  setprog(argc > 0 ? argv[0] : nullptr);

  // A fresh scan of the arguments on every run (0 makes glibc's getopt
  // reinitialise itself). Its complaint about an unknown letter is written
  // here, in its own words, so that it goes to the run's error stream.
  optind = 0;
  opterr = 0;
  for (;;) {
    int c = getopt(argc, argv, "hvagilmpu");
    if (c == -1) break;
    switch (c) {
      case 'h': usage();
      case 'v': version();
      case 'a': ++aflag; break;
      case 'g': ++gflag; break;
      case 'i': ++iflag; break;
      case 'l': ++lflag; break;
      case 'm': ++mflag; break;
      case 'p': ++pflag; break;
      case 'u': ++uflag; break;
      default:
        std::fprintf(err_stream, "%s: invalid option -- '%c'\n", argv[0], optopt);
        usage();
    }
  }

  if (argc - optind > 0) {
    opened = std::fopen(argv[optind], "rb");
    if (!opened) warn_exit("can't open %s.", argv[optind]);
    buffer_reset(opened);
  }
  parse_packet();
}

}  // namespace

int vorpex_run(int argc, char** argv, FILE* in, FILE* out, FILE* err) {
  err_stream = err;
  out_stream = out;
  out_len = 0;
  out_failed = false;
  int fd = fileno(out);
  out_is_terminal = fd >= 0 && isatty(fd);
  buffer_reset(in);
  types_reset();
  keys_reset();
  signature_reset();
  tagfuncs_reset();

  int status = 0;
  FILE* opened = nullptr;
  try {
    run(argc, argv, opened);
  } catch (const RunEnd& end) {
    status = end.status;
  }
  // Whatever was listed stays listed, also after a fatal diagnostic.
  try {
    out_flush();
    if (!out_failed && std::fflush(out_stream) != 0) {
      out_failed = true;
      warn_exit("write error: %s.", std::strerror(errno));
    }
  } catch (const RunEnd& end) {
    status = end.status;
  }
  if (opened) std::fclose(opened);
  return status;
}

void warning(string fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vwarning(fmt, ap);
  va_end(ap);
}

void warn_exit(string fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vwarning(fmt, ap);
  va_end(ap);
  throw RunEnd{1};
}

// ---- output ----

void print(string fmt, ...) {
  // Every format of the listing is short: it is formatted straight into the
  // buffer, with the whole buffer as room for an unexpectedly long result.
  constexpr size_t ROOM = 512;
  char* d = out_reserve(ROOM);
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(d, OUT_CAP - out_len, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  size_t len = std::min(static_cast<size_t>(n), OUT_CAP - out_len - 1);
  out_commit(len);
  out_line_check(d, len);
}

void print_bytes(const char* p, size_t n) {
  const char* start = p;
  size_t total = n;
  while (n > 0) {
    size_t room = OUT_CAP - out_len;
    if (room == 0) {
      out_flush();
      room = OUT_CAP;
    }
    size_t k = n < room ? n : room;
    std::memcpy(out_buf + out_len, p, k);
    out_len += k;
    p += k;
    n -= k;
  }
  out_line_check(start, total);
}

void print_text(string s) { print_bytes(s, std::strlen(s)); }

void put(string s) {
  print_bytes(s, std::strlen(s));
  print_char('\n');
}

void print_char(char c) {
  if (out_len == OUT_CAP) out_flush();
  out_buf[out_len++] = c;
  if (c == '\n' && out_is_terminal) out_flush();
}

// ---- body byte printers ----

void skip(int len) {
  const byte* p;
  while (len > 0) len -= Getc_run(&p, static_cast<unsigned int>(len));
}

void dump(int len) {
  if (gflag) {
    gdump(len);
    return;
  }
  const byte* p;
  while (len > 0) {
    int n = Getc_run(&p, static_cast<unsigned int>(len));
    len -= n;
    char* d = out_reserve(3 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) std::memcpy(d + 3 * i, HEX_LOWER[p[i]].data(), 3);
    out_commit(3 * static_cast<size_t>(n));
  }
}

void pdump(int len) {
  if (gflag) {
    gdump(len);
    return;
  }
  const byte* p;
  while (len > 0) {
    int n = Getc_run(&p, static_cast<unsigned int>(len));
    len -= n;
    if (!out_is_terminal) {
      print_bytes(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      continue;
    }
    // Terminal controls from the input are shown, not obeyed.
    for (int i = 0; i < n; ++i) {
      char* d = out_reserve(4);
      if (is_terminal_control(p[i])) {
        out_commit(put_gdump_octet(d, p[i]));
      } else {
        *d = static_cast<char>(p[i]);
        out_commit(1);
        if (p[i] == '\n') out_flush();
      }
    }
  }
}

void kdump(int len) {
  print_bytes("0x", 2);
  const byte* p;
  while (len > 0) {
    int n = Getc_run(&p, static_cast<unsigned int>(len));
    len -= n;
    char* d = out_reserve(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) std::memcpy(d + 2 * i, HEX_UPPER[p[i]].data(), 2);
    out_commit(2 * static_cast<size_t>(n));
  }
}

void gdump(int len) {
  const byte* p;
  while (len > 0) {
    int n = Getc_run(&p, static_cast<unsigned int>(len));
    len -= n;
    char* d = out_reserve(4 * static_cast<size_t>(n));
    size_t k = 0;
    for (int i = 0; i < n; ++i) k += put_gdump_octet(d + k, p[i]);
    out_commit(k);
  }
}
