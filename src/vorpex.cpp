// The run: options, diagnostics, the output layer and the body byte printers.
#include "registry.h"
#include "run.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "build_features.h"
#include "json.h"
#include "version.h"

using namespace output_state;
using output_state::State;

namespace {

constexpr string vorpex_version = VORPEX_RELEASE ", an OpenPGP packet lister; no warranty";

// Thrown to end the run: by warn_exit (status 1), usage and version (0).
struct RunEnd {
  int status;
};

string getprog(Run& r) { return r.prog; }

void setprog(Run& r, string p) {
  string slash = p ? std::strrchr(p, '/') : nullptr;
  r.prog = slash ? slash + 1 : (p ? p : "");
}

// ---- output layer ----
//
// The listing is collected in one buffer and written in blocks of exactly
// OUT_CAP characters, whatever the pieces it was made of, so that where the
// listing and the diagnostics meet in a shared file depends only on the
// listing itself. On a terminal the buffer is written at every newline, as a
// line-buffered stdout would be, so that the listing and the diagnostics
// interleave as expected.

void out_write(Run& r, size_t want) {
  size_t n = std::fwrite(r.output.out_buf, 1, want, r.output.out_stream);
  int e = errno;
  if (n != want || std::ferror(r.output.out_stream)) {
    r.output.out_failed = true;
    warn_exit(r, diagnostic::WRITE_ERROR, std::strerror(e));
  }
}

void out_flush(Run& r) {
  if (r.output.out_len == 0 || r.output.out_failed) {
    r.output.out_len = 0;
    return;
  }
  size_t want = r.output.out_len;
  r.output.out_last_written = r.output.out_buf[want - 1];
  r.output.out_len = 0;
  out_write(r, want);
}

// Writes the full block at the front of the buffer and moves what lies
// behind it to the front.
void out_block(Run& r) {
  size_t rest = r.output.out_len - OUT_CAP;
  r.output.out_len = rest;
  r.output.out_last_written = r.output.out_buf[OUT_CAP - 1];
  if (!r.output.out_failed) out_write(r, OUT_CAP);
  std::memmove(r.output.out_buf, r.output.out_buf + OUT_CAP, rest);
}

// Room for `n` (at most OUT_SLACK) more characters.
char* out_reserve(Run& r, [[maybe_unused]] size_t n) { return r.output.out_buf + r.output.out_len; }

void out_commit(Run& r, size_t n) {
  State& o = r.output;
  o.out_len += n;
  if (o.out_len >= OUT_CAP) out_block(r);
}

void out_line_check(Run& r, const char* p, size_t n) {
  if (r.output.out_line_hooks && std::memchr(p, '\n', n)) output_flush(r);
}

// Two hex digits and a blank per octet, "%02x " for every value, in four
// characters, so that an octet's text is one move of four.
using HexTable = std::array<std::array<char, 4>, 256>;
constexpr HexTable make_hex_table(bool upper) {
  HexTable t{};
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int i = 0; i < 256; ++i) t[i] = {digits[i >> 4], digits[i & 15], ' ', ' '};
  return t;
}
constexpr auto HEX_LOWER = make_hex_table(false);
constexpr auto HEX_UPPER = make_hex_table(true);

// The "-g" form: printable octets (0x20..0x7E, isprint in the C locale) as
// themselves, all others as "\x%02x".
constexpr size_t put_gdump_octet(char* d, byte c) {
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

// The same as a table: the text of each octet in four characters, of which
// the first `len` count. Copying all four and advancing by the length has no
// branch to mispredict on octets that are printable at random.
struct GdumpText {
  std::array<char, 4> text;
  size_t len;
};

constexpr std::array<GdumpText, 256> make_gdump_table() {
  std::array<GdumpText, 256> t{};
  for (int i = 0; i < 256; ++i) {
    char* d = t[i].text.data();
    t[i].len = put_gdump_octet(d, static_cast<byte>(i));
  }
  return t;
}
constexpr auto GDUMP = make_gdump_table();

// Octets copied to a terminal that would act as terminal controls.
inline bool is_terminal_control(byte c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f; }

void usage_text(Run& r, FILE* f) {
  std::fprintf(f, "%s -h|-v\n", getprog(r));
  std::fprintf(f, "%s [-agilmpu] [PGPfile]\n", getprog(r));
  std::fputs("\t -h -- displays this help\n", f);
  std::fputs("\t -v -- displays version\n", f);
  std::fputs("\t -a -- accepts ASCII input only\n", f);
  std::fputs("\t -g -- selects alternate dump format\n", f);
  std::fputs("\t -i -- dumps integer packets\n", f);
  std::fputs("\t -l -- dumps literal packets\n", f);
  std::fputs("\t -m -- dumps marker packets\n", f);
  std::fputs("\t -p -- dumps private packets\n", f);
  std::fputs("\t -u -- displays UTC time\n", f);
}

[[noreturn]] void usage(Run& r) {
  usage_text(r, r.err_stream);
  throw RunEnd{0};
}

void long_help_text(Run& r, FILE* f) {
  usage_text(r, f);
  std::fputs("Long options:\n", f);
  std::fputs("\t --json    -- lists as JSON Lines, one record per packet (implies --modern)\n", f);
  std::fputs("\t --modern  -- names and decodes RFC 9580, LibrePGP and post-quantum packets\n", f);
  if constexpr (digests_built)
    std::fputs("\t             with the computed fingerprint and key ID of each key\n", f);
  else
    std::fputs("\t             (computed fingerprints need a build with VORPEX_DIGESTS)\n", f);
  std::fputs("\t --hex     -- shows every octet under its line, with its offset (implies --modern)\n", f);
  std::fputs("\t --help    -- displays this help on standard output\n", f);
  std::fputs("\t --version -- displays version on standard output\n", f);
}

// What --help and --version wrote must have reached their stream: a script
// that reads them sees a failure as one ("vorpex --help >/dev/full").
[[noreturn]] void asked_text_written(Run& r, FILE* f) {
  if (std::fflush(f) != 0 || std::ferror(f)) {
    int e = errno;
    r.output.out_failed = true;
    warn_exit(r, diagnostic::WRITE_ERROR, std::strerror(e));
  }
  throw RunEnd{0};
}

// "--help": the usage text and the long options, on the listing's stream
// (the GNU convention), since it was asked for.
[[noreturn]] void long_help(Run& r) {
  long_help_text(r, r.output.out_stream);
  asked_text_written(r, r.output.out_stream);
}

// A long option that the parser refused: the whole help, since the long
// options are what the usage text of the letters leaves out, and the status
// of a usage error (2), so that a mistyped option in a pipeline fails.
[[noreturn]] void long_option_refused(Run& r) {
  long_help_text(r, r.err_stream);
  throw RunEnd{2};
}

[[noreturn]] void version(Run& r, FILE* f, bool features = false) {
  std::fprintf(f, "%s version %s\n", getprog(r), vorpex_version);
  if (features) write_features(f);  // "--version"
  if (f == r.output.out_stream) asked_text_written(r, f);
  throw RunEnd{0};
}

// Writes the diagnostic; in a JSON listing, also keeps its message in `msg`.
[[gnu::format(printf, 2, 0)]] void vwarning(Run& r, string fmt, va_list ap, char* msg, size_t room) {
  std::fprintf(r.err_stream, "%s: ", getprog(r));
  msg[0] = '\0';
  if (fmt) {
    va_list copy;
    va_copy(copy, ap);
    std::vfprintf(r.err_stream, fmt, ap);
    if (r.jsonflag) std::vsnprintf(msg, room, fmt, copy);
    va_end(copy);
  }
  std::fputc('\n', r.err_stream);
}

// The long options have values beyond every octet, so that they cannot be
// taken for an option letter.
constexpr int LONG_JSON = 0x100;
constexpr int LONG_MODERN = 0x101;
constexpr int LONG_HELP = 0x102;
constexpr int LONG_VERSION = 0x103;
constexpr int LONG_HEX = 0x104;
constexpr std::array<option, 6> LONG_OPTIONS = {{
    {"json", no_argument, nullptr, LONG_JSON},
    {"modern", no_argument, nullptr, LONG_MODERN},
    {"help", no_argument, nullptr, LONG_HELP},
    {"version", no_argument, nullptr, LONG_VERSION},
    {"hex", no_argument, nullptr, LONG_HEX},
    {nullptr, 0, nullptr, 0},
}};

// glibc's complaint about a long option `arg` ("--name" or "--name=value")
// that it refused: unknown, ambiguous, or given a value it does not take
// (named in full, also when `arg` abbreviates it).
void long_option_complaint(Run& r, string prog_name, string arg) {
  string name = arg + 2;
  size_t n = std::strcspn(name, "=");
  const option* found = nullptr;
  int matches = 0;
  for (const option& o : LONG_OPTIONS) {
    if (o.name == nullptr || std::strncmp(o.name, name, n) != 0) continue;
    if (std::strlen(o.name) == n) {
      found = &o;
      matches = 1;
      break;
    }
    found = &o;
    ++matches;
  }
  if (matches == 1) {
    std::fprintf(r.err_stream, "%s: option '--%s' doesn't allow an argument\n", prog_name, found->name);
  } else if (matches > 1) {
    std::fprintf(r.err_stream, "%s: option '%s' is ambiguous; possibilities:", prog_name, arg);
    for (const option& o : LONG_OPTIONS)
      if (o.name != nullptr && std::strncmp(o.name, name, n) == 0) std::fprintf(r.err_stream, " '--%s'", o.name);
    std::fputc('\n', r.err_stream);
  } else {
    std::fprintf(r.err_stream, "%s: unrecognized option '%s'\n", prog_name, arg);
  }
}

// The scan of the arguments that glibc's getopt_long makes with the option
// letters "hvagilmpu" and LONG_OPTIONS, done here with its state in the
// scan itself: glibc keeps it in the process (optind), which two runs on
// two threads would share. Options and operands may come in any order: the
// operands are moved behind the options, keeping their order, unless
// POSIXLY_CORRECT is set, which stops the options at the first operand;
// "--" ends them. `next` gives what getopt_long gives, and `optind` and
// `optopt` are what it leaves in its variables of those names.
class OptionScan {
 public:
  OptionScan(int argc, char** argv) : argc_(argc), argv_(argv), require_order_(std::getenv("POSIXLY_CORRECT")) {}

  int optind = 1;
  int optopt = 0;

  int next() {
    if (argc_ < 1) return -1;
    if (nextchar_ == nullptr || *nextchar_ == '\0') {
      if (last_nonopt_ > optind) last_nonopt_ = optind;
      if (first_nonopt_ > optind) first_nonopt_ = optind;
      if (!require_order_) {
        if (first_nonopt_ != last_nonopt_ && last_nonopt_ != optind)
          exchange();
        else if (last_nonopt_ != optind)
          first_nonopt_ = optind;
        while (optind < argc_ && is_operand(argv_[optind])) ++optind;
        last_nonopt_ = optind;
      }
      if (optind != argc_ && std::strcmp(argv_[optind], "--") == 0) {
        ++optind;
        if (first_nonopt_ != last_nonopt_ && last_nonopt_ != optind)
          exchange();
        else if (first_nonopt_ == last_nonopt_)
          first_nonopt_ = optind;
        last_nonopt_ = argc_;
        optind = argc_;
      }
      if (optind == argc_) {
        if (first_nonopt_ != last_nonopt_) optind = first_nonopt_;
        return -1;
      }
      if (is_operand(argv_[optind])) return -1;  // POSIXLY_CORRECT
      if (argv_[optind][1] == '-') return long_option(argv_[optind] + 2);
      nextchar_ = argv_[optind] + 1;
    }
    char c = *nextchar_++;
    if (*nextchar_ == '\0') ++optind;
    if (c == '\0' || std::strchr(LETTERS, c) == nullptr) {
      optopt = c;  // a char, as glibc keeps it: negative beyond ASCII
      return '?';
    }
    return c;
  }

 private:
  static constexpr char LETTERS[] = "hvagilmpu";

  static bool is_operand(string arg) { return arg[0] != '-' || arg[1] == '\0'; }

  // Moves the operands met so far behind the options that followed them.
  void exchange() {
    std::rotate(argv_ + first_nonopt_, argv_ + last_nonopt_, argv_ + optind);
    first_nonopt_ += optind - last_nonopt_;
    last_nonopt_ = optind;
  }

  // "--name" or "--name=value": the option named in full or by a prefix of
  // one name alone; none takes a value.
  int long_option(string name) {
    size_t n = std::strcspn(name, "=");
    const option* found = nullptr;
    bool ambiguous = false;
    for (const option& o : LONG_OPTIONS)
      if (o.name != nullptr && std::strncmp(o.name, name, n) == 0 && std::strlen(o.name) == n) found = &o;
    if (found == nullptr) {
      for (const option& o : LONG_OPTIONS) {
        if (o.name == nullptr || std::strncmp(o.name, name, n) != 0) continue;
        if (found == nullptr)
          found = &o;
        else
          ambiguous = true;
      }
    }
    ++optind;
    nextchar_ = nullptr;
    if (ambiguous || found == nullptr) {
      optopt = 0;
      return '?';
    }
    if (name[n] == '=') {
      optopt = found->val;
      return '?';
    }
    return found->val;
  }

  int argc_;
  char** argv_;
  bool require_order_;
  const char* nextchar_ = nullptr;
  int first_nonopt_ = 1;
  int last_nonopt_ = 1;
};

// Parses the options into the flags and returns the index of the first
// operand; -h, -v, --help, --version and a refused option end the run.
int parse_options(Run& r, int argc, char** argv) {
  setprog(r, argc > 0 ? argv[0] : nullptr);
  // The complaints of the scan are written here, in glibc's words, so that
  // they go to the run's error stream.
  OptionScan scan(argc, argv);
  for (;;) {
    int c = scan.next();
    if (c == -1) break;
    switch (c) {
      case 'h': usage(r);
      case 'v': version(r, r.err_stream);
      case 'a': ++r.aflag; break;
      case 'g': ++r.gflag; break;
      case 'i': ++r.iflag; break;
      case 'l': ++r.lflag; break;
      case 'm': ++r.mflag; break;
      case 'p': ++r.pflag; break;
      case 'u': ++r.uflag; break;
      case LONG_JSON: ++r.jsonflag; break;
      case LONG_MODERN: ++r.modernflag; break;
      case LONG_HEX: ++r.hexflag; break;
      case LONG_HELP: long_help(r);
      case LONG_VERSION: version(r, r.output.out_stream, true);
      default:
        // The scan sets optopt to a letter it refused, to 0 for an unknown
        // or ambiguous long option, and to the option's value for one given
        // a value it does not take.
        if (scan.optopt > 0 && scan.optopt < LONG_JSON) {
          std::fprintf(r.err_stream, "%s: invalid option -- '%c'\n", argv[0], scan.optopt);
          usage(r);
        }
        long_option_complaint(r, argv[0], argv[scan.optind - 1]);
        long_option_refused(r);
    }
  }
  if (r.jsonflag) {
    r.hexflag = 0;  // --json lists as JSON
    r.modernflag = 1;
    r.listing_printer = &r.json_printer;
  } else if (r.hexflag) {
    // The text listing's lines, each followed by its rows.
    r.modernflag = 1;
    r.output.out_line_hooks |= LINE_ROWS;
  }
  return scan.optind;
}

// Every module's state as at the start of a run, reading `in`: each input
// is listed from a fresh state.
void reset_listing(Run& r, FILE* in) {
  Input& input = r.input;
  std::destroy_at(&input);
  ::new (static_cast<void*>(&input)) Input(in);
  r.have_fatal_message = false;
}

// Lists one input from a fresh state: the file `path`, or `in` when `path`
// is null; `file` is what the JSON start record names (null for standard
// input). Returns the input's status; its JSON end record is written here.
int list_input(Run& r, FILE* in, string path, string file) {
  reset_listing(r, in);
  json_file(r, file);
  int status = 0;
  FILE* opened = nullptr;
  try {
    if (path) {
      opened = std::fopen(path, "rb");
      if (!opened) {
        // The classic listing's diagnostic stays as it always was; the
        // modern one says why, as a listing of several files needs.
        if (!r.modernflag) warn_exit(r, diagnostic::CANT_OPEN, path);
        warn_exit(r, diagnostic::CANT_OPEN_WHY, path, std::strerror(errno));
      }
      r.input.source.input = opened;
    }
    parse_packet(r);
  } catch (const RunEnd& end) {
    status = end.status;
  }
  if (r.jsonflag && !r.output.out_failed) {
    try {
      json_finish(r, status, r.have_fatal_message ? r.fatal_message : nullptr);
    } catch (const RunEnd& end) {
      status = end.status;
    }
  }
  if (opened) std::fclose(opened);
  return status;
}

// The modern listing lists every operand in turn ("-" is `in`), each from a
// fresh state; the text listing names each before its listing when there
// are several. The status is the highest of the inputs'.
int list_operands(Run& r, int count, char** operands, FILE* in) {
  if (count == 0) return list_input(r, in, nullptr, nullptr);
  int status = 0;
  for (int i = 0; i < count && !r.output.out_failed; ++i) {
    string operand = operands[i];
    bool is_stdin = std::strcmp(operand, "-") == 0;
    if (count > 1 && !r.jsonflag) {
      if (i > 0) {
        out_end_line(r);
        print_char(r, '\n');
      }
      print_text(r, "==> ");
      print_text(r, is_stdin ? "standard input" : operand);
      put(r, " <==");
    }
    status = std::max(status, list_input(r, in, is_stdin ? nullptr : operand, is_stdin ? nullptr : operand));
  }
  return status;
}

// ---- hints ----
//
// On a terminal, a classic listing that met what it cannot list ends with
// one line that says so and what lists it. Never elsewhere: scripts and
// files see the classic listing's bytes alone.

// The hint of each set of what was met, indexed by its bits.
constexpr std::array<string, 8> HINT_TEXTS = {
    nullptr,
    // HINT_MODERN
    "hint: the input uses OpenPGP features newer than RFC 4880; use --modern to list them.",
    // HINT_ARMOR
    "hint: the input holds further armored blocks, which were not read; use --modern to list them.",
    // HINT_MODERN | HINT_ARMOR
    "hint: the input uses OpenPGP features newer than RFC 4880 and holds further armored blocks;"
    " use --modern to list them.",
    // HINT_COMPRESSION, alone or with the others
    "hint: this build does not list inside compressed data; use a build with zlib and libbz2 (see README).",
    "hint: this build does not list inside compressed data, nor what is newer than RFC 4880;"
    " use --modern in a build with zlib and libbz2 (see README).",
    "hint: this build does not list inside compressed data, nor further armored blocks;"
    " use --modern in a build with zlib and libbz2 (see README).",
    "hint: this build does not list inside compressed data, nor further armored blocks or what is newer than"
    " RFC 4880; use --modern in a build with zlib and libbz2 (see README).",
};
static_assert((HINT_MODERN | HINT_ARMOR | HINT_COMPRESSION) == HINT_TEXTS.size() - 1);

}  // namespace

void hint(Run& r, unsigned int what) { r.hints_met |= what; }

void hint_name(Run& r, const NameTable& table, unsigned int value) {
  if (value >= table.modern.size()) return;
  std::string_view modern = table.modern[value].name;
  // A value that RFC 9580 only reserves, or leaves to private use, has
  // nothing more to list.
  if (modern.empty() || modern == "reserved" || modern == "Reserved" || modern == PRIVATE_ALGORITHM ||
      modern == PRIVATE_SUBPACKET || modern == PRIVATE_REASON)
    return;
  if (value < table.rows.size() && table.rows[value].name == modern) return;
  r.hints_met |= HINT_MODERN;
}

int vorpex_run(int argc, char** argv, FILE* in, FILE* out, FILE* err) {
  // The run's buffers are large (the decompressors' arena among them): the
  // object is made on the heap, once, and its buffers are not cleared.
  std::unique_ptr<Run> run(new Run(in, out, err));
  Run& r = *run;
  int fd = fileno(out);
  r.output.out_line_hooks = fd >= 0 && isatty(fd) ? LINE_FLUSH : 0;
  tzset();

  int status = 0;
  int first = -1;
  try {
    first = parse_options(r, argc, argv);
  } catch (const RunEnd& end) {
    status = end.status;
  }
  if (first >= 0) {
    if (r.modernflag) {
      status = list_operands(r, argc - first, argv + first, in);
    } else {
      // Only the first operand is listed, and "-" is a file of that name.
      int err_fd = fileno(err);
      r.hints_on = err_fd >= 0 && isatty(err_fd);
      status = list_input(r, in, argc - first > 0 ? argv[first] : nullptr, nullptr);
    }
  }
  // Whatever was listed stays listed, also after a fatal diagnostic.
  try {
    out_flush(r);
    if (!r.output.out_failed && std::fflush(r.output.out_stream) != 0) {
      r.output.out_failed = true;
      warn_exit(r, diagnostic::WRITE_ERROR, std::strerror(errno));
    }
  } catch (const RunEnd& end) {
    status = end.status;
  }
  if (r.hints_on && r.hints_met != 0) {
    // The last line, behind the listing and every diagnostic.
    std::fprintf(r.err_stream, "%s: %s\n", getprog(r), HINT_TEXTS[r.hints_met]);
    r.hints_on = false;
  }
  return status;
}

namespace {

// A warning on standard error, and for JSON kept by `keep`.
[[gnu::format(printf, 3, 0)]] void warning_kept(Run& r, void (*keep)(Run&, const char*), string fmt, va_list ap) {
  char msg[256];
  vwarning(r, fmt, ap, msg, sizeof msg);
  if (r.jsonflag) keep(r, msg);
}

}  // namespace

void warning(Run& r, string fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  warning_kept(r, json_warning, fmt, ap);
  va_end(ap);
}

void armor_warning(Run& r, string fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  warning_kept(r, json_armor_warning, fmt, ap);
  va_end(ap);
}

void warn_exit(Run& r, string fmt, ...) {
  // The hex listing shows what the decoder read before it stopped.
  if (r.hexflag) hex_stopped(r);
  va_list ap;
  va_start(ap, fmt);
  vwarning(r, fmt, ap, r.fatal_message, sizeof r.fatal_message);
  va_end(ap);
  r.have_fatal_message = r.jsonflag != 0;
  if (r.jsonflag && !r.output.out_failed) json_fatal(r);
  throw RunEnd{1};
}

// ---- output ----

namespace {

// A run that fills the block, kept out of print_bytes so that its common
// case stays small.
[[gnu::noinline]] void print_long(Run& r, const char* p, size_t n) {
  const char* start = p;
  size_t total = n;
  while (n > 0) {
    size_t k = OUT_CAP - r.output.out_len;
    if (k > n) k = n;
    std::memcpy(r.output.out_buf + r.output.out_len, p, k);
    r.output.out_len += k;
    p += k;
    n -= k;
    if (r.output.out_len == OUT_CAP) out_block(r);
  }
  out_line_check(r, start, total);
}

}  // namespace

namespace {

// "00" to "99": the digits of a number are written two at a time.
constexpr std::array<char, 200> make_digit_pairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * static_cast<size_t>(i)] = static_cast<char>('0' + i / 10);
    pairs[2 * static_cast<size_t>(i) + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr auto DIGIT_PAIRS = make_digit_pairs();

constexpr std::array<uint32_t, 10> POWERS_OF_TEN = {1,      10,      100,      1000,      10000,
                                                    100000, 1000000, 10000000, 100000000, 1000000000};

// The number of decimal digits of `u`: from its bit length (1233 / 4096 is
// just over log10 2), one less when it lies below that power of ten. 0 is
// counted as 1, which has as many digits (no other power of ten is odd).
int decimal_digits(uint32_t u) {
  u |= 1;
  int bits = 32 - __builtin_clz(u);
  int t = (bits * 1233) >> 12;
  return t + 1 - (u < POWERS_OF_TEN[static_cast<size_t>(t)]);
}

}  // namespace

char* put_decimal(char* d, int v) {
  uint32_t u = static_cast<uint32_t>(v);
  if (v < 0) {
    *d++ = '-';
    u = 0u - u;
  }
  // The lengths, versions and counts of the listing lines mostly have one
  // to three digits; those are written without counting them first, whose
  // chain of dependent steps (bit length, table, comparison) delays the
  // stores.
  if (u < 10) {
    *d = static_cast<char>('0' + u);
    return d + 1;
  }
  if (u < 100) {
    std::memcpy(d, &DIGIT_PAIRS[2 * u], 2);
    return d + 2;
  }
  if (u < 1000) {
    uint32_t hundreds = u / 100;
    *d = static_cast<char>('0' + hundreds);
    std::memcpy(d + 1, &DIGIT_PAIRS[2 * (u - 100 * hundreds)], 2);
    return d + 3;
  }
  char* end = d + decimal_digits(u);
  char* p = end;
  while (u >= 100) {
    uint32_t pair = u % 100;
    u /= 100;
    p -= 2;
    std::memcpy(p, &DIGIT_PAIRS[2 * pair], 2);
  }
  if (u >= 10)
    std::memcpy(p - 2, &DIGIT_PAIRS[2 * u], 2);
  else
    p[-1] = static_cast<char>('0' + u);
  return end;
}

void output_block(Run& r) { out_block(r); }
void output_flush(Run& r) {
  if (r.output.out_line_hooks & LINE_ROWS) hex_line_end(r);
  if (r.output.out_line_hooks & LINE_FLUSH) out_flush(r);
}
void output_long(Run& r, const char* p, size_t n) { print_long(r, p, n); }

void print_decimal(Run& r, int v) {
  char* d = line_begin(r);
  line_end(r, put_decimal(d, v), false);
}

void out_end_line(Run& r) {
  // A line that holds only its indentation is taken back.
  size_t n = r.output.out_len;
  while (n > 0 && r.output.out_buf[n - 1] == '\t') --n;
  if ((n > 0 ? r.output.out_buf[n - 1] : r.output.out_last_written) == '\n') {
    r.output.out_len = n;
    return;
  }
  print_char(r, '\n');
}

// ---- body byte printers ----

namespace {

// The octets that a printer writing in place takes at a time: each becomes
// at most four characters, which with four more must fit the room of
// out_reserve.
constexpr unsigned int DUMP_RUN = OUT_SLACK / 4 - 1;

int take_run(Run& r, const byte** p, int len) {
  return Getc_run(r, p, len < static_cast<int>(DUMP_RUN) ? static_cast<unsigned int>(len) : DUMP_RUN);
}

}  // namespace

namespace {

// Writes each of `len` octets as the first `width` characters of its text in
// `table`: "%02x " for dump, "%02X" for kdump. Each text is moved whole, the
// next octet's overwriting what lies past `width` (the room of out_reserve
// holds the last one's).
template <size_t width>
void hex_octets(Run& r, int len, const HexTable& table) {
  const byte* p;
  while (len > 0) {
    int n = take_run(r, &p, len);
    len -= n;
    char* d = out_reserve(r, width * static_cast<size_t>(n) + 4);
    for (int i = 0; i < n; ++i) std::memcpy(d + width * i, table[p[i]].data(), 4);
    out_commit(r, width * static_cast<size_t>(n));
  }
}

}  // namespace

void dump(Run& r, int len) {
  if (r.gflag) {
    gdump(r, len);
    return;
  }
  hex_octets<3>(r, len, HEX_LOWER);
}

void pdump(Run& r, int len) {
  if (r.gflag) {
    gdump(r, len);
    return;
  }
  const byte* p;
  while (len > 0) {
    int n = Getc_run(r, &p, static_cast<unsigned int>(len));
    len -= n;
    if ((r.output.out_line_hooks & LINE_FLUSH) == 0) {
      print_bytes(r, reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      continue;
    }
    // Terminal controls from the input are shown, not obeyed.
    for (int i = 0; i < n; ++i) {
      char* d = out_reserve(r, 4);
      if (is_terminal_control(p[i])) {
        out_commit(r, put_gdump_octet(d, p[i]));
      } else {
        *d = static_cast<char>(p[i]);
        out_commit(r, 1);
        if (p[i] == '\n') out_flush(r);
      }
    }
  }
}

void kdump(Run& r, int len) {
  print_bytes(r, "0x", 2);
  hex_octets<2>(r, len, HEX_UPPER);
}

void xdump(Run& r, int len) { hex_octets<2>(r, len, HEX_LOWER); }

void gdump(Run& r, int len) {
  const byte* p;
  while (len > 0) {
    int n = take_run(r, &p, len);
    len -= n;
    char* d = out_reserve(r, 4 * static_cast<size_t>(n));
    size_t k = 0;
    for (int i = 0; i < n; ++i) {
      const GdumpText& g = GDUMP[p[i]];
      std::memcpy(d + k, g.text.data(), 4);
      k += g.len;
    }
    out_commit(r, k);
  }
}
