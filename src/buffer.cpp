// The byte source: a block buffer behind Getc1 and Getc (512 octets for
// armor, 64 KiB for binary input), refilled by a chain of readers, either the
// binary reader or the two readers of ASCII armor (RFC 4880, section 6). Also
// the compressed data packet, whose body a build with zlib and libbz2 reads
// as a nested stream: its state is kept aside and a decompressing reader put
// on top of the chain.
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoders.h"
#include "output.h"
#include "run.h"
#include "source.h"

using namespace source_state;

namespace {

constexpr unsigned long long NO_FENCE = ~0ull;

unsigned long long stream_offset_here(Run& r) {
  return r.input.source.NEXT_IN ? r.input.source.block_offset +
                                      static_cast<unsigned long long>(r.input.source.NEXT_IN - r.input.source.block_buf)
                                : r.input.source.block_offset;
}
const Fence* acting_fence(Run& r) {
  if (r.input.source.fence_count == 0) return nullptr;
  const Fence& f = r.input.source.fences[r.input.source.fence_count - 1];
  return f.level == r.input.source.stream_level && f.at != NO_FENCE ? &f : nullptr;
}

void fence_clip(Run& r) {
  r.input.source.AVAIL_COUNT += r.input.source.clipped;
  r.input.source.clipped = 0;
  const Fence* f = acting_fence(r);
  if (!f || r.input.source.AVAIL_COUNT == 0) return;
  unsigned long long pos = stream_offset_here(r);
  if (f->at < pos + r.input.source.AVAIL_COUNT) {
    r.input.source.clipped =
        f->at <= pos ? r.input.source.AVAIL_COUNT : static_cast<unsigned int>(pos + r.input.source.AVAIL_COUNT - f->at);
    r.input.source.AVAIL_COUNT -= r.input.source.clipped;
  }
}

bool fence_reached(Run& r) {
  const Fence* f = acting_fence(r);
  return f && stream_offset_here(r) >= f->at;
}

unsigned long long fence_room(Run& r, unsigned long long want) {
  const Fence* f = acting_fence(r);
  if (!f) return want;
  unsigned long long pos = stream_offset_here(r);
  unsigned long long room = f->at > pos ? f->at - pos : 0;
  return room < want ? room : want;
}

[[noreturn]] void read_error(Run& r, int e) { warn_exit(r, diagnostic::READ_ERROR, std::strerror(e)); }

void check_read_error(Run& r) {
  if (std::ferror(r.input.source.input)) read_error(r, errno);
}

// A read that a signal interrupted (EINTR, in a host program whose handler
// was installed without SA_RESTART) has lost nothing: stdio keeps what it
// read, and the read is taken up again.
bool interrupted(Run& r) {
  if (!std::ferror(r.input.source.input) || errno != EINTR) return false;
  std::clearerr(r.input.source.input);
  return true;
}

// fread of `n` octets, taken up again after a signal.
size_t read_fully(Run& r, byte* p, size_t n) {
  size_t got = 0;
  do got += std::fread(p + got, 1, n - got, r.input.source.input);
  while (got < n && interrupted(r));
  return got;
}

// getc, taken up again after a signal.
int read_char(Run& r) {
  int c;
  do c = getc_unlocked(r.input.source.input);
  while (c == EOF && interrupted(r));
  return c;
}

// fgets, taken up again after a signal: a line of at most `size` - 1
// characters up to and with its line feed, then a NUL; false when the input
// ended before any character. (fgets cannot be taken up again: the
// characters it read before the signal are not counted.)
bool read_piece(Run& r, char* s, int size) {
  int n = 0;
  while (n < size - 1) {
    int c = read_char(r);
    if (c == EOF) break;
    s[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  s[n] = '\0';
  return n > 0;
}

int read_binary(Run& r, byte* p, unsigned int max) {
  if (r.input.source.pending_read_errno) read_error(r, r.input.source.pending_read_errno);
  size_t n = read_fully(r, p, max);
  if (n < max && std::ferror(r.input.source.input)) {
    if (n == 0) read_error(r, errno);
    r.input.source.pending_read_errno = errno;
  }
  return static_cast<int>(n);
}

// ---- armored input ----

// The class of each character: a radix-64 digit (RFC 4648 alphabet) 0..63,
// -2 for '=', -3 for line feed, -4 for carriage return, -1 illegal. The
// characters 128..255 are illegal too; they have entries so that a
// character is classed by one look-up.
constexpr std::array<signed char, 256> make_base256() {
  std::array<signed char, 256> t{};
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

// False at the end of the input.
bool read_text(Run& r) {
  size_t n = read_fully(r, r.input.source.text_buf, TEXT_BLOCK);
  if (n == 0) {
    check_read_error(r);
    return false;
  }
  r.input.source.text_next = r.input.source.text_buf;
  r.input.source.text_end = r.input.source.text_buf + n;
  return true;
}

#if defined(__SSE2__)
// `offset` in each octet of `x` that lies in lo..hi, 0 in the others. With
// the octets shifted so that lo becomes -128, the range is one signed
// comparison (characters 128..255 included, which wrap around).
template <int lo, int hi, int offset>
__m128i in_range(__m128i x) {
  __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(-128 - lo)));
  __m128i inside = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(-128 + hi - lo + 1)), shifted);
  return _mm_and_si128(inside, _mm_set1_epi8(static_cast<char>(offset)));
}

// `offset` in each octet of `x` that is `c`, 0 in the others.
template <int c, int offset>
__m128i equal_to(__m128i x) {
  __m128i equal = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(c)));
  return _mm_and_si128(equal, _mm_set1_epi8(static_cast<char>(offset)));
}
#endif

// Classes the characters at `s` while they are radix-64 digits, `n` at
// most, and stores their values at `p`; returns how many were digits. The
// values behind the last digit, up to `n`, may be overwritten.
size_t class_digits(const byte* s, byte* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen characters at a time: each is checked against the ranges of the
  // alphabet, and the offset of its range turns it into its value. Every
  // offset is non-zero, so a character with none is not a digit.
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i off = _mm_or_si128(_mm_or_si128(in_range<'A', 'Z', 0 - 'A'>(x), in_range<'a', 'z', 26 - 'a'>(x)),
                               _mm_or_si128(in_range<'0', '9', 52 - '0'>(x),
                                            _mm_or_si128(equal_to<'+', 62 - '+'>(x), equal_to<'/', 63 - '/'>(x))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_add_epi8(x, off));
    unsigned int other = static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(off, _mm_setzero_si128())));
    if (other != 0) return i + static_cast<size_t>(__builtin_ctz(other));
  }
#endif
  for (; i < n; ++i) {
    signed char v = base256[s[i]];
    if (v < 0) break;
    p[i] = static_cast<byte>(v);
  }
  return i;
}

// Packs `groups` groups of four values at `c` into three octets each at
// `d`, where one octet more than that may be written.
void pack_groups(const byte* c, byte* d, unsigned int groups) {
  unsigned int g = 0;
#if defined(__SSE2__)
  // Four groups at a time: each pair of values into twelve bits, each pair
  // of those into the 24 bits of the group, which go out most significant
  // octet first with one four-octet store (the fourth octet is the next
  // group's first, or the one more).
  const __m128i low_octet = _mm_set1_epi16(0xff);
  const __m128i by_4096_and_1 = _mm_set1_epi32(0x00011000);
  for (; g + 4 <= groups; g += 4, c += 16, d += 12) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(x, low_octet), 6), _mm_srli_epi16(x, 8));
    alignas(16) uint32_t bits[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bits), _mm_madd_epi16(pairs, by_4096_and_1));
    for (int k = 0; k < 4; ++k) {
      uint32_t octets = __builtin_bswap32(bits[k] << 8);
      std::memcpy(d + 3 * k, &octets, 4);
    }
  }
#endif
  for (; g < groups; ++g, c += 4, d += 3) {
    d[0] = static_cast<byte>(c[0] << 2 | c[1] >> 4);
    d[1] = static_cast<byte>(c[1] << 4 | c[2] >> 2);
    d[2] = static_cast<byte>(c[2] << 6 | c[3]);
  }
}

void keep_label(Run& r, const char* s) {
  size_t n = 0;
  while (s[n] != '\0' && s[n] != '\n' && s[n] != '\r' && std::strncmp(s + n, "-----", 5) != 0) ++n;
  std::memcpy(r.input.source.label_buf, s, n);
  r.input.source.label_len = n;
}

// One line of the armor search, read as fgets does with room for 511
// characters: a longer line comes in pieces, each taken as a line. The text
// that the data of an armored block read ahead of its end comes first: the
// modern listing goes on searching there for the next block.
bool read_line(Run& r) {
  size_t n = 0;
  while (r.input.source.text_next != r.input.source.text_end && n < BLOCK - 1) {
    byte c = *r.input.source.text_next++;
    r.input.source.tmpbuf[n++] = c;
    if (c == '\n') break;
  }
  if (n > 0 && (r.input.source.tmpbuf[n - 1] == '\n' || n == BLOCK - 1)) {
    r.input.source.tmpbuf[n] = '\0';
    return true;
  }
  char* rest = reinterpret_cast<char*>(r.input.source.tmpbuf + n);
  if (read_piece(r, rest, static_cast<int>(BLOCK - n))) return true;
  check_read_error(r);
  rest[0] = '\0';
  return n > 0;
}

// Not blank unless only whitespace stands before the first line end; a
// piece with no line end at all is not blank.
bool line_not_blank(const byte* s) {
  for (;; ++s) {
    if (*s == '\n' || *s == '\r') return false;
    if (!std::isspace(*s)) return true;
  }
}

// The search for a line that opens a further armored block in text that the
// classic listing throws away, by the rule of the armor search: it begins
// with "-----BEGIN PGP" and not with "-----BEGIN PGP SIGNED".
constexpr std::string_view SIGNED_OPENING = "-----BEGIN PGP SIGNED";
constexpr size_t OPENING_PREFIX = 14;  // "-----BEGIN PGP"
constexpr size_t NOT_AT_LINE_START = SIZE_MAX;

struct OpeningScan {
  size_t matched;  // characters of the line that match SIGNED_OPENING
  bool found;

  void feed(const byte* p, size_t n) {
    for (size_t i = 0; i < n && !found; ++i) {
      byte c = p[i];
      if (matched != NOT_AT_LINE_START && matched < SIGNED_OPENING.size() &&
          c == static_cast<byte>(SIGNED_OPENING[matched])) {
        ++matched;
        continue;
      }
      // A line that matched the opening and then not " SIGNED".
      if (matched >= OPENING_PREFIX && matched < SIGNED_OPENING.size()) found = true;
      matched = c == '\n' ? 0 : NOT_AT_LINE_START;
    }
  }
  void end() {
    if (matched >= OPENING_PREFIX && matched < SIGNED_OPENING.size()) found = true;
  }
};

// After the data has ended the rest of the input is read and thrown away;
// on a terminal, a further armored block in it is noted for the hint.
void drain_input(Run& r) {
  if (!r.hints_on) {
    while (read_fully(r, r.input.source.tmpbuf, BLOCK) == BLOCK) {
    }
    check_read_error(r);
    return;
  }
  OpeningScan scan{r.input.source.text_next > r.input.source.text_buf && r.input.source.text_next[-1] == '\n'
                       ? 0
                       : NOT_AT_LINE_START,
                   false};
  scan.feed(r.input.source.text_next, static_cast<size_t>(r.input.source.text_end - r.input.source.text_next));
  r.input.source.text_next = r.input.source.text_end;
  size_t n;
  while ((n = read_fully(r, r.input.source.tmpbuf, BLOCK)) > 0) scan.feed(r.input.source.tmpbuf, n);
  check_read_error(r);
  scan.end();
  if (scan.found) hint(r, HINT_ARMOR);
}

// ---- every armored block (the modern listing) ----
//
// The classic listing decodes the first block of the input and throws the
// rest away. The modern one reads on behind a block's data: the checksum
// line, if there is one (RFC 9580, section 6.1, makes it optional), is
// checked against the CRC-24 of the decoded octets, and the search for the
// next opening line starts where the block ended.

// The CRC-24 of RFC 4880, section 6.1, sixteen octets at a time (about
// three times as fast as one at a time): the CRC is kept in the top 24 bits
// of a 32-bit value, and table k gives the effect of an octet followed by k
// zero octets.
constexpr uint32_t CRC24_INIT = 0xB704CEu << 8;
constexpr uint32_t CRC24_POLY = 0x864CFBu << 8;
constexpr size_t CRC24_STRIDE = 16;

constexpr std::array<std::array<uint32_t, 256>, CRC24_STRIDE> make_crc24_tables() {
  std::array<std::array<uint32_t, 256>, CRC24_STRIDE> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ CRC24_POLY : crc << 1;
    t[0][i] = crc;
  }
  for (size_t k = 1; k < CRC24_STRIDE; ++k)
    for (size_t i = 0; i < 256; ++i) t[k][i] = t[k - 1][i] << 8 ^ t[0][t[k - 1][i] >> 24];
  return t;
}
constexpr auto CRC24 = make_crc24_tables();

uint32_t crc24_update(uint32_t crc, const byte* p, size_t n) {
  for (; n >= CRC24_STRIDE; n -= CRC24_STRIDE, p += CRC24_STRIDE) {
    // The CRC's octets go into the first four; the sixteen look-ups do not
    // depend on one another.
    uint32_t next = 0;
    for (size_t k = 0; k < CRC24_STRIDE; ++k) {
      uint32_t x = p[k];
      if (k < 4) x ^= crc >> (24 - 8 * k) & 0xff;
      next ^= CRC24[CRC24_STRIDE - 1 - k][x];
    }
    crc = next;
  }
  for (; n > 0; --n, ++p) crc = crc << 8 ^ CRC24[0][(crc >> 24 ^ *p) & 0xff];
  return crc;
}

void reset_armor_block(Run& r) {
  r.input.source.radix64_found = 0;
  r.input.source.radix64_done = 0;
  r.input.source.radix64_started = false;
  r.input.source.decode_q = r.input.source.d_buf1;
  r.input.source.decode_avail = 0;
  r.input.source.decode_done = 0;
  r.input.source.armor_crc = CRC24_INIT;
  r.input.source.armor_checksum = ArmorChecksum::absent;
  r.input.source.armor_checked = false;
}

// The checksum line behind the '=' at `s`: four radix-64 digits, then
// nothing but whitespace.
void read_checksum_line(Run& r, const byte* s) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    signed char d = base256[s[i]];
    if (d < 0) {
      armor_warning(r, diagnostic::ILLEGAL_ARMOR_CHECKSUM);
      r.input.source.armor_checksum = ArmorChecksum::unusable;
      return;
    }
    v = v << 6 | static_cast<uint32_t>(d);
  }
  for (s += 4; *s != '\0'; ++s) {
    if (!std::isspace(*s)) {
      armor_warning(r, diagnostic::ILLEGAL_ARMOR_CHECKSUM);
      r.input.source.armor_checksum = ArmorChecksum::unusable;
      return;
    }
  }
  r.input.source.armor_crc_line = v;
  r.input.source.armor_checksum = ArmorChecksum::present;
}

// What follows the data, which ended at the character of class `v`: a pad
// (then the checksum line may follow), the checksum line, or anything else,
// which the search for the next block then reads.
void read_armor_tail(Run& r, int v, bool line_start) {
  if (v == -2) {
    if (!read_line(r)) return;
    if (line_start) {
      read_checksum_line(r, r.input.source.tmpbuf);
      return;
    }
    // The pads and the end of the last data line have been read.
    if (!read_line(r)) return;
    if (r.input.source.tmpbuf[0] == '=')
      read_checksum_line(r, r.input.source.tmpbuf + 1);
    else
      r.input.source.line_held = true;
    return;
  }
  // A line that starts with something else ("-----END PGP"): the search
  // reads it whole.
  if (line_start && v == -1) --r.input.source.text_next;
}

// ---- the cleartext signature framework (the modern listing) ----
//

constexpr std::string_view CLEAR_PREFIX = "-----BEGIN PGP SIGNED";
constexpr size_t ARMOR_PREFIX_LEN = 14;  // "-----BEGIN PGP"

bool is_blank(byte c) { return c == ' ' || c == '\t'; }

// A run of the current line's octets, none of them a line feed.
void clear_text_run(Run& r, const byte* p, size_t n) {
  if (n == 0) return;
  if (r.input.source.clear.cr_held) {
    // Not followed by a line feed: a carriage return inside the line.
    r.input.source.clear.cr_held = false;
    ++r.input.source.clear.line_len;
    r.input.source.clear.line_hashed = r.input.source.clear.line_len;
  }
  if (p[n - 1] == '\r') {
    r.input.source.clear.cr_held = true;
    --n;
  }
  r.input.source.clear.line_open = true;
  size_t j = n;
  while (j > 0 && is_blank(p[j - 1])) --j;
  if (j > 0) r.input.source.clear.line_hashed = r.input.source.clear.line_len + static_cast<long long>(j);
  r.input.source.clear.line_len += static_cast<long long>(n);
}

void clear_line_end(Run& r, int end_len) {
  ++r.input.source.clear.lines;
  r.input.source.clear.octets += r.input.source.clear.line_len + end_len;
  r.input.source.clear.hashed += r.input.source.clear.line_hashed + 2;
  r.input.source.clear.last_end = end_len;
  r.input.source.clear.line_len = r.input.source.clear.line_hashed = 0;
  r.input.source.clear.line_open = false;
  r.input.source.clear.in_head = true;
  r.input.source.clear.head = 0;
}

// The head of a line has left the prefix "-----BEGIN PGP SIGNED" at its
// octet `c` (or has taken all of it): the line opens the signature's armor,
// is dash-escaped, or is text. Returns whether `c` was taken.
bool clear_classify(Run& r, byte c, bool whole_prefix) {
  r.input.source.clear.in_head = false;
  size_t k = r.input.source.clear.head;
  if (!whole_prefix && k >= ARMOR_PREFIX_LEN) {
    // As the classic search has it: "-----BEGIN PGP" and not
    // "-----BEGIN PGP SIGNED" opens the armor.
    std::memcpy(r.input.source.tmpbuf, CLEAR_PREFIX.data(), k);
    r.input.source.clear.armor_len = k;
    r.input.source.clear.mode = ClearMode::armor_line;
    return false;
  }
  if (!whole_prefix && k == 1 && c == ' ') {
    ++r.input.source.clear.escaped;
    if (r.input.source.clear.first_escaped == 0) r.input.source.clear.first_escaped = r.input.source.clear.lines + 1;
    r.input.source.clear.line_open = true;
    return true;
  }
  if (k > 0) {
    if (!r.input.source.clear.dash_warned) {
      r.input.source.clear.dash_warned = true;
      warning(r, diagnostic::CLEARTEXT_NOT_ESCAPED);
    }
    clear_text_run(r, reinterpret_cast<const byte*>(CLEAR_PREFIX.data()), k);
  }
  return false;
}

// Octets of the signed text; returns how many were taken, all of them
// unless the line that opens the signature's armor has been read.
size_t clear_text(Run& r, const byte* p, size_t n) {
  size_t i = 0;
  while (i < n && r.input.source.clear.mode == ClearMode::text) {
    if (r.input.source.clear.in_head) {
      byte c = p[i];
      if (r.input.source.clear.head < CLEAR_PREFIX.size() &&
          c == static_cast<byte>(CLEAR_PREFIX[r.input.source.clear.head])) {
        ++i;
        if (++r.input.source.clear.head == CLEAR_PREFIX.size()) clear_classify(r, 0, true);
        continue;
      }
      if (clear_classify(r, c, false)) ++i;
      continue;
    }
    const byte* q = p + i;
    const void* lf = std::memchr(q, '\n', n - i);
    size_t run = lf ? static_cast<size_t>(static_cast<const byte*>(lf) - q) : n - i;
    clear_text_run(r, q, run);
    i += run;
    if (lf) {
      ++i;
      int end_len = r.input.source.clear.cr_held ? 2 : 1;
      r.input.source.clear.cr_held = false;
      clear_line_end(r, end_len);
    }
  }
  return i;
}

// The line that opens the signature's armor, into tmpbuf as read_line
// would have read it: up to its line feed, at most 511 octets.
size_t clear_armor_line(Run& r, const byte* p, size_t n) {
  size_t i = 0;
  while (i < n && r.input.source.clear.armor_len < BLOCK - 1) {
    byte c = p[i++];
    r.input.source.tmpbuf[r.input.source.clear.armor_len++] = c;
    if (c == '\n') break;
  }
  if (r.input.source.clear.armor_len == BLOCK - 1 ||
      r.input.source.tmpbuf[r.input.source.clear.armor_len - 1] == '\n') {
    r.input.source.tmpbuf[r.input.source.clear.armor_len] = '\0';
    r.input.source.clear.mode = ClearMode::done;
  }
  return i;
}

bool is_name_octet(byte c) { return std::isalnum(c) || c == '-'; }

// The header line has ended (at its line feed).
void clear_header_end(Run& r) {
  ClearHeaderText& h = r.input.source.clear.line;
  if (h.value_len > 0 && h.value[h.value_len - 1] == '\r') --h.value_len;
  if (h.name_len != 4 || std::memcmp(h.name.data(), "Hash", 4) != 0) warning(r, diagnostic::CLEARTEXT_UNKNOWN_HEADER);
  if (r.input.source.clear.header_count < CLEAR_HEADERS)
    r.input.source.clear.headers[r.input.source.clear.header_count++] = h;
  else
    ++r.input.source.clear.headers_dropped;
}

void clear_header_start(Run& r) {
  r.input.source.clear.line.name_len = r.input.source.clear.line.value_len = 0;
  r.input.source.clear.line.cut = false;
  r.input.source.clear.blank_so_far = true;
  r.input.source.clear.in_value = r.input.source.clear.colon = false;
}

// A line where a header or the blank line was due is neither: the headers
// had no blank line after them, and this line is the first of the text.
void clear_not_header(Run& r) {
  warning(r, diagnostic::CLEARTEXT_NO_BLANK_LINE);
  r.input.source.clear.mode = ClearMode::text;
  r.input.source.clear.in_head = true;
  r.input.source.clear.head = 0;
  clear_text(r, reinterpret_cast<const byte*>(r.input.source.clear.line.name.data()),
             r.input.source.clear.line.name_len);
}

// Octets of the armor headers; returns how many were taken. A header is
// "Name: value"; a line of blanks (a carriage return among them) ends the
// headers.
size_t clear_headers(Run& r, const byte* p, size_t n) {
  ClearHeaderText& h = r.input.source.clear.line;
  for (size_t i = 0; i < n; ++i) {
    byte c = p[i];
    if (r.input.source.clear.in_value) {
      if (c == '\n') {
        clear_header_end(r);
        clear_header_start(r);
      } else if (h.value_len < CLEAR_VALUE) {
        h.value[h.value_len++] = static_cast<char>(c);
      } else if (c != '\r') {
        if (!h.cut) warning(r, diagnostic::CLEARTEXT_HEADER_CUT);
        h.cut = true;
      }
      continue;
    }
    if (c == '\n' && r.input.source.clear.blank_so_far) {
      r.input.source.clear.mode = ClearMode::text;
      r.input.source.clear.in_head = true;
      r.input.source.clear.head = 0;
      return i + 1;
    }
    if (r.input.source.clear.blank_so_far && (is_blank(c) || c == '\r')) {
      if (h.name_len == CLEAR_NAME) {
        clear_not_header(r);
        return i;
      }
      h.name[h.name_len++] = static_cast<char>(c);
      continue;
    }
    bool blanks_before = r.input.source.clear.blank_so_far && h.name_len > 0;
    r.input.source.clear.blank_so_far = false;
    if (!blanks_before) {
      if (!r.input.source.clear.colon && c == ':' && h.name_len > 0) {
        r.input.source.clear.colon = true;
        continue;
      }
      if (r.input.source.clear.colon && c == ' ') {
        r.input.source.clear.in_value = true;
        continue;
      }
      if (!r.input.source.clear.colon && is_name_octet(c) && h.name_len < CLEAR_NAME) {
        h.name[h.name_len++] = static_cast<char>(c);
        continue;
      }
    }
    // Not a header: what was read of the line is given to the text.
    if (r.input.source.clear.colon) h.name[h.name_len++] = ':';
    clear_not_header(r);
    return i;
  }
  return n;
}

// Reads the framing that follows the opening line of a clear-signed
// message, up to the line that opens the signature's armor, which is left
// in tmpbuf (line_held), or to the end of the input.
void read_cleartext(Run& r) {
  r.input.source.clear.mode = ClearMode::headers;
  r.input.source.clear.header_count = 0;
  r.input.source.clear.headers_dropped = 0;
  clear_header_start(r);
  r.input.source.clear.lines = r.input.source.clear.octets = r.input.source.clear.hashed =
      r.input.source.clear.escaped = r.input.source.clear.first_escaped = 0;
  r.input.source.clear.last_end = 0;
  r.input.source.clear.in_head = true;
  r.input.source.clear.head = 0;
  r.input.source.clear.line_len = r.input.source.clear.line_hashed = 0;
  r.input.source.clear.line_open = r.input.source.clear.cr_held = r.input.source.clear.dash_warned = false;
  r.input.source.clear.armor_len = 0;
  while (r.input.source.clear.mode != ClearMode::done) {
    if (r.input.source.text_next == r.input.source.text_end && !read_text(r)) break;
    size_t n = static_cast<size_t>(r.input.source.text_end - r.input.source.text_next);
    switch (r.input.source.clear.mode) {
      case ClearMode::headers: r.input.source.text_next += clear_headers(r, r.input.source.text_next, n); break;
      case ClearMode::text: r.input.source.text_next += clear_text(r, r.input.source.text_next, n); break;
      case ClearMode::armor_line: r.input.source.text_next += clear_armor_line(r, r.input.source.text_next, n); break;
      case ClearMode::done: break;
    }
  }
  if (r.input.source.clear.mode == ClearMode::done) {
    r.input.source.line_held = true;
    return;
  }
  // The end of the input: a last line without its line end is counted, and
  // an opening line cut by the end is still handed to the search.
  if (r.input.source.clear.mode == ClearMode::headers && r.input.source.clear.in_value) clear_header_end(r);
  if (r.input.source.clear.mode == ClearMode::armor_line && r.input.source.clear.armor_len > 0) {
    r.input.source.tmpbuf[r.input.source.clear.armor_len] = '\0';
    r.input.source.line_held = true;
    return;
  }
  if (r.input.source.clear.mode == ClearMode::text && r.input.source.clear.in_head && r.input.source.clear.head > 0)
    clear_classify(r, 0, true);
  if (r.input.source.clear.cr_held) {
    ++r.input.source.clear.line_len;
    r.input.source.clear.line_hashed = r.input.source.clear.line_len;
    r.input.source.clear.cr_held = false;
  }
  if (r.input.source.clear.line_open || r.input.source.clear.line_len > 0) clear_line_end(r, 0);
}

// The framing as read, for the listing: the signed text is the text up to
// the line end before the signature's armor, which is not part of it (RFC
// 9580, section 7.1); the hashed octets the same with the canonical line
// ends of section 5.2.1.2 and without the trailing blanks of section 7.2.
void list_cleartext_framing(Run& r, bool signature) {
  std::array<CleartextHeader, CLEAR_HEADERS> headers;
  for (size_t i = 0; i < r.input.source.clear.header_count; ++i) {
    const ClearHeaderText& h = r.input.source.clear.headers[i];
    headers[i] = {{h.name.data(), h.name_len}, {h.value.data(), h.value_len}, h.cut};
  }
  CleartextFraming f{};
  f.block = r.input.source.armor_blocks + 1;
  f.headers = {headers.data(), r.input.source.clear.header_count};
  f.headers_dropped = r.input.source.clear.headers_dropped;
  f.lines = r.input.source.clear.lines;
  f.octets = r.input.source.clear.lines > 0 ? r.input.source.clear.octets - r.input.source.clear.last_end : 0;
  f.hashed_octets = r.input.source.clear.lines > 0 ? r.input.source.clear.hashed - 2 : 0;
  f.dash_escaped = r.input.source.clear.escaped;
  f.first_dash_escaped = r.input.source.clear.first_escaped;
  f.signature = signature;
  if (!signature) warning(r, diagnostic::CLEARTEXT_NO_SIGNATURE);
  list_cleartext(r, f);
  if (r.hexflag) hex_block_start(r);
}

// The search for an opening line and the blank line that ends the armor
// headers. Only the first block must be found.
template <bool Modern>
bool find_armor(Run& r, bool first) {
  bool cleartext = false;  // a clear-signed message's framing has been read
  for (;;) {
    if (r.input.source.line_held) {
      r.input.source.line_held = false;
    } else if (!read_line(r)) {
      if (cleartext) list_cleartext_framing(r, false);
      if (first) warn_exit(r, diagnostic::NO_ARMOR_BOUNDARY);
      return false;
    }
    const char* line = reinterpret_cast<const char*>(r.input.source.tmpbuf);
    if (std::strncmp(line, "-----BEGIN PGP", 14) == 0) {
      if (std::strncmp(line, "-----BEGIN PGP SIGNED", 21) != 0) {
        keep_label(r, line + 11);
        break;
      }
      // The opening line of a clear-signed message: its signature block
      // comes later in the text. The modern listing reads the framing on
      // the way; the classic one passes over it line by line.
      if constexpr (Modern) {
        if (cleartext) list_cleartext_framing(r, false);
        read_cleartext(r);
        cleartext = true;
      }
    }
  }
  if (cleartext) {
    if (armor_label(r) != "PGP SIGNATURE") warning(r, diagnostic::CLEARTEXT_NOT_SIGNATURE);
    list_cleartext_framing(r, true);
  }
  do {
    if (!read_line(r)) warn_exit(r, diagnostic::NO_ARMOR);
  } while (line_not_blank(r.input.source.tmpbuf));
  r.input.source.radix64_found = 1;
  ++r.input.source.armor_blocks;
  return true;
}

template <bool Modern>
int read_radix64(Run& r, byte* p, unsigned int max) {
  if (r.input.source.radix64_done) return 0;
  if (!r.input.source.radix64_found) find_armor<Modern>(r, true);
  if (max == 0) return 0;

  unsigned int count = 0;
  int lf = 0;
  int cr = 0;
  for (;;) {
    if (r.input.source.text_next == r.input.source.text_end && !read_text(r)) {
      r.input.source.radix64_done = 1;
      return static_cast<int>(count);
    }
    // A run of digits, the common case: up to the end of the text read or
    // of the room.
    const byte* s = r.input.source.text_next;
    size_t run = static_cast<size_t>(r.input.source.text_end - s);
    if (run > max - count) run = max - count;
    size_t i = class_digits(s, p + count, run);
    r.input.source.text_next = s + i;
    if (i > 0) {
      count += static_cast<unsigned int>(i);
      lf = cr = 0;
      if (count == max) {
        r.input.source.radix64_started = true;
        return static_cast<int>(count);
      }
    }
    if (i == run) continue;
    int v = base256[*r.input.source.text_next++];
    // Two line ends of one kind with no digit between them: an empty line.
    if (v == -3) {
      if (++lf > 1) break;
      continue;
    }
    if (v == -4) {
      if (++cr > 1) break;
      continue;
    }
    if constexpr (Modern) {
      bool line_start = lf > 0 || cr > 0 || (count == 0 && !r.input.source.radix64_started);
      // RFC 9580 makes the checksum line optional: the tail line may follow
      // the data at once.
      if (v == -1 && !(line_start && r.input.source.text_next[-1] == '-')) {
        armor_warning(r, diagnostic::ILLEGAL_RADIX64_CHARACTER);
        r.input.source.armor_checksum = ArmorChecksum::unusable;
      }
      read_armor_tail(r, v, line_start);
      r.input.source.radix64_done = 1;
      return static_cast<int>(count);
    }
    if (v == -1) armor_warning(r, diagnostic::ILLEGAL_RADIX64_CHARACTER);
    break;  // '=' (the pad or the checksum line), an empty line, or illegal
  }
  if constexpr (Modern) {
    r.input.source.radix64_done = 1;
    return static_cast<int>(count);
  }
  drain_input(r);
  r.input.source.radix64_done = 1;
  return static_cast<int>(count);
}

int decode_groups(Run& r, byte* p, unsigned int max) {
  if (r.input.source.decode_done) return 0;
  unsigned int n = 0;
  while (n + 3 < max) {
    if (r.input.source.decode_avail <= 3) {
      std::memmove(r.input.source.d_buf1, r.input.source.decode_q, r.input.source.decode_avail);
      int got = r.input.source.d_func1(r, r.input.source.d_buf1 + r.input.source.decode_avail,
                                       BLOCK - r.input.source.decode_avail);
      r.input.source.decode_q = r.input.source.d_buf1;
      r.input.source.decode_avail += static_cast<unsigned int>(got);
      if (got == 0) {
        r.input.source.decode_done = 1;
        const byte* c = r.input.source.decode_q;
        switch (r.input.source.decode_avail) {
          case 1: armor_warning(r, diagnostic::ILLEGAL_RADIX64_LENGTH); return static_cast<int>(n);
          case 2: p[n] = static_cast<byte>(c[0] << 2 | c[1] >> 4); return static_cast<int>(n + 1);
          case 3:
            p[n] = static_cast<byte>(c[0] << 2 | c[1] >> 4);
            p[n + 1] = static_cast<byte>(c[1] << 4 | c[2] >> 2);
            return static_cast<int>(n + 2);
          default: return static_cast<int>(n);
        }
      }
      if (r.input.source.decode_avail <= 3) continue;
    }
    // Every whole group that there are values and room for, one after the
    // other: the room holds (max - n - 1) / 3 more while n + 3 < max.
    unsigned int groups = r.input.source.decode_avail / 4;
    unsigned int room = (max - n - 1) / 3;
    if (groups > room) groups = room;
    // The octet behind the last group lies below p + max, as n + 3 < max
    // held before it.
    pack_groups(r.input.source.decode_q, p + n, groups);
    r.input.source.decode_q += 4 * groups;
    r.input.source.decode_avail -= 4 * groups;
    n += 3 * groups;
  }
  return static_cast<int>(n);
}

// The modern listing's checksum of the block: the CRC of what a refill
// decoded, compared with the checksum line once every value has been
// decoded. That is known in the refill that decodes the last octets, so
// that a warning comes while the block is being listed.
void armor_checksum_step(Run& r, const byte* p, int n) {
  r.input.source.armor_crc = crc24_update(r.input.source.armor_crc, p, static_cast<size_t>(n));
  if (r.input.source.radix64_done && r.input.source.decode_avail == 0) r.input.source.decode_done = 1;
  if (!r.input.source.decode_done || r.input.source.armor_checked) return;
  r.input.source.armor_checked = true;
  if (r.input.source.armor_checksum == ArmorChecksum::present &&
      r.input.source.armor_crc >> 8 != r.input.source.armor_crc_line)
    armor_warning(r, diagnostic::ARMOR_CHECKSUM_MISMATCH);
}

template <bool Modern>
int decode_radix64(Run& r, byte* p, unsigned int max) {
  int n = decode_groups(r, p, max);
  if constexpr (Modern) armor_checksum_step(r, p, n);
  return n;
}

[[noreturn]] void unexpected_eof(Run& r) { warn_exit(r, diagnostic::UNEXPECTED_EOF); }

// ---- the tap ----

bool tap_here(Run& r) { return r.input.source.tap_block == r.input.source.block_buf; }

// Copies the octets consumed since `tap_from`.
void tap_take(Run& r) {
  size_t n = static_cast<size_t>(r.input.source.NEXT_IN - r.input.source.tap_from);
  if (n > TAP_CAP - r.input.source.tap_len) {
    r.input.source.tap_overflow = true;
  } else if (n > 0) {
    std::memcpy(r.input.source.tap_buf + r.input.source.tap_len, r.input.source.tap_from, n);
    r.input.source.tap_len += n;
  }
  r.input.source.tap_from = r.input.source.NEXT_IN;
}

// At a refill of the tapped stream's block (`NEXT_IN` at its end).
void tap_refill(Run& r) {
  if (stream_offset(r) > r.input.source.tap_limit)
    r.input.source.tap_block = nullptr;
  else
    tap_take(r);
}

// Passes over up to `n` octets behind the block with a seek, when that is
// worth it and the input allows it; returns how many. The seek stops at
// the end of the file, so that a body running past it ends the run when the
// rest is read, as it would have without the seek.
unsigned int seek_over(Run& r, unsigned int n) {
  // Only the input's own binary chain seeks, not a nested stream; and not
  // while the tap takes this stream's octets.
  if (!r.input.source.input_seekable || r.input.source.d_func3 != read_binary ||
      r.input.source.pending_read_errno != 0 || n <= r.input.source.block_size)
    return 0;
  if (tap_here(r)) {
    if (stream_offset(r) < r.input.source.tap_limit) return 0;
    r.input.source.tap_block = nullptr;
  }
  // The hex listing reads the last octets passed over, for the last rows.
  HexCapture* hex = r.input.source.hex_on ? hex_before_seek(r, &n) : nullptr;
  if (r.input.source.hex_on && n == 0) return 0;
  struct stat st;
  off_t pos = ftello(r.input.source.input);
  if (pos < 0 || fstat(fileno(r.input.source.input), &st) != 0 || st.st_size <= pos) return 0;
  off_t step = st.st_size - pos < static_cast<off_t>(n) ? st.st_size - pos : static_cast<off_t>(n);
  step = static_cast<off_t>(fence_room(r, static_cast<unsigned long long>(step)));
  if (step == 0) return 0;
  if (fseeko(r.input.source.input, pos + step, SEEK_SET) != 0) return 0;
  r.input.source.MAGIC_COUNT += static_cast<unsigned int>(step);
  r.input.source.next_block_offset += static_cast<unsigned long long>(step);
  // The block was read to its end (a fence within it leaves no room), so
  // the stream now stands where the seek ended: a fence's room is counted
  // from there, not from the end of the block.
  r.input.source.block_offset = r.input.source.next_block_offset;
  r.input.source.NEXT_IN = r.input.source.block_buf;
  if (hex != nullptr) hex_after_seek(r, *hex, static_cast<unsigned long long>(step));
  return static_cast<unsigned int>(step);
}

bool refill(Run& r) {
  // The octets behind a fence are not for the decoder that reached it.
  if (r.input.source.clipped > 0 || fence_reached(r)) throw FenceReached{};
  if (tap_here(r)) tap_refill(r);
  if (r.input.source.hex_on) [[unlikely]]
    hex_before_refill(r);
  int got = r.input.source.d_func3(r, r.input.source.block_buf, r.input.source.block_size);
  r.input.source.AVAIL_COUNT = static_cast<unsigned int>(got);
  if (got == 0) return false;
  r.input.source.NEXT_IN = r.input.source.block_buf;
  if (tap_here(r)) r.input.source.tap_from = r.input.source.block_buf;
  if (r.input.source.hex_on) [[unlikely]]
    hex_after_refill(r);
  r.input.source.block_offset = r.input.source.next_block_offset;
  r.input.source.next_block_offset += static_cast<unsigned int>(got);
  if (r.input.source.fence_count > 0) fence_clip(r);
  return true;
}

}  // namespace

int peek_input(Run& r) {
  int c = read_char(r);
  if (c == EOF) {
    check_read_error(r);
    return -1;
  }
  std::ungetc(c, r.input.source.input);
  return c;
}

InputKind input_kind(Run& r) { return r.input.source.kind; }

std::string_view armor_label(Run& r) { return {r.input.source.label_buf, r.input.source.label_len}; }

void set_binary(Run& r) {
  r.input.source.kind = InputKind::binary;
  r.input.source.d_func1 = nullptr;
  r.input.source.d_func3 = read_binary;
  r.input.source.block_buf = r.input.source.binary_buf;
  r.input.source.block_size = BINARY_BLOCK;
  struct stat st;
  r.input.source.input_seekable = fstat(fileno(r.input.source.input), &st) == 0 && S_ISREG(st.st_mode);
}

bool armor_next_block(Run& r) {
  if (r.input.source.kind != InputKind::armored) return false;
  // What is left of a block whose last body ran to the end of its stream.
  const byte* p;
  while (Getc1_run(r, &p, UINT_MAX) > 0) {
  }
  reset_armor_block(r);
  r.input.source.NEXT_IN = nullptr;
  r.input.source.AVAIL_COUNT = 0;
  r.input.source.block_offset = r.input.source.next_block_offset = 0;
  if (find_armor<true>(r, false)) return true;
  r.input.source.radix64_done = r.input.source.decode_done = 1;
  return false;
}

int armor_block(Run& r) { return r.input.source.armor_blocks; }

// The modern listing reads a clear-signed message's framing, takes the
// armor tail without a checksum line and checks the CRC-24 (RFC 9580,
// section 6); the classic listing stops at the first '=' as RFC 4880's
// listing does.
template <bool Modern>
void set_armor(Run& r) {
  r.input.source.kind = InputKind::armored;
  r.input.source.d_func1 = read_radix64<Modern>;
  r.input.source.d_func3 = decode_radix64<Modern>;
  r.input.source.block_buf = r.input.source.d_buf3;
  r.input.source.block_size = BLOCK;
}
template void set_armor<false>(Run& r);
template void set_armor<true>(Run& r);

bool source_refill(Run& r) { return refill(r); }
void source_ended(Run& r) { unexpected_eof(r); }

int Getc_run(Run& r, const byte** p, unsigned int want) {
  if (r.input.source.AVAIL_COUNT == 0 && !refill(r)) unexpected_eof(r);
  unsigned int n = want < r.input.source.AVAIL_COUNT ? want : r.input.source.AVAIL_COUNT;
  *p = r.input.source.NEXT_IN;
  r.input.source.NEXT_IN += n;
  r.input.source.AVAIL_COUNT -= n;
  r.input.source.MAGIC_COUNT += n;
  return static_cast<int>(n);
}

int Getc_peek(Run& r) {
  source_state::State& s = r.input.source;
  // At a fence refill would throw, before the caller has printed its line.
  if (s.AVAIL_COUNT == 0 && (s.clipped > 0 || fence_reached(r) || !refill(r))) return -1;
  return *s.NEXT_IN;
}

void Getc_skip_rest(Run& r, unsigned int n) {
  n -= seek_over(r, n);
  const byte* p;
  while (n > 0) n -= static_cast<unsigned int>(Getc_run(r, &p, n));
}

int Getc1_run(Run& r, const byte** p, unsigned int want) {
  if (r.input.source.AVAIL_COUNT == 0 && !refill(r)) return 0;
  unsigned int n = want < r.input.source.AVAIL_COUNT ? want : r.input.source.AVAIL_COUNT;
  *p = r.input.source.NEXT_IN;
  r.input.source.NEXT_IN += n;
  r.input.source.AVAIL_COUNT -= n;
  r.input.source.MAGIC_COUNT += n;
  return static_cast<int>(n);
}

void source_save(Run& r, ByteSource& s) {
  s = {r.input.source.d_func3,      r.input.source.block_buf,         r.input.source.block_size,
       r.input.source.NEXT_IN,      r.input.source.AVAIL_COUNT,       r.input.source.MAGIC_COUNT,
       r.input.source.block_offset, r.input.source.next_block_offset, r.input.source.stream_level,
       r.input.source.clipped};
}

void source_restore(Run& r, const ByteSource& s) {
  r.input.source.d_func3 = s.top;
  r.input.source.block_buf = s.block;
  r.input.source.block_size = s.size;
  r.input.source.NEXT_IN = s.next;
  r.input.source.AVAIL_COUNT = s.avail;
  r.input.source.MAGIC_COUNT = s.count;
  r.input.source.block_offset = s.block_offset;
  r.input.source.next_block_offset = s.next_block_offset;
  r.input.source.stream_level = s.level;
  r.input.source.clipped = s.clipped;
}

void source_open(Run& r, reader top, byte* block, unsigned int size) {
  source_restore(r, {top, block, size, block, 0, 0, 0, 0, r.input.source.stream_level + 1, 0});
  if (r.input.source.hex_on) hex_capture_on(r);
}

void tap_begin(Run& r) {
  r.input.source.tap_block = r.input.source.block_buf;
  r.input.source.tap_from = r.input.source.NEXT_IN;
  r.input.source.tap_len = 0;
  r.input.source.tap_overflow = false;
  int left = body_left(r);
  r.input.source.tap_limit = left < 0 ? NO_FENCE : stream_offset(r) + static_cast<unsigned long long>(left);
}

std::span<const byte> tap_end(Run& r) {
  if (!tap_here(r)) return {};
  r.input.source.tap_block = nullptr;
  if (stream_offset(r) > r.input.source.tap_limit) return {};
  tap_take(r);
  if (r.input.source.tap_overflow) return {};
  return {r.input.source.tap_buf, r.input.source.tap_len};
}

void Getc_resetlen(Run& r) { r.input.source.MAGIC_COUNT = 0; }

int Getc_getlen(Run& r) { return static_cast<int>(r.input.source.MAGIC_COUNT); }

// RFC 4880, section 5.6. The algorithm is named; a build with zlib and
// libbz2 then lists the packets inside, other builds end the run.
void Compressed_Data_Packet(Run& r, int len) {
  int alg = Getc(r);
  comp_algs(r, static_cast<unsigned int>(alg));
  if constexpr (compression_built) {
    if (alg <= 3) {
      list_compressed(r, alg, len);
      return;
    }
  }
  if constexpr (!compression_built) hint(r, HINT_COMPRESSION);
  warn_exit(r, diagnostic::CANT_UNCOMPRESS);
}

// ---- fences ----

void fence_push(Run& r, long long len) {
  if (r.input.source.fence_count == MAX_FENCES) warn_exit(r, diagnostic::FENCES_NESTED);
  // As fence_clip, with the position taken once: a fence is pushed for
  // every packet, subpacket area and subpacket of the modern listing.
  r.input.source.AVAIL_COUNT += r.input.source.clipped;
  r.input.source.clipped = 0;
  unsigned long long pos = stream_offset_here(r);
  unsigned long long at = len < 0 ? NO_FENCE : pos + static_cast<unsigned long long>(len);
  if (r.input.source.fence_count > 0) {
    const Fence& outer = r.input.source.fences[r.input.source.fence_count - 1];
    if (outer.level == r.input.source.stream_level && outer.at < at) at = outer.at;
  }
  r.input.source.fences[r.input.source.fence_count++] = {at, r.input.source.stream_level};
  if (at != NO_FENCE && at < pos + r.input.source.AVAIL_COUNT) {
    r.input.source.clipped =
        at <= pos ? r.input.source.AVAIL_COUNT : static_cast<unsigned int>(pos + r.input.source.AVAIL_COUNT - at);
    r.input.source.AVAIL_COUNT -= r.input.source.clipped;
  }
}

void fence_pop(Run& r) {
  if (r.input.source.fence_count > 0) --r.input.source.fence_count;
  fence_clip(r);
}

namespace {

// What is left before a fence beyond this block, kept out of fence_end so
// that its common case (the fence in the block) calls nothing.
[[gnu::noinline]] void fence_skip_rest(Run& r) {
  // body_left is at most INT_MAX; a body of the modern listing may be
  // longer. The octets are passed over unnamed, as they are when the fence
  // lies in the block: the JSON listing calls them the scope's trailing
  // octets either way.
  for (;;) {
    int left = body_left(r);
    Getc_skip(r, left);
    if (left != INT_MAX) break;
  }
}

}  // namespace

void fence_end(Run& r) {
  source_state::State& s = r.input.source;
  if (s.clipped > 0) {
    // The fence lies in this block, where the visible octets end at it.
    s.NEXT_IN += s.AVAIL_COUNT;
    s.MAGIC_COUNT += s.AVAIL_COUNT;
    s.AVAIL_COUNT = 0;
  } else {
    fence_skip_rest(r);
  }
  fence_pop(r);
}

int body_left(Run& r) {
  const Fence* f = acting_fence(r);
  if (!f) return -1;
  unsigned long long pos = stream_offset_here(r);
  return pos >= f->at ? 0 : clamp_len(static_cast<long long>(f->at - pos));
}
