// The JSON Lines sink (RFC 8259): one object per line, written as the
// listing goes, never a document in memory. A start record, a record per
// packet, an end record. The levels of nesting that are open are kept on a
// fixed stack, so that a fatal diagnostic in the middle of a packet can close
// them and still leave valid JSON.
//
// A JSON listing is several times the size of the text one, so its pieces
// are written in place in the output buffer (line_begin), each with its
// separator, key and value at once, and texts that need no escape (nearly
// all) are copied whole.
#include "json.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "run.h"

using namespace json_state;

namespace {

void count_index(Run& r) {
  ++r.input.json.packet_count;
  size_t i = r.input.json.index_len;
  while (i > 0 && r.input.json.index_text[i - 1] == '9') r.input.json.index_text[--i] = '0';
  if (i > 0) {
    ++r.input.json.index_text[i - 1];
    return;
  }
  // 99...9 + 1: one digit more.
  r.input.json.index_text[0] = '1';
  r.input.json.index_text[r.input.json.index_len++] = '0';
}

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// ---- pieces written in place ----

// A constant text, its length known when compiling.
template <size_t N>
char* put(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}

// "00" to "99": a number is written two digits at a time.
constexpr std::array<std::array<char, 2>, 100> make_digit_pairs() {
  std::array<std::array<char, 2>, 100> t{};
  for (int i = 0; i < 100; ++i)
    t[static_cast<size_t>(i)] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  return t;
}
constexpr auto DIGIT_PAIRS = make_digit_pairs();

constexpr std::array<unsigned long long, 20> make_powers_of_ten() {
  std::array<unsigned long long, 20> t{};
  unsigned long long v = 1;
  for (unsigned long long& x : t) {
    x = v;
    v *= 10;
  }
  return t;
}
constexpr auto POWERS_OF_TEN = make_powers_of_ten();

// The number of decimal digits of `v`: from its bit length (1233 / 4096 is
// just above log10(2)), corrected by one comparison.
// (v | 1 has the same count, and makes 0 count as one digit: the powers of
// ten from 10 up are even.)
size_t decimal_digits(unsigned long long v) {
  unsigned long long w = v | 1;
  size_t t = (static_cast<size_t>(64 - __builtin_clzll(w)) * 1233) >> 12;
  return t + (w >= POWERS_OF_TEN[t] ? 1 : 0);
}

// The digits of `v`, ending at `end`, two at a time: in 32 bits where the
// value fits, which divides faster.
template <class Unsigned>
void digits_backwards(char* end, Unsigned v) {
  while (v >= 100) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS[static_cast<size_t>(v % 100)].data(), 2);
    v /= 100;
  }
  if (v >= 10) {
    std::memcpy(end - 2, DIGIT_PAIRS[static_cast<size_t>(v)].data(), 2);
  } else {
    end[-1] = static_cast<char>('0' + v);
  }
}

char* put_unsigned(char* p, unsigned long long v) {
  // Most numbers of a record are small: lengths, tags, depths.
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) {
    std::memcpy(p, DIGIT_PAIRS[v].data(), 2);
    return p + 2;
  }
  if (v < 100000000) {
    // Eight digits with leading zeros, each pair worked out apart from the
    // others; the number of digits follows from the leading zeros.
    auto u = static_cast<unsigned int>(v);
    unsigned int hi = u / 10000, lo = u % 10000;
    char eight[8];
    std::memcpy(eight, DIGIT_PAIRS[hi / 100].data(), 2);
    std::memcpy(eight + 2, DIGIT_PAIRS[hi % 100].data(), 2);
    std::memcpy(eight + 4, DIGIT_PAIRS[lo / 100].data(), 2);
    std::memcpy(eight + 6, DIGIT_PAIRS[lo % 100].data(), 2);
    unsigned long long word;
    std::memcpy(&word, eight, 8);
    unsigned long long not_zero = word ^ 0x3030303030303030ull;  // v >= 100: not all '0'
    if constexpr (std::endian::native == std::endian::little) {
      // The first digit is the lowest octet.
      auto zeros = static_cast<unsigned int>(__builtin_ctzll(not_zero)) / 8;
      word >>= 8 * zeros;
      std::memcpy(p, &word, 8);
      return p + 8 - zeros;
    } else {
      auto zeros = static_cast<unsigned int>(__builtin_clzll(not_zero)) / 8;
      word <<= 8 * zeros;
      std::memcpy(p, &word, 8);
      return p + 8 - zeros;
    }
  }
  size_t n = decimal_digits(v);
  if (v <= 0xffffffffu)
    digits_backwards(p + n, static_cast<unsigned int>(v));
  else
    digits_backwards(p + n, v);
  return p + n;
}

char* put_int(char* p, long long v) {
  if (v < 0) *p++ = '-';
  return put_unsigned(p, v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
}

// The separator before the next member or element of the innermost level.
char* put_separator(Run& r, char* p) {
  if (r.input.json.depth == 0) return p;
  Level& l = r.input.json.levels[r.input.json.depth - 1];
  if (!l.first) *p++ = ',';
  l.first = false;
  return p;
}

// A key and its colon: "key":
char* put_key(char* p, std::string_view key) {
  *p++ = '"';
  p = put_view(p, key);
  *p++ = '"';
  *p++ = ':';
  return p;
}

// Keys, names and texts longer than this are written in pieces.
constexpr size_t PIECE = LINE_ROOM / 2;

// Octets that a JSON string holds as they are: printable ASCII other than
// '"' and '\\'. Everything else is escaped or is part of a UTF-8 sequence.
constexpr std::array<bool, 256> make_plain() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7f; ++c) t[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return t;
}
constexpr auto PLAIN = make_plain();

#if defined(__SSE2__)
// Nonzero when one of the sixteen octets of `x` is not plain: below 0x20,
// from 0x7F up, '"' or '\\'. Compared as signed octets, those from 0x80 up
// are below 0x20 too.
inline int lanes_not_plain(__m128i x) {
  __m128i bad = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
  bad = _mm_or_si128(bad, _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7f)));
  bad = _mm_or_si128(bad, _mm_cmpeq_epi8(x, _mm_set1_epi8('"')));
  bad = _mm_or_si128(bad, _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
  return _mm_movemask_epi8(bad);
}

template <class Word>
Word load(const byte* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Sixteen octets at a time, and the last sixteen again (overlapping) for
// the rest; a shorter text as two overlapping halves in one register.
bool all_plain(const byte* p, size_t n) {
  if (n < 4) {
    for (size_t i = 0; i < n; ++i)
      if (!PLAIN[p[i]]) return false;
    return true;
  }
  if (n < 8)
    return !lanes_not_plain(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(load<int>(p)), _mm_cvtsi32_si128(load<int>(p + n - 4))));
  if (n <= 16) return !lanes_not_plain(_mm_set_epi64x(load<long long>(p + n - 8), load<long long>(p)));
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    if (lanes_not_plain(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) return false;
  return i == n || !lanes_not_plain(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)));
}
#else
// Nonzero when one of the eight octets at `p` is not plain: below 0x20,
// from 0x7F up, '"' or '\\'. A byte-wise test of "below" or "zero" may flag
// an octet above a true hit (a borrow), never one in a word without a hit.
inline unsigned long long word_not_plain(const byte* p) {
  constexpr unsigned long long ONES = 0x0101010101010101ull;
  constexpr unsigned long long HIGH = 0x8080808080808080ull;
  unsigned long long x;
  std::memcpy(&x, p, 8);
  unsigned long long below_space = (x - ONES * 0x20) & ~x;
  unsigned long long del = x ^ (ONES * 0x7f), quote = x ^ (ONES * '"'), backslash = x ^ (ONES * '\\');
  unsigned long long zero = ((del - ONES) & ~del) | ((quote - ONES) & ~quote) | ((backslash - ONES) & ~backslash);
  return ((below_space | zero) & HIGH) | (x & HIGH);
}

// Eight octets at a time, and the last eight again (overlapping) for the
// rest; octet by octet a text shorter than a word.
bool all_plain(const byte* p, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i)
      if (!PLAIN[p[i]]) return false;
    return true;
  }
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (word_not_plain(p + i)) return false;
  return i == n || !word_not_plain(p + n - 8);
}
#endif

void open_level(Run& r, char opener, char closer) {
  if (r.input.json.depth == MAX_LEVELS) warn_exit(r, diagnostic::JSON_NESTED);
  print_char(r, opener);
  r.input.json.levels[r.input.json.depth++] = {closer, true, {}, 0, 0};
}

// A level opened after what has just been written in place.
void push_level(Run& r, char closer, bool first) {
  if (r.input.json.depth == MAX_LEVELS) warn_exit(r, diagnostic::JSON_NESTED);
  r.input.json.levels[r.input.json.depth++] = {closer, first, {}, 0, 0};
}

// The octets that string_body must look at: those escaped, and the lead
// octets of U+0085 (C2 85), U+2028 (E2 80 A8) and U+2029 (E2 80 A9).
constexpr std::array<bool, 256> make_escape_look() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = true;
  t['"'] = t['\\'] = t[0x7f] = t[0xc2] = t[0xe2] = true;
  return t;
}
constexpr auto ESCAPE_LOOK = make_escape_look();

// The length of the line separator that starts at `p` (U+0085, U+2028,
// U+2029), `n` octets being left, or 0. Readers that split lines at them
// (Python's str.splitlines) would cut a record in two, so they are escaped
// although JSON allows them as they are.
size_t separator_len(const byte* p, size_t n) {
  if (p[0] == 0xc2) return n >= 2 && p[1] == 0x85 ? 2 : 0;
  return n >= 3 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9) ? 3 : 0;
}

// An escaped JSON string body of `n` octets of UTF-8 text: '"', '\\',
// every control character (U+0000 to U+001F and U+007F) and the line
// separators U+0085, U+2028 and U+2029 escaped.
void string_body(Run& r, const byte* p, size_t n) {
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    byte c = p[i];
    if (!ESCAPE_LOOK[c]) continue;
    size_t len = 1;
    if (c >= 0x80) {
      len = separator_len(p + i, n - i);
      if (len == 0) continue;
    }
    print_bytes(r, reinterpret_cast<const char*>(p + run), i - run);
    switch (c) {
      case '"': print_bytes(r, "\\\"", 2); break;
      case '\\': print_bytes(r, "\\\\", 2); break;
      case '\n': print_bytes(r, "\\n", 2); break;
      case '\t': print_bytes(r, "\\t", 2); break;
      case '\r': print_bytes(r, "\\r", 2); break;
      case 0xc2: print_bytes(r, "\\u0085", 6); break;
      case 0xe2: print_bytes(r, p[i + 2] == 0xa8 ? "\\u2028" : "\\u2029", 6); break;
      default: {
        char u[6] = {'\\', 'u', '0', '0', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 15]};
        print_bytes(r, u, sizeof u);
        break;
      }
    }
    i += len - 1;
    run = i + 1;
  }
  print_bytes(r, reinterpret_cast<const char*>(p + run), n - run);
}

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(const byte* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    byte c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t more;
    unsigned int lo = 0x80, hi = 0xbf;  // the range of the second octet
    if (c >= 0xc2 && c <= 0xdf) {
      more = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      more = 2;
      if (c == 0xe0) lo = 0xa0;
      if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      more = 3;
      if (c == 0xf0) lo = 0x90;
      if (c == 0xf4) hi = 0x8f;
    } else {
      return false;
    }
    if (n - i <= more) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k <= more; ++k)
      if ((p[i + k] & 0xc0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

// A JSON string of text already known to be UTF-8.
void utf8_string(Run& r, const byte* p, size_t n) {
  if (n <= PIECE && all_plain(p, n)) {
    char* d = line_begin(r);
    *d = '"';
    put_view(d + 1, {reinterpret_cast<const char*>(p), n});
    d[n + 1] = '"';
    line_end(r, d + n + 2, false);
    return;
  }
  print_char(r, '"');
  string_body(r, p, n);
  print_char(r, '"');
}

void hex_string(Run& r, const byte* p, size_t n) {
  print_char(r, '"');
  while (n > 0) {
    size_t k = n < PIECE ? n : PIECE;
    char* d = line_begin(r);
    for (size_t i = 0; i < k; ++i) {
      d[2 * i] = HEX_DIGITS[p[i] >> 4];
      d[2 * i + 1] = HEX_DIGITS[p[i] & 15];
    }
    line_end(r, d + 2 * k, false);
    p += k;
    n -= k;
  }
  print_char(r, '"');
}

void write_start(Run& r) {
  r.input.json.started = true;
  r.input.json.depth = 0;
  open_level(r, '{', '}');
  json_member_string(r, "record", "start");
  json_member_string(r, "schema", "vorpex-listing");
  json_member_int(r, "schema_version", 2);
  // What this build lists beyond RFC 4880: inside compressed data, and
  // computed fingerprints and key IDs.
  json_key(r, "features");
  json_open_array(r);
  if constexpr (compression_built) json_element_string(r, "compression");
  if constexpr (digests_built) json_element_string(r, "digests");
  json_close(r);
  json_key(r, "file");
  if (r.input.json.start_file)
    json_string(r, r.input.json.start_file);
  else
    json_null(r);
  json_key(r, "input");
  switch (input_kind(r)) {
    case InputKind::binary: json_string(r, "binary"); break;
    case InputKind::armored:
      json_string(r, "armored");
      // Empty while the armor's opening line has not been found.
      json_key(r, "armor_label");
      if (armor_label(r).empty())
        json_null(r);
      else
        json_string(r, armor_label(r));
      break;
    case InputKind::unknown: json_null(r); break;
  }
  json_close(r);
  print_char(r, '\n');
}

// The warnings `list[from, count)` as the member "warnings", and the count
// of those dropped.
void write_warning_list(Run& r, const std::array<std::array<char, WARNING_LEN>, MAX_WARNINGS>& list, size_t from,
                        size_t count, long long dropped) {
  if (count == from && dropped == 0) return;
  json_key(r, "warnings");
  json_open_array(r);
  for (size_t i = from; i < count; ++i) {
    char* p = line_begin(r);
    line_end(r, put_separator(r, p), false);
    json_string(r, list[i].data());
  }
  json_close(r);
  if (dropped > 0) json_member_int(r, "warnings_dropped", dropped);
}

void write_warnings(Run& r) {
  write_warning_list(r, r.input.json.warnings, 0, r.input.json.warning_count, r.input.json.warnings_dropped);
  r.input.json.warning_count = 0;
  r.input.json.warnings_dropped = 0;
}

void keep_warning(std::array<std::array<char, WARNING_LEN>, MAX_WARNINGS>& list, size_t& count, long long& dropped,
                  const char* msg) {
  if (count == MAX_WARNINGS) {
    ++dropped;
    return;
  }
  std::array<char, WARNING_LEN>& w = list[count++];
  std::strncpy(w.data(), msg, WARNING_LEN - 1);
  w[WARNING_LEN - 1] = '\0';
}

}  // namespace

namespace {

// A text of `n` octets from `s`, which may be read up to the next multiple
// of 32, in moves of 32: the room behind `p` takes what they write past n.
char* put_block(char* p, const char* s, size_t n) {
  for (size_t i = 0; i < n; i += 32) std::memcpy(p + i, s + i, 32);
  return p + n;
}

const Shape& shape_of(Run& r, const PacketHeader& h, int tag, bool complete) {
  int depth_now = stream_depth(r);
  // The length form is set only once the header is complete.
  unsigned int form = complete ? static_cast<unsigned int>(h.form) : 0;
  unsigned int key = 1u | static_cast<unsigned int>(h.new_format) << 1 | static_cast<unsigned int>(complete) << 2 |
                     form << 3 | static_cast<unsigned int>(h.octet_count) << 5 | static_cast<unsigned int>(tag) << 8 |
                     static_cast<unsigned int>(depth_now) << 14;
  Shape& s = r.input.json.shapes[(key ^ key >> 8) % r.input.json.shapes.size()];
  if (s.key == key) return s;
  s.key = key;
  char* p = s.before.data();
  p = h.new_format ? put(p, ",\"format\":\"new\",\"octets\":\"") : put(p, ",\"format\":\"old\",\"octets\":\"");
  s.before_len = static_cast<size_t>(p - s.before.data());
  p = put(s.after.data(), "\",\"length\":");
  p = put_unsigned(p, static_cast<unsigned int>(h.octet_count));
  if (complete) {
    switch (h.form) {
      case BodyLength::fixed: p = put(p, ",\"length_form\":\"fixed\""); break;
      case BodyLength::partial: p = put(p, ",\"length_form\":\"partial\""); break;
      case BodyLength::to_end: p = put(p, ",\"length_form\":\"to_end\""); break;
    }
    p = put(p, ",\"length_octets\":");
    p = put_unsigned(p, static_cast<unsigned int>(h.octet_count - 1));
  }
  p = put(p, "},\"tag\":");
  p = put_unsigned(p, static_cast<unsigned int>(tag));
  p = put(p, ",\"tag_name\":\"");
  // The names of the tag table are constants with nothing to escape.
  p = put_view(p, std::string_view(tag_name(r, tag)).substr(0, 64));
  *p++ = '"';
  if (complete) {
    // A body that runs to the end of the input has no length to give (the
    // decoder of an old-format indeterminate compressed packet is handed 0).
    p = h.form == BodyLength::to_end ? put(p, ",\"body_length\":null") : put(p, ",\"body_length\":");
  }
  s.after_len = static_cast<size_t>(p - s.after.data());
  return s;
}

}  // namespace

void json_open_object(Run& r) {
  if (r.input.json.depth > 0 && r.input.json.levels[r.input.json.depth - 1].closer == ']') {
    char* p = line_begin(r);
    line_end(r, put_separator(r, p), false);
  }
  open_level(r, '{', '}');
}

void json_open_array(Run& r) {
  if (r.input.json.depth > 0 && r.input.json.levels[r.input.json.depth - 1].closer == ']') {
    char* p = line_begin(r);
    line_end(r, put_separator(r, p), false);
  }
  open_level(r, '[', ']');
}

void json_close(Run& r) { print_char(r, r.input.json.levels[--r.input.json.depth].closer); }

void json_close_to(Run& r, size_t d) {
  while (r.input.json.depth > d) json_close(r);
}

size_t json_depth(Run& r) { return r.input.json.depth; }

void json_recover(Run& r, size_t d) {
  if (r.input.json.in_string) {
    print_char(r, '"');
    r.input.json.in_string = false;
  }
  json_close_to(r, d);
}

void json_key(Run& r, std::string_view key) {
  char* start = line_begin(r);
  char* p = put_key(put_separator(r, start), key);
  line_end(r, p, false);
}

void json_member_int(Run& r, std::string_view key, long long v) {
  char* start = line_begin(r);
  char* p = put_int(put_key(put_separator(r, start), key), v);
  line_end(r, p, false);
}

void json_member_string(Run& r, std::string_view key, std::string_view s) {
  const byte* q = reinterpret_cast<const byte*>(s.data());
  if (s.size() > PIECE || !all_plain(q, s.size())) {
    json_key(r, key);
    json_string(r, s);
    return;
  }
  char* start = line_begin(r);
  char* p = put_key(put_separator(r, start), key);
  *p++ = '"';
  p = put_view(p, s);
  *p++ = '"';
  line_end(r, p, false);
}

namespace {

// Closes the list whose array is the innermost level, if one is: written
// in place at `p`.
char* put_list_end(Run& r, char* p) {
  Level& top = r.input.json.levels[r.input.json.depth - 1];
  if (top.list_key.empty()) return p;
  *p++ = ']';
  --r.input.json.depth;
  return p;
}

// The head of a field's object in the fields object that is open: its key
// (or, for the next occurrence of a list field, the separator in its
// array) and its range, "key":{"offset":O,"length":L.
char* put_field_head(Run& r, char* p, const Field& f, OctetRange range) {
  const Level& top = r.input.json.levels[r.input.json.depth - 1];
  if (!top.list_key.empty() && f.kind == FieldKind::list && top.list_key == f.key) {
    *p++ = ',';
  } else {
    p = put_separator(r, put_list_end(r, p));
    p = put_key(p, f.key);
    if (f.kind == FieldKind::list) {
      *p++ = '[';
      r.input.json.levels[r.input.json.depth++] = {']', false, f.key, 0, 0};
    }
  }
  *p++ = '{';
  if (range.offset == NO_RANGE) return p;
  p = put(p, "\"offset\":");
  p = put_unsigned(p, range.offset);
  if (range.length == LENGTH_AT_CLOSE) return p;
  p = put(p, ",\"length\":");
  return put_unsigned(p, range.length);
}

}  // namespace

void json_field_open(Run& r, const Field& f, OctetRange range) {
  if (r.input.json.depth + 2 >= MAX_LEVELS) warn_exit(r, diagnostic::JSON_NESTED);
  char* start = line_begin(r);
  line_end(r, put_field_head(r, start, f, range), false);
  push_level(r, '}', range.offset == NO_RANGE);
}

void json_field_value_name(Run& r, const Field& f, OctetRange range, long long v, std::string_view name,
                           bool plain_name) {
  if (r.input.json.depth + 2 >= MAX_LEVELS) warn_exit(r, diagnostic::JSON_NESTED);
  const byte* q = reinterpret_cast<const byte*>(name.data());
  bool plain = name.size() <= PIECE && (plain_name || all_plain(q, name.size()));
  char* start = line_begin(r);
  char* p = put_field_head(r, start, f, range);
  p = put(p, ",\"value\":");
  p = put_int(p, v);
  if (plain && !name.empty()) {
    p = put(p, ",\"name\":\"");
    p = put_view(p, name);
    *p++ = '"';
  }
  line_end(r, p, false);
  push_level(r, '}', false);
  if (!plain) json_member_string(r, "name", name);
}

void json_field_value(Run& r, const Field& f, OctetRange range, long long v, std::string_view name, bool plain_name) {
  const byte* q = reinterpret_cast<const byte*>(name.data());
  if (name.size() > PIECE || (!plain_name && !all_plain(q, name.size()))) {
    json_field_value_name(r, f, range, v, name, plain_name);
    json_close(r);
    return;
  }
  // The whole object in place: most fields are a number and a name.
  char* start = line_begin(r);
  char* p = put_field_head(r, start, f, range);
  p = put(p, ",\"value\":");
  p = put_int(p, v);
  if (!name.empty()) {
    p = put(p, ",\"name\":\"");
    p = put_view(p, name);
    *p++ = '"';
  }
  *p++ = '}';
  line_end(r, p, false);
}

void json_field_time(Run& r, const Field& f, OctetRange range, time_t t) {
  char* start = line_begin(r);
  char* p = put(put_field_head(r, start, f, range), ",\"value\":");
  p = put_int(p, static_cast<long long>(t));
  p = put(p, ",\"time\":\"");
  p = calendar_put_rfc3339(r, t, p);
  p = put(p, "\"}");
  line_end(r, p, false);
}

void json_field_range(Run& r, const Field& f, OctetRange range) {
  char* start = line_begin(r);
  char* p = put_field_head(r, start, f, range);
  *p++ = '}';
  line_end(r, p, false);
}

void json_subpacket_open(Run& r, string area, OctetRange header, int len, int type, std::string_view name,
                         bool critical) {
  if (r.input.json.depth + 3 >= MAX_LEVELS) warn_exit(r, diagnostic::JSON_NESTED);
  bool plain = name.size() <= PIECE;
  char* start = line_begin(r);
  char* p = put(put_separator(r, start), "{\"offset\":");
  char* offset = p;
  p = put_unsigned(p, header.offset);
  auto digits = static_cast<size_t>(p - offset);
  p = put(p, ",\"header\":{\"offset\":");
  // The same number again: its digits copied.
  std::memmove(p, offset, digits);
  p += digits;
  p = put(p, ",\"length\":");
  p = put_unsigned(p, header.length);
  *p++ = '}';
  if (area) {
    p = put(p, ",\"area\":\"");
    p = put_view(p, area);
    *p++ = '"';
  }
  p = put(p, ",\"type\":");
  p = put_int(p, type);
  push_level(r, '}', false);
  Level& subpacket = r.input.json.levels[r.input.json.depth - 1];
  subpacket.offset = header.offset;
  subpacket.warnings_before = r.input.json.warning_count;
  if (name.empty()) {
    p = put(p, ",\"name\":null");
  } else if (plain) {
    p = put(p, ",\"name\":\"");
    p = put_view(p, name);
    *p++ = '"';
  } else {
    line_end(r, p, false);
    json_member_string(r, "name", name);
    p = line_begin(r);
  }
  p = critical ? put(p, ",\"critical\":true,\"body_length\":") : put(p, ",\"critical\":false,\"body_length\":");
  p = put_int(p, len);
  p = put(p, ",\"fields\":{");
  line_end(r, p, false);
  push_level(r, '}', true);
}

void json_container_close(Run& r, unsigned long long end, bool subpacket) {
  char* p = put_list_end(r, line_begin(r));
  *p++ = r.input.json.levels[--r.input.json.depth].closer;  // its fields or subpackets
  const Level& container = r.input.json.levels[r.input.json.depth - 1];
  if (subpacket && container.warnings_before < r.input.json.warning_count) {
    line_end(r, p, false);
    json_member_warnings_since_mark(r);
    p = line_begin(r);
  }
  p = put(p, ",\"length\":");
  p = put_unsigned(p, end - container.offset);
  *p++ = '}';
  --r.input.json.depth;
  line_end(r, p, false);
}

void json_open_fields(Run& r) {
  json_key(r, "fields");
  json_open_object(r);
}

void json_close_fields(Run& r) {
  char* start = line_begin(r);
  char* p = put_list_end(r, start);
  *p++ = r.input.json.levels[--r.input.json.depth].closer;
  line_end(r, p, false);
}

void json_member_range(Run& r, std::string_view key, OctetRange range) {
  char* start = line_begin(r);
  char* p = put_key(put_separator(r, put_list_end(r, start)), key);
  p = put(p, "{\"offset\":");
  p = put_unsigned(p, range.offset);
  p = put(p, ",\"length\":");
  p = put_unsigned(p, range.length);
  *p++ = '}';
  line_end(r, p, false);
}

void json_set_start(Run& r, unsigned long long offset) { r.input.json.levels[r.input.json.depth - 1].offset = offset; }

unsigned long long json_start_of(Run& r) { return r.input.json.levels[r.input.json.depth - 1].offset; }

bool json_in_object(Run& r) {
  if (r.input.json.depth == 0) return false;
  const Level& top = r.input.json.levels[r.input.json.depth - 1];
  return top.closer == '}' || !top.list_key.empty();
}

void json_int(Run& r, long long v) {
  char* start = line_begin(r);
  line_end(r, put_int(start, v), false);
}

void json_bool(Run& r, bool v) { print_view(r, v ? "true" : "false"); }

void json_null(Run& r) { print_bytes(r, "null", 4); }

void json_string(Run& r, std::string_view s) {
  const byte* p = reinterpret_cast<const byte*>(s.data());
  if (s.size() <= PIECE && all_plain(p, s.size())) {
    char* start = line_begin(r);
    char* d = put_view(start + 1, s);
    *start = '"';
    *d++ = '"';
    line_end(r, d, false);
    return;
  }
  if (is_utf8(p, s.size())) {
    utf8_string(r, p, s.size());
    return;
  }
  // A diagnostic that quotes an operand which is not UTF-8: its octets
  // above 0x7F are given as the code points of the same value.
  print_char(r, '"');
  for (size_t i = 0; i < s.size(); ++i) {
    if (p[i] < 0x80) {
      string_body(r, p + i, 1);
    } else {
      char u[6] = {'\\', 'u', '0', '0', HEX_DIGITS[p[i] >> 4], HEX_DIGITS[p[i] & 15]};
      print_bytes(r, u, sizeof u);
    }
  }
  print_char(r, '"');
}

void json_element_string(Run& r, std::string_view s) {
  char* p = line_begin(r);
  line_end(r, put_separator(r, p), false);
  json_string(r, s);
}

void json_hex(Run& r, Octets o) {
  print_char(r, '"');
  r.input.json.in_string = true;
  xdump(r, o);
  r.input.json.in_string = false;
  print_char(r, '"');
}

namespace {

// The `n` octets of `o` (at most TEXT_CAP) in one piece: in the input's
// block when they lie there whole, else gathered in text_buf (the first
// `got` of them at `first`, already taken).
const byte* gather_rest(Run& r, Octets& o, size_t n, const byte* first, size_t got) {
  std::memcpy(r.input.json.text_buf, first, got);
  while (got < n) {
    const byte* p;
    unsigned int k = o.take(&p, static_cast<unsigned int>(n - got));
    std::memcpy(r.input.json.text_buf + got, p, k);
    got += k;
  }
  return r.input.json.text_buf;
}

const byte* whole_text(Run& r, Octets& o, size_t n) {
  const byte* text;
  size_t got = o.take(&text, static_cast<unsigned int>(n));
  return got < n ? gather_rest(r, o, n, text, got) : text;
}

// The member "text" of `n` octets of UTF-8, or "hex" of others.
void text_value(Run& r, const byte* text, size_t n) {
  if (n <= PIECE && all_plain(text, n)) {
    char* start = line_begin(r);
    char* p = put(put_separator(r, start), "\"text\":\"");
    p = put_view(p, {reinterpret_cast<const char*>(text), n});
    *p++ = '"';
    line_end(r, p, false);
  } else if (is_utf8(text, n)) {
    json_key(r, "text");
    utf8_string(r, text, n);
  } else {
    json_key(r, "hex");
    hex_string(r, text, n);
  }
}

}  // namespace

void json_field_text(Run& r, const Field& f, OctetRange range, Octets o) {
  if (o.size() <= 0 || static_cast<unsigned long long>(o.size()) > PIECE) {
    json_field_open(r, f, range);
    json_text_member(r, o);
    json_close(r);
    return;
  }
  // A short text in the block (most are user IDs of a few dozen octets),
  // plain as it is: the whole object in place.
  auto n = static_cast<size_t>(o.size());
  const byte* text;
  size_t got = o.take(&text, static_cast<unsigned int>(n));
  if (got == n && all_plain(text, n)) {
    char* p = put(put_field_head(r, line_begin(r), f, range), ",\"text\":\"");
    p = put_view(p, {reinterpret_cast<const char*>(text), n});
    p = put(p, "\"}");
    line_end(r, p, false);
    return;
  }
  // The field is open while the rest is read: a text cut by the end of the
  // input leaves it in the record.
  json_field_open(r, f, range);
  if (got < n) text = gather_rest(r, o, n, text, got);
  text_value(r, text, n);
  json_close(r);
}

void json_packet_record_close(Run& r, unsigned long long length) {
  if (r.input.json.depth != 1 || r.input.json.warning_count > 0 || r.input.json.warnings_dropped > 0) {
    json_member_int(r, "length", static_cast<long long>(length));
    json_record_close(r);
    return;
  }
  char* p = put(line_begin(r), ",\"length\":");
  p = put_unsigned(p, length);
  *p++ = '}';
  *p++ = '\n';
  r.input.json.depth = 0;
  line_end(r, p, true);
}

void json_text_member(Run& r, Octets o) {
  if (o.size() <= 0) {
    // No octets (a negative length reads none either).
    json_member_string(r, "text", "");
    return;
  }
  if (static_cast<unsigned long long>(o.size()) > TEXT_CAP) {
    json_key(r, "hex");
    json_hex(r, o);
    return;
  }
  auto n = static_cast<size_t>(o.size());
  text_value(r, whole_text(r, o, n), n);
}

void json_time_members(Run& r, time_t t) {
  char* start = line_begin(r);
  char* p = put(put_separator(r, start), "\"value\":");
  p = put_int(p, static_cast<long long>(t));
  p = put(p, ",\"time\":\"");
  p = calendar_put_rfc3339(r, t, p);
  *p++ = '"';
  line_end(r, p, false);
}

void json_record_open(Run& r, string kind) {
  if (!r.input.json.started) write_start(r);
  r.input.json.depth = 0;
  open_level(r, '{', '}');
  json_member_string(r, "record", kind);
}

void json_record_close(Run& r, const char* error) {
  bool more = error || r.input.json.warning_count > 0 || r.input.json.warnings_dropped > 0;
  char* start = line_begin(r);
  char* p = start;
  // The closers, one character each, fit the room: there are fewer levels.
  while (r.input.json.depth > (more ? 1 : 0)) *p++ = r.input.json.levels[--r.input.json.depth].closer;
  line_end(r, p, false);
  if (more) {
    write_warnings(r);
    if (error) json_member_string(r, "error", error);
    json_close(r);
  }
  print_char(r, '\n');
}

void json_packet_open(Run& r, const PacketHeader& h, bool complete) {
  if (!r.input.json.started) write_start(r);
  // The tag is known from the first octet, whichever the format, also when
  // the header was cut off before the framing set it.
  int tag = h.new_format ? h.octets[0] & 0x3f : (h.octets[0] >> 2) & 0x0f;
  const Shape& shape = shape_of(r, h, tag, complete);
  char* start = line_begin(r);
  char* p = put(start, "{\"record\":\"packet\",\"index\":");
  // The whole array in one move of a known size; what lies past the index
  // is overwritten by what follows.
  std::memcpy(p, r.input.json.index_text.data(), r.input.json.index_text.size());
  p += r.input.json.index_len;
  count_index(r);
  p = put(p, ",\"offset\":");
  char* offset = p;
  p = put_unsigned(p, h.offset);
  auto digits = static_cast<size_t>(p - offset);
  p = put(p, ",\"depth\":");
  p = put_unsigned(p, static_cast<unsigned int>(stream_depth(r)));
  p = put(p, ",\"header\":{\"offset\":");
  // The same number again: its digits copied.
  std::memmove(p, offset, digits);
  p += digits;
  // put_block copies whole blocks of 32, past the text.
  assert(shape.before_len <= shape.before.size() && shape.after_len <= shape.after.size());
  assert(output_room(r, p, shape.before.size() + 2 * sizeof h.octets + shape.after.size()));
  p = put_block(p, shape.before.data(), shape.before_len);
  for (int i = 0; i < h.octet_count; ++i) {
    *p++ = HEX_DIGITS[h.octets[i] >> 4];
    *p++ = HEX_DIGITS[h.octets[i] & 15];
  }
  p = put_block(p, shape.after.data(), shape.after_len);
  if (complete && h.form != BodyLength::to_end) p = put_unsigned(p, h.length);
  p = put(p, ",\"fields\":{");
  line_end(r, p, false);
  r.input.json.depth = 0;
  push_level(r, '}', false);
  push_level(r, '}', true);
}

long long json_packet_count(Run& r) { return r.input.json.packet_count; }

void json_file(Run& r, const char* file) { r.input.json.start_file = file; }

void json_start(Run& r) {
  if (!r.input.json.started) write_start(r);
}

void json_warning(Run& r, const char* msg) {
  keep_warning(r.input.json.warnings, r.input.json.warning_count, r.input.json.warnings_dropped, msg);
}

void json_armor_warning(Run& r, const char* msg) {
  keep_warning(r.input.json.armor_warnings, r.input.json.armor_warning_count, r.input.json.armor_warnings_dropped, msg);
}

void json_armor_record(Run& r) {
  r.input.json.armor_records = armor_block(r);
  json_record_open(r, "armor");
  json_member_int(r, "block", armor_block(r));
  json_member_string(r, "armor_label", armor_label(r));
  write_warning_list(r, r.input.json.armor_warnings, 0, r.input.json.armor_warning_count,
                     r.input.json.armor_warnings_dropped);
  r.input.json.armor_warning_count = 0;
  r.input.json.armor_warnings_dropped = 0;
  json_record_close(r);
}

void json_mark_warnings(Run& r) {
  r.input.json.levels[r.input.json.depth - 1].warnings_before = r.input.json.warning_count;
}

void json_member_warnings_since_mark(Run& r) {
  size_t from = r.input.json.levels[r.input.json.depth - 1].warnings_before;
  if (from > r.input.json.warning_count) return;
  write_warning_list(r, r.input.json.warnings, from, r.input.json.warning_count, 0);
  r.input.json.warning_count = from;
}

void json_finish(Run& r, int status, const char* msg) {
  if (r.input.json.in_string) {
    print_char(r, '"');
    r.input.json.in_string = false;
  }
  // The packet being decoded, with the fields read so far, and the record
  // of the armored block it is in.
  if (r.input.json.depth > 0) json_record_close(r, msg);
  if (input_kind(r) == InputKind::armored && !armor_label(r).empty() && r.input.json.armor_records < armor_block(r))
    json_armor_record(r);
  json_record_open(r, "end");
  json_member_int(r, "packets", r.input.json.packet_count);
  json_member_int(r, "status", status);
  json_key(r, "error");
  if (msg)
    json_string(r, msg);
  else
    json_null(r);
  json_record_close(r);
}
