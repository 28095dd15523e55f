// The byte source: a 512-octet block buffer behind Getc1 and Getc, refilled
// by a chain of readers, either the binary reader or the two readers of
// ASCII armor (RFC 4880, section 6). Also the compressed data packet, whose
// body a build with zlib and libbz2 reads as a nested stream: its state is
// kept aside and a decompressing reader put on top of the chain.
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "vorpex.h"

namespace {

constexpr unsigned int BLOCK = 512;

FILE* input = stdin;

byte d_buf3[BLOCK];
byte* block_buf = d_buf3;  // the block that the top reader refills
unsigned int block_size = BLOCK;
byte* NEXT_IN;
unsigned int AVAIL_COUNT;
unsigned int MAGIC_COUNT;
reader d_func3;
reader d_func1;

// A read error is reported as such, never taken for the end of the input.
// The octets read before it are still delivered; the next read reports it.
int pending_read_errno;

[[noreturn]] void read_error(int e) { warn_exit("read error: %s.", std::strerror(e)); }

void check_read_error() {
  if (std::ferror(input)) read_error(errno);
}

int read_binary(byte* p, unsigned int max) {
  if (pending_read_errno) read_error(pending_read_errno);
  size_t n = std::fread(p, 1, max, input);
  if (n < max && std::ferror(input)) {
    if (n == 0) read_error(errno);
    pending_read_errno = errno;
  }
  return static_cast<int>(n);
}

// ---- armored input ----

byte tmpbuf[BLOCK];
byte d_buf1[BLOCK];
int radix64_found;    // the blank line after the armor headers has been read
int radix64_done;     // the radix-64 data has ended
byte* decode_q;       // first value of d_buf1 not yet decoded
unsigned int decode_avail;
int decode_done;

// The class of each character: a radix-64 digit (RFC 4648 alphabet) 0..63,
// -2 for '=', -3 for line feed, -4 for carriage return, -1 illegal.
constexpr std::array<signed char, 128> make_base256() {
  std::array<signed char, 128> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<signed char>(i);
    t['a' + i] = static_cast<signed char>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<signed char>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  t['='] = -2;
  t['\n'] = -3;
  t['\r'] = -4;
  return t;
}
constexpr auto base256 = make_base256();

// One line of the armor search, read as fgets does with room for 511
// characters: a longer line comes in pieces, each taken as a line.
bool read_line() {
  if (std::fgets(reinterpret_cast<char*>(tmpbuf), BLOCK, input)) return true;
  check_read_error();
  return false;
}

// Not blank unless only whitespace stands before the first line end; a
// piece with no line end at all is not blank.
bool line_not_blank(const byte* s) {
  for (;; ++s) {
    if (*s == '\n' || *s == '\r') return false;
    if (!std::isspace(*s)) return true;
  }
}

// After the data has ended the rest of the input is read and thrown away.
void drain_input() {
  while (std::fread(tmpbuf, 1, BLOCK, input) == BLOCK) {
  }
  check_read_error();
}

int read_radix64(byte* p, unsigned int max) {
  if (radix64_done) return 0;
  if (!radix64_found) {
    for (;;) {
      if (!read_line()) warn_exit("can't find PGP armor boundary.");
      const char* line = reinterpret_cast<const char*>(tmpbuf);
      // The opening line of a clear-signed message is passed over: its
      // signature block comes later in the text.
      if (std::strncmp(line, "-----BEGIN PGP", 14) == 0 &&
          std::strncmp(line, "-----BEGIN PGP SIGNED", 21) != 0)
        break;
    }
    do {
      if (!read_line()) warn_exit("can't find PGP armor.");
    } while (line_not_blank(tmpbuf));
    radix64_found = 1;
  }
  if (max == 0) return 0;

  unsigned int count = 0;
  int lf = 0;
  int cr = 0;
  for (;;) {
    int ch = getc_unlocked(input);
    if (ch == EOF) {
      check_read_error();
      radix64_done = 1;
      return static_cast<int>(count);
    }
    int v = ch < 128 ? base256[static_cast<unsigned>(ch)] : -1;
    if (v >= 0) {
      p[count++] = static_cast<byte>(v);
      lf = cr = 0;
      if (count == max) return static_cast<int>(count);
      continue;
    }
    // Two line ends of one kind with no digit between them: an empty line.
    if (v == -3) {
      if (++lf > 1) break;
      continue;
    }
    if (v == -4) {
      if (++cr > 1) break;
      continue;
    }
    if (v == -1) warning("illegal radix64 character.");
    break;  // '=' (the pad or the checksum line), an empty line, or illegal
  }
  drain_input();
  radix64_done = 1;
  return static_cast<int>(count);
}

int decode_radix64(byte* p, unsigned int max) {
  if (decode_done) return 0;
  unsigned int n = 0;
  while (n + 3 < max) {
    if (decode_avail <= 3) {
      std::memmove(d_buf1, decode_q, decode_avail);
      int got = d_func1(d_buf1 + decode_avail, BLOCK - decode_avail);
      decode_q = d_buf1;
      decode_avail += static_cast<unsigned int>(got);
      if (got == 0) {
        decode_done = 1;
        const byte* c = decode_q;
        switch (decode_avail) {
          case 1:
            warning("illegal radix64 length.");
            return static_cast<int>(n);
          case 2:
            p[n] = static_cast<byte>(c[0] << 2 | c[1] >> 4);
            return static_cast<int>(n + 1);
          case 3:
            p[n] = static_cast<byte>(c[0] << 2 | c[1] >> 4);
            p[n + 1] = static_cast<byte>(c[1] << 4 | c[2] >> 2);
            return static_cast<int>(n + 2);
          default:
            return static_cast<int>(n);
        }
      }
      if (decode_avail <= 3) continue;
    }
    const byte* c = decode_q;
    p[n] = static_cast<byte>(c[0] << 2 | c[1] >> 4);
    p[n + 1] = static_cast<byte>(c[1] << 4 | c[2] >> 2);
    p[n + 2] = static_cast<byte>(c[2] << 6 | c[3]);
    n += 3;
    decode_q += 4;
    decode_avail -= 4;
  }
  return static_cast<int>(n);
}

[[noreturn]] void unexpected_eof() { warn_exit("unexpected end of file."); }

bool refill() {
  int got = d_func3(block_buf, block_size);
  AVAIL_COUNT = static_cast<unsigned int>(got);
  if (got == 0) return false;
  NEXT_IN = block_buf;
  return true;
}

}  // namespace

void buffer_reset(FILE* in) {
  input = in;
  NEXT_IN = nullptr;
  AVAIL_COUNT = 0;
  MAGIC_COUNT = 0;
  d_func1 = nullptr;
  d_func3 = nullptr;
  block_buf = d_buf3;
  block_size = BLOCK;
  pending_read_errno = 0;
  radix64_found = 0;
  radix64_done = 0;
  decode_q = d_buf1;
  decode_avail = 0;
  decode_done = 0;
  if constexpr (compression_built) inflate_reset();
}

int peek_input() {
  int c = std::getc(input);
  if (c == EOF) {
    check_read_error();
    return -1;
  }
  std::ungetc(c, input);
  return c;
}

void set_binary() {
  d_func1 = nullptr;
  d_func3 = read_binary;
}

void set_armor() {
  d_func1 = read_radix64;
  d_func3 = decode_radix64;
}

int Getc1() {
  if (AVAIL_COUNT == 0 && !refill()) return -1;
  --AVAIL_COUNT;
  ++MAGIC_COUNT;
  return *NEXT_IN++;
}

int Getc() {
  int c = Getc1();
  if (c == -1) unexpected_eof();
  return c;
}

int Getc_run(const byte** p, unsigned int want) {
  if (AVAIL_COUNT == 0 && !refill()) unexpected_eof();
  unsigned int n = want < AVAIL_COUNT ? want : AVAIL_COUNT;
  *p = NEXT_IN;
  NEXT_IN += n;
  AVAIL_COUNT -= n;
  MAGIC_COUNT += n;
  return static_cast<int>(n);
}

int Getc1_run(const byte** p, unsigned int want) {
  if (AVAIL_COUNT == 0 && !refill()) return 0;
  unsigned int n = want < AVAIL_COUNT ? want : AVAIL_COUNT;
  *p = NEXT_IN;
  NEXT_IN += n;
  AVAIL_COUNT -= n;
  MAGIC_COUNT += n;
  return static_cast<int>(n);
}

void source_save(ByteSource& s) { s = {d_func3, block_buf, block_size, NEXT_IN, AVAIL_COUNT, MAGIC_COUNT}; }

void source_restore(const ByteSource& s) {
  d_func3 = s.top;
  block_buf = s.block;
  block_size = s.size;
  NEXT_IN = s.next;
  AVAIL_COUNT = s.avail;
  MAGIC_COUNT = s.count;
}

void source_open(reader top, byte* block, unsigned int size) {
  source_restore({top, block, size, block, 0, 0});
}

void Getc_resetlen() { MAGIC_COUNT = 0; }

int Getc_getlen() { return static_cast<int>(MAGIC_COUNT); }

// RFC 4880, section 5.6. The algorithm is named; a build with zlib and
// libbz2 then lists the packets inside, other builds end the run.
void Compressed_Data_Packet(int len) {
  int alg = Getc();
  comp_algs(static_cast<unsigned int>(alg));
  if constexpr (compression_built) {
    if (alg <= 3) {
      list_compressed(alg, len);
      return;
    }
  }
  warn_exit("can't uncompress without zlib/bzip2.");
}
