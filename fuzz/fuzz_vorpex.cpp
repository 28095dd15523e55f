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
// runs must agree: a difference means state kept from an earlier run.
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

// ---- the listing: counted, hashed and thrown away ----

struct Sink {
  size_t count = 0;
  uint64_t hash = 14695981039346656037u;  // FNV-1a
};

ssize_t sink_write(void* cookie, const char* buf, size_t n) {
  auto* s = static_cast<Sink*>(cookie);
  s->count += n;
  for (size_t i = 0; i < n; ++i) s->hash = (s->hash ^ static_cast<unsigned char>(buf[i])) * 1099511628211u;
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

Outcome run_once(int argc, char** argv, const uint8_t* data, size_t size, bool failing) {
  Source source{};
  FILE* in = open_input(data, size, failing, source);
  Outcome r{};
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
  char* argv[] = {arg0, n > 1 ? options : nullptr, nullptr};
  int argc = n > 1 ? 2 : 1;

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
  return 0;
}
