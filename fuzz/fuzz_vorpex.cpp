// libFuzzer target: in-process runs of vorpex on each input.
//
// The first octet chooses the options, one bit each:
//   bit 0 "-a", bit 1 "-g", bit 2 "-i", bit 3 "-l", bit 4 "-m", bit 5 "-p",
//   bit 6 "-u"; bit 7 makes the input stream fail with EIO where it would
//   otherwise end, so that the read-error paths are walked too.
// The rest of the input is the stream. The run must end with status 0 or 1,
// every diagnostic must be one well-formed line, a status of 1 must come with
// a fatal diagnostic as the last line, and the listing must stay within a
// fixed multiple of the input's size. Each input is run twice, and the two
// runs must agree: a difference means state kept from an earlier run. A
// third run with "--json" must write JSON Lines: each line one JSON object
// (checked as it is written, by the small checker below), a start record
// first and an end record last with the run's status and fatal diagnostic.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "vorpex.h"

namespace {

// ---- the input stream ----

// fmemopen refuses a zero size on some C libraries, so the empty stream is
// /dev/null; the failing stream is a cookie stream over the same octets.
struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

ssize_t source_read(void* cookie, char* buf, size_t n) {
  auto* s = static_cast<Source*>(cookie);
  if (s->pos == s->size) {
    errno = EIO;
    return -1;
  }
  size_t k = s->size - s->pos < n ? s->size - s->pos : n;
  std::memcpy(buf, s->data + s->pos, k);
  s->pos += k;
  return static_cast<ssize_t>(k);
}

FILE* open_input(const uint8_t* data, size_t size, bool failing, Source& source) {
  if (failing) {
    source = {data, size, 0};
    cookie_io_functions_t io{};
    io.read = source_read;
    return fopencookie(&source, "rb", io);
  }
  if (size == 0) return std::fopen("/dev/null", "rb");
  // Opened for reading only: the octets are never written.
  return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

// ---- a JSON Lines checker (RFC 8259), fed the listing as it is written ----
//
// A state machine over the octets, so that nothing is kept but the nesting:
// each line must be exactly one object, strings must be UTF-8 with no raw
// control character and only the escapes JSON has, numbers must have JSON's
// form. The start of each line is kept, so that the first and last records
// can be looked at.
class JsonLinesChecker {
 public:
  void feed(const char* p, size_t n) {
    for (size_t i = 0; i < n && error_ == nullptr; ++i) step(static_cast<unsigned char>(p[i]));
  }
  // The error, or null when the text was whole lines of JSON objects.
  const char* finish() {
    if (error_ == nullptr && (state_ != State::line_start || !line_.empty())) error_ = "the last line is not ended";
    return error_;
  }
  size_t lines() const { return lines_; }
  const std::string& first_line() const { return first_; }
  const std::string& last_line() const { return last_; }

 private:
  enum class State {
    line_start,  // before a line's object
    value,       // a value must come
    after_value,
    key,  // a key or, right after '{', the '}'
    colon,
    string,
    escape,
    unicode,  // the four hex digits of \u
    number,
    literal,
    line_end,  // after the line's object: only the newline
  };
  // Where a number stands: after '-', a leading 0, integer digits, '.',
  // fraction digits, 'e', the exponent's sign, exponent digits.
  enum class Num { minus, zero, digits, dot, fraction, e, sign, exponent };

  static constexpr size_t KEEP = 160;  // octets kept of each line
  static constexpr size_t MAX_DEPTH = 4096;

  State state_ = State::line_start;
  std::string nesting_;  // '{' or '[' for each open level
  bool string_is_key_ = false;
  bool after_open_ = false;  // '[' just opened: ']' may come instead of a value
  int hex_left_ = 0;
  Num num_ = Num::minus;
  const char* literal_ = nullptr;
  int utf8_left_ = 0;  // continuation octets still due
  unsigned char utf8_lo_ = 0x80, utf8_hi_ = 0xbf;
  std::string line_, first_, last_;
  size_t lines_ = 0;
  const char* error_ = nullptr;

  void fail(const char* e) { error_ = e; }

  void open(unsigned char c) {
    if (nesting_.size() == MAX_DEPTH) return fail("nesting too deep");
    nesting_ += static_cast<char>(c);
    if (c == '{') {
      state_ = State::key;
      after_open_ = true;
    } else {
      state_ = State::value;
      after_open_ = true;
    }
  }

  void close(unsigned char c) {
    if (nesting_.empty() || (c == '}') != (nesting_.back() == '{')) return fail("a closer that does not match");
    nesting_.pop_back();
    value_done();
  }

  void value_done() {
    after_open_ = false;
    state_ = nesting_.empty() ? State::line_end : State::after_value;
  }

  bool number_may_end() const {
    return num_ == Num::zero || num_ == Num::digits || num_ == Num::fraction || num_ == Num::exponent;
  }

  void start_value(unsigned char c) {
    switch (c) {
      case '{':
      case '[': open(c); return;
      case '"':
        string_is_key_ = false;
        state_ = State::string;
        return;
      case 't': literal_ = "rue"; break;
      case 'f': literal_ = "alse"; break;
      case 'n': literal_ = "ull"; break;
      case '-':
        num_ = Num::minus;
        state_ = State::number;
        return;
      default:
        if (c >= '0' && c <= '9') {
          num_ = c == '0' ? Num::zero : Num::digits;
          state_ = State::number;
          return;
        }
        return fail("not a value");
    }
    state_ = State::literal;
  }

  void step(unsigned char c) {
    if (line_.size() < KEEP) line_ += static_cast<char>(c);
    dispatch(c);
  }

  void dispatch(unsigned char c) {
    switch (state_) {
      case State::line_start:
        if (c != '{') return fail("a line that is not an object");
        open(c);
        return;
      case State::line_end:
        if (c != '\n') return fail("more than one value on a line");
        if (lines_++ == 0) first_ = line_;
        last_ = line_;
        line_.clear();
        state_ = State::line_start;
        return;
      case State::value:
        if (after_open_ && c == ']') return close(c);
        after_open_ = false;
        return start_value(c);
      case State::key:
        if (after_open_ && c == '}') return close(c);
        after_open_ = false;
        if (c != '"') return fail("a member without a key");
        string_is_key_ = true;
        state_ = State::string;
        return;
      case State::colon:
        if (c != ':') return fail("a key without a colon");
        state_ = State::value;
        return;
      case State::after_value:
        if (c == ',') {
          state_ = nesting_.back() == '{' ? State::key : State::value;
          return;
        }
        if (c == '}' || c == ']') return close(c);
        return fail("no comma between values");
      case State::string: return string_octet(c);
      case State::escape:
        if (c == 'u') {
          hex_left_ = 4;
          state_ = State::unicode;
          return;
        }
        if (!std::strchr("\"\\/bfnrt", c) || c == 0) return fail("an escape that JSON does not have");
        state_ = State::string;
        return;
      case State::unicode:
        if (!std::isxdigit(c)) return fail("\\u without four hex digits");
        if (--hex_left_ == 0) state_ = State::string;
        return;
      case State::number: return number_octet(c);
      case State::literal:
        if (c != static_cast<unsigned char>(*literal_)) return fail("not a literal");
        if (*++literal_ == '\0') value_done();
        return;
    }
  }

  void string_octet(unsigned char c) {
    if (utf8_left_ > 0) {
      if (c < utf8_lo_ || c > utf8_hi_) return fail("a string that is not UTF-8");
      utf8_lo_ = 0x80;
      utf8_hi_ = 0xbf;
      --utf8_left_;
      return;
    }
    if (c == '"') {
      if (string_is_key_)
        state_ = State::colon;
      else
        value_done();
      return;
    }
    if (c == '\\') {
      state_ = State::escape;
      return;
    }
    if (c < 0x20) return fail("a control character in a string");
    if (c < 0x80) return;
    // RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
    if (c >= 0xc2 && c <= 0xdf) {
      utf8_left_ = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      utf8_left_ = 2;
      if (c == 0xe0) utf8_lo_ = 0xa0;
      if (c == 0xed) utf8_hi_ = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      utf8_left_ = 3;
      if (c == 0xf0) utf8_lo_ = 0x90;
      if (c == 0xf4) utf8_hi_ = 0x8f;
    } else {
      fail("a string that is not UTF-8");
    }
  }

  void number_octet(unsigned char c) {
    bool digit = c >= '0' && c <= '9';
    switch (num_) {
      case Num::minus:
        if (!digit) return fail("a number without digits");
        num_ = c == '0' ? Num::zero : Num::digits;
        return;
      case Num::zero:
      case Num::digits:
        if (digit && num_ == Num::digits) return;
        if (digit) return fail("a number with a leading zero");
        if (c == '.') {
          num_ = Num::dot;
          return;
        }
        if (c == 'e' || c == 'E') {
          num_ = Num::e;
          return;
        }
        break;
      case Num::dot:
        if (!digit) return fail("a number without fraction digits");
        num_ = Num::fraction;
        return;
      case Num::fraction:
        if (digit) return;
        if (c == 'e' || c == 'E') {
          num_ = Num::e;
          return;
        }
        break;
      case Num::e:
        if (c == '+' || c == '-') {
          num_ = Num::sign;
          return;
        }
        [[fallthrough]];
      case Num::sign:
        if (!digit) return fail("a number without exponent digits");
        num_ = Num::exponent;
        return;
      case Num::exponent:
        if (digit) return;
        break;
    }
    if (!number_may_end()) return fail("a number cut short");
    // The octet after the number belongs to what follows it.
    value_done();
    dispatch(c);
  }
};

// ---- the listing: counted, hashed and thrown away ----

struct Sink {
  size_t count = 0;
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  JsonLinesChecker* json = nullptr;       // fed the listing when set
};

ssize_t sink_write(void* cookie, const char* buf, size_t n) {
  auto* s = static_cast<Sink*>(cookie);
  s->count += n;
  for (size_t i = 0; i < n; ++i) s->hash = (s->hash ^ static_cast<unsigned char>(buf[i])) * 1099511628211u;
  if (s->json) s->json->feed(buf, n);
  return static_cast<ssize_t>(n);
}

FILE* open_sink(Sink& sink) {
  cookie_io_functions_t io{};
  io.write = sink_write;
  return fopencookie(&sink, "wb", io);
}

// The most the listing may legitimately write per input octet. The densest
// decoder is the key flags subpacket: three octets (length, type, flags)
// give its subpacket line and seven flag lines, about 470 characters, so a
// signature full of them lists about 157 characters per octet. The byte
// printers write at most 4 characters per octet, an empty packet about 30
// per octet. 256 per octet leaves room for the densest mix without letting
// a runaway loop pass.
constexpr size_t OUTPUT_PER_OCTET = 256;
constexpr size_t OUTPUT_SLACK = 4096;

// ---- the diagnostics ----

constexpr std::string_view PREFIX = "vorpex: ";

// The program's diagnostics (src/diagnostics.h) as this target can meet
// them: it gives no file operand and its sink never fails, so "can't open"
// and "write error" never come; a read error comes only from the failing
// input, with EIO's text; the diagnostics of compression only from a build
// with it; those of the modern listing never, as it gives no long option.
bool known(std::string_view m, Severity severity) {
  static const std::string read_error = [] {
    char text[128];
    std::snprintf(text, sizeof text, diagnostic::READ_ERROR, std::strerror(EIO));
    return std::string(text);
  }();
  for (const Diagnostic& d : DIAGNOSTICS) {
    if (d.severity != severity || (d.compression_only && !compression_built) || d.modern_only) continue;
    if (d.format == diagnostic::CANT_OPEN || d.format == diagnostic::WRITE_ERROR) continue;
    if (d.format == diagnostic::READ_ERROR ? m == read_error : diagnostic_matches(d.format, m)) return true;
  }
  return false;
}

bool is_fatal(std::string_view m) { return known(m, Severity::fatal); }
bool is_warning(std::string_view m) { return known(m, Severity::warning); }

[[noreturn]] void fail(const char* what, std::string_view err) {
  std::fprintf(stderr, "vorpex_fuzz: %s\n--- diagnostics ---\n%.*s--- end ---\n", what, static_cast<int>(err.size()),
               err.data());
  std::abort();
}

// Every line is the prefix and a known message; warnings may come in any
// number, a fatal message only as the last line and exactly when the
// status is 1.
void check_diagnostics(std::string_view err, int status) {
  if (status != 0 && status != 1) fail("status other than 0 and 1", err);
  if (!err.empty() && err.back() != '\n') fail("diagnostics not ended by a newline", err);
  bool last_fatal = false;
  size_t pos = 0;
  while (pos < err.size()) {
    size_t nl = err.find('\n', pos);
    std::string_view line = err.substr(pos, nl - pos);
    pos = nl + 1;
    if (last_fatal) fail("a diagnostic after a fatal one", err);
    if (line.substr(0, PREFIX.size()) != PREFIX) fail("diagnostic without the program name", err);
    std::string_view m = line.substr(PREFIX.size());
    if (is_fatal(m))
      last_fatal = true;
    else if (!is_warning(m))
      fail("unknown diagnostic", err);
  }
  if ((status == 1) != last_fatal) fail("status does not match the diagnostics", err);
}

struct Outcome {
  int status;
  Sink out;
  std::string err;
};

Outcome run_once(int argc, char** argv, const uint8_t* data, size_t size, bool failing,
                 JsonLinesChecker* json = nullptr) {
  Source source{};
  FILE* in = open_input(data, size, failing, source);
  Outcome r{};
  r.out.json = json;
  FILE* out = open_sink(r.out);
  char* err_text = nullptr;
  size_t err_size = 0;
  FILE* err = open_memstream(&err_text, &err_size);
  if (!in || !out || !err) std::abort();
  r.status = vorpex_run(argc, argv, in, out, err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  r.err.assign(err_text, err_size);
  std::free(err_text);
  return r;
}

// The JSON listing: JSON Lines, a start record first and an end record last
// with the run's status and, after a fatal diagnostic, its message (the
// messages have nothing that JSON escapes).
void check_json(const Outcome& r, JsonLinesChecker& json) {
  if (r.status != 0 && r.status != 1) fail("JSON: status other than 0 and 1", r.err);
  if (const char* e = json.finish()) fail(e, r.err);
  if (json.lines() < 2) fail("JSON: fewer than two records", r.err);
  if (json.first_line().rfind(R"({"record":"start",)", 0) != 0) fail("JSON: the first record is not the start", r.err);
  const std::string& end = json.last_line();
  std::string head = R"({"record":"end","packets":)";
  if (end.rfind(head, 0) != 0) fail("JSON: the last record is not the end", r.err);
  size_t at = end.find(',', head.size());
  std::string status = R"(,"status":)" + std::to_string(r.status) + R"(,"error":)";
  if (at == std::string::npos || end.compare(at, status.size(), status) != 0)
    fail("JSON: the end record has not the run's status", r.err);
  std::string error = end.substr(at + status.size());
  if (r.status == 0) {
    // The warnings that came after the last packet record may follow.
    if (error.rfind("null}", 0) != 0 && error.rfind("null,\"warnings\":", 0) != 0)
      fail("JSON: an error in the end record of a run with status 0", r.err);
    return;
  }
  if (r.err.size() < 2) fail("JSON: status 1 without a diagnostic", r.err);
  size_t last = r.err.rfind('\n', r.err.size() - 2);
  std::string_view message = std::string_view(r.err).substr(last == std::string::npos ? 0 : last + 1);
  message.remove_prefix(std::min(message.size(), PREFIX.size()));
  message.remove_suffix(1);
  if (error.rfind("\"" + std::string(message) + "\"", 0) != 0)
    fail("JSON: the end record's error is not the fatal diagnostic", r.err);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Times are printed in local time unless "-u" is given.
  setenv("TZ", "UTC", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  unsigned int bits = data[0];
  bool failing = (bits & 0x80) != 0;
  ++data;
  --size;

  char arg0[] = "vorpex";
  constexpr char LETTERS[] = "agilmpu";
  char options[sizeof LETTERS + 1] = "-";
  size_t n = 1;
  for (unsigned int bit = 0; bit < 7; ++bit)
    if (bits & (1u << bit)) options[n++] = LETTERS[bit];
  options[n] = '\0';
  char json_option[] = "--json";
  char* argv[] = {arg0, n > 1 ? options : nullptr, nullptr};
  int argc = n > 1 ? 2 : 1;
  char* json_argv[] = {arg0, json_option, n > 1 ? options : nullptr, nullptr};

  Outcome first = run_once(argc, argv, data, size, failing);
  check_diagnostics(first.err, first.status);
  // Inside compressed data the listing grows with what the data inflates
  // to, not with the input; the time limit bounds that instead.
  if (!compression_built && first.out.count > OUTPUT_PER_OCTET * size + OUTPUT_SLACK) {
    std::fprintf(stderr, "vorpex_fuzz: %zu characters listed for %zu octets\n", first.out.count, size);
    std::abort();
  }
  Outcome second = run_once(argc, argv, data, size, failing);
  if (second.status != first.status || second.err != first.err || second.out.count != first.out.count ||
      second.out.hash != first.out.hash)
    fail("a second run of the same input differs from the first", second.err);

  JsonLinesChecker json;
  Outcome listed = run_once(argc + 1, json_argv, data, size, failing, &json);
  check_json(listed, json);
  if (!compression_built && listed.out.count > OUTPUT_PER_OCTET * size + OUTPUT_SLACK) {
    std::fprintf(stderr, "vorpex_fuzz: %zu characters of JSON for %zu octets\n", listed.out.count, size);
    std::abort();
  }
  return 0;
}
