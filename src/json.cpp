// The JSON Lines sink (RFC 8259): one object per line, written as the
// listing goes, never a document in memory. A start record, a record per
// packet, an end record. The levels of nesting that are open are kept on a
// fixed stack, so that a fatal diagnostic in the middle of a packet can close
// them and still leave valid JSON.
#include "json.h"

#include <array>
#include <cstring>

namespace {

struct Level {
  char closer;  // '}' or ']'
  bool first;   // no member or element written yet
};

// Embedded signatures nest at most MAX_SIGNATURE_NESTING deep, each taking
// seven levels (subpacket area, its array, the subpacket, its fields, the
// field, the packet, its fields), and compressed packets are closed before
// their contents are listed.
constexpr size_t MAX_LEVELS = 8 * MAX_SIGNATURE_NESTING + 32;
std::array<Level, MAX_LEVELS> levels;
size_t depth;    // levels open; 0 between records
bool in_string;  // a streamed string value is open
bool started;    // the start record has been written
long long packet_count;

// Warnings are kept until the record they belong to is closed, since they
// may come while a value is being written (a refill of the armored input).
constexpr size_t MAX_WARNINGS = 16;
constexpr size_t WARNING_LEN = 128;
std::array<std::array<char, WARNING_LEN>, MAX_WARNINGS> warnings;
size_t warning_count;
long long warnings_dropped;

// The separator before the next member or element.
void separate() {
  if (depth == 0) return;
  Level& l = levels[depth - 1];
  if (!l.first) print_char(',');
  l.first = false;
}

void open_level(char opener, char closer) {
  if (depth == MAX_LEVELS) warn_exit("JSON nesting too deep.");
  print_char(opener);
  levels[depth++] = {closer, true};
}

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// An escaped JSON string of `n` octets of UTF-8 text: '"', '\\' and every
// control character (U+0000 to U+001F and U+007F) escaped.
void string_body(const byte* p, size_t n) {
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    byte c = p[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7f) continue;
    print_bytes(reinterpret_cast<const char*>(p + run), i - run);
    run = i + 1;
    switch (c) {
      case '"': print_bytes("\\\"", 2); break;
      case '\\': print_bytes("\\\\", 2); break;
      case '\n': print_bytes("\\n", 2); break;
      case '\t': print_bytes("\\t", 2); break;
      case '\r': print_bytes("\\r", 2); break;
      default: {
        char u[6] = {'\\', 'u', '0', '0', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 15]};
        print_bytes(u, sizeof u);
        break;
      }
    }
  }
  print_bytes(reinterpret_cast<const char*>(p + run), n - run);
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

// Texts up to this length are read whole and given as text when they are
// UTF-8; longer ones are given as hex as they are read, so that memory
// stays bounded. Every text of a well-formed packet but literal data (which
// is hex) is shorter: subpackets of 64 KiB areas, user IDs.
constexpr size_t TEXT_CAP = size_t{1} << 16;
byte text_buf[TEXT_CAP];

void digits(unsigned long long v) {
  char num[24];
  char* end = num + sizeof num;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  print_bytes(p, static_cast<size_t>(end - p));
}

void two_digits(int v) {
  char d[2] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
  print_bytes(d, 2);
}

void write_start() {
  started = true;
  depth = 0;
  open_level('{', '}');
  json_key("record");
  json_string("start");
  json_key("schema");
  json_string("vorpex-listing");
  json_key("schema_version");
  json_int(1);
  json_key("input");
  switch (input_kind()) {
    case InputKind::binary: json_string("binary"); break;
    case InputKind::armored:
      json_string("armored");
      // Empty while the armor's opening line has not been found.
      json_key("armor_label");
      if (armor_label().empty())
        json_null();
      else
        json_string(armor_label());
      break;
    case InputKind::unknown: json_null(); break;
  }
  json_close();
  print_char('\n');
}

void write_warnings() {
  if (warning_count == 0 && warnings_dropped == 0) return;
  json_key("warnings");
  json_open_array();
  for (size_t i = 0; i < warning_count; ++i) {
    separate();
    json_string(warnings[i].data());
  }
  json_close();
  if (warnings_dropped > 0) {
    json_key("warnings_dropped");
    json_int(warnings_dropped);
  }
  warning_count = 0;
  warnings_dropped = 0;
}

}  // namespace

void json_reset() {
  json_field_reset();
  depth = 0;
  in_string = false;
  started = false;
  packet_count = 0;
  warning_count = 0;
  warnings_dropped = 0;
}

void json_open_object() {
  if (depth > 0 && levels[depth - 1].closer == ']') separate();
  open_level('{', '}');
}

void json_open_array() {
  if (depth > 0 && levels[depth - 1].closer == ']') separate();
  open_level('[', ']');
}

void json_close() { print_char(levels[--depth].closer); }

void json_close_to(size_t d) {
  while (depth > d) json_close();
}

size_t json_depth() { return depth; }

void json_key(string key) {
  separate();
  print_char('"');
  print_text(key);
  print_bytes("\":", 2);
}

void json_int(long long v) {
  if (v < 0) print_char('-');
  digits(v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
}

void json_bool(bool v) { print_view(v ? "true" : "false"); }

void json_null() { print_bytes("null", 4); }

void json_string(std::string_view s) {
  const byte* p = reinterpret_cast<const byte*>(s.data());
  print_char('"');
  if (is_utf8(p, s.size())) {
    string_body(p, s.size());
  } else {
    // A diagnostic that quotes an operand which is not UTF-8: its octets
    // above 0x7F are given as the code points of the same value.
    for (size_t i = 0; i < s.size(); ++i) {
      if (p[i] < 0x80) {
        string_body(p + i, 1);
      } else {
        char u[6] = {'\\', 'u', '0', '0', HEX_DIGITS[p[i] >> 4], HEX_DIGITS[p[i] & 15]};
        print_bytes(u, sizeof u);
      }
    }
  }
  print_char('"');
}

void json_hex(int len) {
  print_char('"');
  in_string = true;
  xdump(len);
  in_string = false;
  print_char('"');
}

void json_text_member(int len) {
  if (len <= 0) {
    // No octets (a negative length reads none either).
    json_key("text");
    json_string("");
    return;
  }
  if (static_cast<size_t>(len) > TEXT_CAP) {
    json_key("hex");
    json_hex(len);
    return;
  }
  size_t n = 0;
  while (n < static_cast<size_t>(len)) {
    const byte* p;
    int got = Getc_run(&p, static_cast<unsigned int>(static_cast<size_t>(len) - n));
    std::memcpy(text_buf + n, p, static_cast<size_t>(got));
    n += static_cast<size_t>(got);
  }
  if (is_utf8(text_buf, n)) {
    json_key("text");
    print_char('"');
    string_body(text_buf, n);
    print_char('"');
  } else {
    json_key("hex");
    print_char('"');
    for (size_t i = 0; i < n; ++i) {
      char d[2] = {HEX_DIGITS[text_buf[i] >> 4], HEX_DIGITS[text_buf[i] & 15]};
      print_bytes(d, 2);
    }
    print_char('"');
  }
}

void json_time_members(time_t t) {
  json_key("value");
  json_int(static_cast<long long>(t));
  json_key("time");
  struct tm tm {};
  gmtime_r(&t, &tm);
  print_char('"');
  digits(static_cast<unsigned long long>(tm.tm_year + 1900));
  print_char('-');
  two_digits(tm.tm_mon + 1);
  print_char('-');
  two_digits(tm.tm_mday);
  print_char('T');
  two_digits(tm.tm_hour);
  print_char(':');
  two_digits(tm.tm_min);
  print_char(':');
  two_digits(tm.tm_sec);
  print_bytes("Z\"", 2);
}

void json_record_open(string kind) {
  if (!started) write_start();
  depth = 0;
  open_level('{', '}');
  json_key("record");
  json_string(kind);
}

void json_record_close(const char* error) {
  json_close_to(1);
  write_warnings();
  if (error) {
    json_key("error");
    json_string(error);
  }
  json_close();
  print_char('\n');
}

long long json_packet_count() { return packet_count; }

void json_count_packet() { ++packet_count; }

void json_start() {
  if (!started) write_start();
}

void json_warning(const char* msg) {
  if (warning_count == MAX_WARNINGS) {
    ++warnings_dropped;
    return;
  }
  std::array<char, WARNING_LEN>& w = warnings[warning_count++];
  std::strncpy(w.data(), msg, WARNING_LEN - 1);
  w[WARNING_LEN - 1] = '\0';
}

void json_finish(int status, const char* msg) {
  if (in_string) {
    print_char('"');
    in_string = false;
  }
  // The packet being decoded, with the fields read so far.
  if (depth > 0) json_record_close(msg);
  json_record_open("end");
  json_key("packets");
  json_int(packet_count);
  json_key("status");
  json_int(status);
  json_key("error");
  if (msg)
    json_string(msg);
  else
    json_null();
  json_record_close();
}
