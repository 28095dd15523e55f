// The run: everything that one call of vorpex_run remembers, in one object
// made at its start and gone at its end, so that two runs (on two threads)
// never see each other. The per-input part (`Input`) is made afresh for each
// input that a run lists; the rest lives for the whole run.
//
// Each module's state is a struct of its own below, named after the module,
// with the constants that size it; only the module reads and writes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "vorpex.h"

#ifdef VORPEX_COMPRESSION
#include <bzlib.h>
#include <zlib.h>
#endif

// ---- vorpex: the output layer, the diagnostics, the hints ----

namespace output_state {

// The listing is collected in one buffer and written in blocks of exactly
// OUT_CAP characters.
constexpr size_t OUT_CAP = size_t{1} << 16;
// Room behind a full block for one piece written in place (out_reserve,
// line_begin).
constexpr size_t OUT_SLACK = LINE_ROOM;

struct State {
  size_t out_len = 0;  // below OUT_CAP between the calls of the output layer
  bool out_is_terminal = false;
  bool out_failed = false;  // a write error has been reported; nothing more is written
  // The last character of the listing written out, for out_at_line_start.
  char out_last_written = '\n';
  FILE* out_stream = stdout;
  char out_buf[OUT_CAP + OUT_SLACK];
};

}  // namespace output_state

namespace format_state {

// The listing's formats, each taken apart once on its first use and kept by
// its address (vorpex.cpp).
struct Conversion {
  unsigned char lead;  // literal characters before the conversion
  char type;           // 'd', 'x', 'X' or 's'; 0 after the last literal run
  bool zero;           // the '0' flag
  unsigned char width;
  short prec;  // -1: none
};

constexpr size_t MAX_CONVERSIONS = 8;
constexpr size_t MAX_LITERAL = 112;
constexpr size_t BLOCK_COPY = 16;  // literal runs are copied in blocks of this size

struct Format {
  string fmt = nullptr;  // the format kept in this slot; nullptr: the slot is empty
  bool by_vsnprintf;
  std::array<Conversion, MAX_CONVERSIONS + 1> conv;
  char literal[MAX_LITERAL + BLOCK_COPY];  // the literal runs, one after the other
};

constexpr size_t FORMAT_SLOTS = 128;

}  // namespace format_state

// ---- buffer: the byte source ----

namespace source_state {

constexpr unsigned int BLOCK = 512;
// Binary input is taken in larger blocks: nothing tells how many octets a
// refill of the binary chain asks for, and one read of 64 KiB costs about
// what one of 512 octets does.
constexpr unsigned int BINARY_BLOCK = 1u << 16;

// The fences of bounded decoding: each is the offset at which it stands in
// the stream of its level (0 the input, k the contents of the k-th nested
// compressed packet); a fence inside another never stands beyond it. Only
// the innermost fence acts, and only while its stream is being read: the
// reader of a nested stream takes octets from the enclosing one, where no
// fence stands (compressed data is not fenced).
struct Fence {
  unsigned long long at;
  int level;
};
constexpr size_t MAX_FENCES = 4 * MAX_SIGNATURE_NESTING + 16;

// The radix-64 text is read in blocks and scanned, not taken a character at
// a time; `text_next` up to `text_end` has been read but not yet classed.
// Only the data is read this way: the armor search before it reads lines
// from the input itself.
constexpr size_t TEXT_BLOCK = size_t{1} << 16;

// The checksum of the block being decoded: the CRC of the octets decoded so
// far, the value of its checksum line, and whether the two can be compared.
enum class ArmorChecksum { absent, present, unusable };

// RFC 9580, section 7 (RFC 4880, section 7): "-----BEGIN PGP SIGNED
// MESSAGE-----", armor headers ("Hash: SHA256"), a blank line, the
// dash-escaped signed text, then the signature's armor. The classic listing
// passes over all of it in the armor search. The modern one reads it as a
// stream of octets from the text block, in one pass and with nothing kept
// but counts and the first headers, so that lines of any length cost no
// memory; the line that opens the signature's armor is left in tmpbuf for
// the search.
constexpr size_t CLEAR_HEADERS = 8;
constexpr size_t CLEAR_VALUE = 256;  // the octets of a header's value kept
constexpr size_t CLEAR_NAME = 64;    // a longer name is not a header's

struct ClearHeaderText {
  std::array<char, CLEAR_NAME + 1> name;  // and a ':' that was read after it
  size_t name_len;
  std::array<char, CLEAR_VALUE> value;
  size_t value_len;
  bool cut;
};

enum class ClearMode { headers, text, armor_line, done };

// What the scan of one framing has found so far.
struct ClearScan {
  ClearMode mode;
  std::array<ClearHeaderText, CLEAR_HEADERS> headers;
  size_t header_count;
  long long headers_dropped;
  // The header line being read: the octets of its name, or of the blanks
  // of what may be the blank line, and whether its ": " has been read.
  ClearHeaderText line;
  bool blank_so_far;
  bool in_value;
  bool colon;
  // The signed text: lines, octets with the line ends as they are in the
  // input, octets as hashed (trailing blanks removed, every line end
  // CR LF), dash-escaped lines.
  long long lines;
  long long octets;
  long long hashed;
  long long escaped;
  long long first_escaped;
  int last_end;  // the length of the last line end counted (1 or 2)
  // The line being read: where it stands in the prefix "-----BEGIN PGP
  // SIGNED" (its head), its octets and those up to its last non-blank.
  bool in_head;
  size_t head;
  long long line_len;
  long long line_hashed;
  bool line_open;  // octets of the line have been counted
  bool cr_held;    // a carriage return ended the last run: a line end, or text
  bool dash_warned;
  size_t armor_len;  // the octets of the armor's opening line in tmpbuf
};

// The octets delivered between tap_begin and tap_end, kept for a computed
// fingerprint. Nothing is done per octet: the tap notes where it stands in
// the block, and the span consumed since then is copied when the block is
// refilled and at the end. A nested stream has a block of its own, so the
// block tells whether the tap belongs to the stream being read.
constexpr size_t TAP_CAP = size_t{1} << 16;

// The hot members first: the block's octets not yet delivered.
struct State {
  explicit State(FILE* in) : input(in) {}
  byte* NEXT_IN = nullptr;
  unsigned int AVAIL_COUNT = 0;
  unsigned int MAGIC_COUNT = 0;
  // The octets of the block behind the acting fence, kept out of
  // AVAIL_COUNT so that the hot path of Getc needs no test of its own: the
  // end of the visible octets leads to refill, which finds the fence.
  unsigned int clipped = 0;
  int stream_level = 0;      // the level of the stream being read
  byte* block_buf = d_buf3;  // the block that the top reader refills
  unsigned int block_size = BLOCK;
  // Where the block and the next refill stand in the stream, for the
  // offsets of the JSON listing; kept at the refills, never per octet.
  unsigned long long block_offset = 0;
  unsigned long long next_block_offset = 0;
  reader d_func3 = nullptr;
  reader d_func1 = nullptr;
  FILE* input;
  InputKind kind = InputKind::unknown;
  // The binary chain reads a regular file: octets that are only skipped
  // can be passed over with a seek.
  bool input_seekable = false;
  // A read error is reported as such, never taken for the end of the
  // input. The octets read before it are still delivered; the next read
  // reports it.
  int pending_read_errno = 0;
  size_t fence_count = 0;
  std::array<Fence, MAX_FENCES> fences;

  // Armored input.
  int radix64_found = 0;    // the blank line after the armor headers has been read
  int radix64_done = 0;     // the radix-64 data has ended
  byte* decode_q = d_buf1;  // first value of d_buf1 not yet decoded
  unsigned int decode_avail = 0;
  int decode_done = 0;
  const byte* text_next = text_buf;
  const byte* text_end = text_buf;
  // The label of the opening line, "PGP MESSAGE" of "-----BEGIN PGP
  // MESSAGE-----", up to the dashes or the line's end.
  size_t label_len = 0;
  uint32_t armor_crc = 0xB704CEu << 8;  // CRC24_INIT
  uint32_t armor_crc_line = 0;
  ArmorChecksum armor_checksum = ArmorChecksum::absent;
  bool armor_checked = false;  // the block's checksum has been compared
  // Values were delivered by the block's data: a '=' that follows is a pad.
  bool radix64_started = false;
  // The armor search takes the line in tmpbuf before reading another.
  bool line_held = false;
  int armor_blocks = 0;  // the blocks found so far
  ClearScan clear{};

  // The tap.
  size_t tap_len = 0;
  bool tap_overflow = false;
  const byte* tap_block = nullptr;  // the block of the tapped stream; null when the tap is off
  const byte* tap_from = nullptr;   // the first octet of the block not yet copied
  // The stream offset of the end of the tapped body: a tap still on past it
  // belongs to a decoder that was cut off, and stops by itself.
  unsigned long long tap_limit = 0;

  byte d_buf3[BLOCK];
  byte tmpbuf[BLOCK];
  byte d_buf1[BLOCK];
  char label_buf[BLOCK];
  byte binary_buf[BINARY_BLOCK];
  byte text_buf[TEXT_BLOCK];
  byte tap_buf[TAP_CAP];
};

}  // namespace source_state

// ---- the run ----

// What one input of a run is listed with: made afresh for each.
struct Input {
  explicit Input(FILE* in) : source(in) {}
  source_state::State source;
};

struct Run {
  explicit Run(FILE* in, FILE* out, FILE* err) : err_stream(err), input(in) { output.out_stream = out; }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The options.
  int aflag = 0, gflag = 0, iflag = 0, lflag = 0, mflag = 0, pflag = 0, uflag = 0;
  // The long options: "--json" lists as JSON Lines; "--modern" names and
  // decodes what came after RFC 4880 ("--json" implies it).
  int jsonflag = 0, modernflag = 0;
  // Set for a classic listing whose standard error is a terminal (hint).
  bool hints_on = false;
  unsigned int hints_met = 0;

  output_state::State output;

  // The diagnostics.
  string prog = "";
  FILE* err_stream;
  // The message of a fatal diagnostic, for the JSON listing's end record.
  bool have_fatal_message = false;
  char fatal_message[512];

  std::array<format_state::Format, format_state::FORMAT_SLOTS> formats;

  Input input;
};

// The run that the calling thread is in, set by vorpex_run for its length.
extern constinit thread_local Run* current_run;
inline Run& the_run() { return *current_run; }

inline const NameRow* lookup(const NameTable& table, unsigned int value) {
  const Run& r = the_run();
  if (r.hints_on) hint_name(table, value);
  std::span<const NameRow> rows = r.modernflag && !table.modern.empty() ? table.modern : table.rows;
  return value < rows.size() ? &rows[value] : nullptr;
}
