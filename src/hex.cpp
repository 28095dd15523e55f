// The hex listing (--hex): the capture of each stream's octets, and the
// rows written under each line. Built without link-time optimization, so
// that the other listings' code, which the optimizer inlines across the
// program, does not change with it (run.h: out_line_hooks).
#include <array>
#include <charconv>
#include <cstring>

#include "json.h"
#include "output.h"
#include "printer.h"
#include "run.h"
#include "source.h"

using source_state::HEX_HEAD;
using source_state::HEX_LEVELS;
using source_state::HEX_TAIL;
using source_state::HexCapture;
using source_state::State;

// ---- the capture ----

namespace {

// The capture of the stream being read, if it has one.
HexCapture* hex_here(Run& r) {
  State& s = r.input.source;
  if (!s.hex_on || static_cast<size_t>(s.stream_level) >= HEX_LEVELS) return nullptr;
  HexCapture& c = s.hex[static_cast<size_t>(s.stream_level)];
  return c.block == s.block_buf ? &c : nullptr;
}

// Keeps `n` octets taken: in the head while it has room, and the last of
// those past it in the ring.
void hex_keep(HexCapture& c, const byte* p, size_t n) {
  size_t in_head = 0;
  if (c.taken < HEX_HEAD) {
    size_t room = HEX_HEAD - static_cast<size_t>(c.taken);
    in_head = n < room ? n : room;
    std::memcpy(c.head + c.taken, p, in_head);
  }
  size_t from = n - in_head > HEX_TAIL ? n - HEX_TAIL : in_head;
  for (size_t i = from; i < n; ++i) c.tail[(c.taken + i) % HEX_TAIL] = p[i];
  c.taken += n;
  size_t past = n - in_head;
  c.tail_valid = past >= HEX_TAIL - c.tail_valid ? HEX_TAIL : c.tail_valid + past;
}

// Takes the octets delivered since `from`.
void hex_take(Run& r, HexCapture& c) {
  const byte* next = r.input.source.NEXT_IN;
  if (c.from != nullptr && next != nullptr && next > c.from) hex_keep(c, c.from, static_cast<size_t>(next - c.from));
  c.from = next;
}

}  // namespace

// The capture's part in a refill and a seek, out of line: the other
// listings' refills and skips stay as they are.
void hex_before_refill(Run& r) {
  if (HexCapture* c = hex_here(r)) hex_take(r, *c);
}

void hex_after_refill(Run& r) {
  if (HexCapture* c = hex_here(r)) c->from = r.input.source.block_buf;
}

// A seek keeps the last HEX_TAIL octets to be read; none when `*n` is too
// short for that (it is set to 0).
HexCapture* hex_before_seek(Run& r, unsigned int* n) {
  HexCapture* c = hex_here(r);
  if (c == nullptr) return nullptr;
  if (*n <= r.input.source.block_size + HEX_TAIL) {
    *n = 0;
    return nullptr;
  }
  *n -= static_cast<unsigned int>(HEX_TAIL);
  hex_take(r, *c);
  return c;
}

void hex_after_seek(Run& r, HexCapture& c, unsigned long long step) {
  c.taken += step;
  c.seeked = true;
  c.tail_valid = 0;
  c.from = r.input.source.block_buf;
}

void hex_capture_on(Run& r) {
  State& s = r.input.source;
  s.hex_on = true;
  if (static_cast<size_t>(s.stream_level) >= HEX_LEVELS) return;
  s.hex[static_cast<size_t>(s.stream_level)].block = s.block_buf;
  hex_restart(r);
}

void hex_restart(Run& r) {
  HexCapture* c = hex_here(r);
  if (c == nullptr) return;
  c->start = stream_offset(r);
  c->taken = 0;
  c->seeked = false;
  c->tail_valid = 0;
  c->from = r.input.source.NEXT_IN;
}

// ---- the rows ----

namespace {

// What the capture of the stream being read holds, from `start` to `end`:
// [start, head_end) at `head`, and [tail_start, end) in the ring. While no
// refill has come since the capture restarted, its octets are still in the
// block, and are read there.
struct CaptureView {
  const HexCapture* capture;
  unsigned long long start;
  unsigned long long end;
  unsigned long long head_end;
  unsigned long long tail_start;
  const byte* head;

  byte octet(unsigned long long at) const {
    unsigned long long i = at - start;
    return at < head_end ? head[i] : capture->tail[i % HEX_TAIL];
  }
};

// The view of the capture of the stream being read; false when it has none
// (a nested stream too deep), or the stream restarted its offsets (a
// further armored block).
bool capture_view(Run& r, CaptureView* v) {
  HexCapture* c = hex_here(r);
  if (c == nullptr) return false;
  const byte* next = r.input.source.NEXT_IN;
  unsigned long long here = stream_offset(r);
  if (here < c->start) return false;
  if (c->taken == 0 && c->from != nullptr && next != nullptr && next >= c->from) {
    *v = {c, c->start, here, here, here, c->from};
    return true;
  }
  hex_take(r, *c);
  unsigned long long end = c->start + c->taken;
  *v = {c, c->start, end, c->start + (c->taken < HEX_HEAD ? c->taken : HEX_HEAD), end - c->tail_valid, c->head};
  return true;
}

}  // namespace

namespace {

// A count of octets, which may pass 2^31.
char* put_count(char* d, long long v) { return std::to_chars(d, d + 24, v).ptr; }

// A range of more octets than this shows its first and last rows only,
// unless the dump option of its kind asks for every octet.
constexpr unsigned long long HEX_WHOLE = 256;
constexpr unsigned long long HEX_FIRST_ROWS = 4;
constexpr unsigned long long HEX_LAST_ROWS = 2;
constexpr unsigned long long ROW = 16;

// The hex listing's own lines have no rows of their own.
class OwnLines {
 public:
  explicit OwnLines(Run& r) : s_(r.input.field), was_(s_.hex_in_rows) { s_.hex_in_rows = true; }
  ~OwnLines() { s_.hex_in_rows = was_; }
  OwnLines(const OwnLines&) = delete;
  OwnLines& operator=(const OwnLines&) = delete;

 private:
  field_state::State& s_;
  bool was_;
};

bool line_ended(Run& r) {
  const output_state::State& o = r.output;
  return (o.out_len > 0 ? o.out_buf[o.out_len - 1] : o.out_last_written) == '\n';
}

// Whether the dump option of the packet's kind asks for all of its
// octets: -l literal data, -m a marker, -p a private or padding packet,
// -i the others (whose integers it dumps).
bool dump_option_of(Run& r) {
  int tag = record_tag(r);
  if (tag == 11) return r.lflag != 0;
  if (tag == 10) return r.mflag != 0;
  if (tag == 21 || (tag >= 60 && tag <= 63)) return r.pflag != 0;
  return r.iflag != 0;
}

// The octets of [from, to) of the capture: in its head, or copied to
// `room` from its head and tail.
const byte* hex_octets_of(const CaptureView& c, unsigned long long from, unsigned long long to, byte* room) {
  if (to <= c.head_end) return c.head + (from - c.start);
  for (unsigned long long at = from; at < to; ++at) room[at - from] = c.octet(at);
  return room;
}

// An octet's two hexadecimal digits, and its character in a row.
struct RowGlyphs {
  std::array<std::array<char, 2>, 256> digits;
  std::array<char, 256> character;
};

constexpr RowGlyphs make_row_glyphs() {
  constexpr char hex[] = "0123456789abcdef";
  RowGlyphs g{};
  for (size_t v = 0; v < 256; ++v) {
    g.digits[v] = {hex[v >> 4], hex[v & 15]};
    g.character[v] = v >= 0x20 && v < 0x7f ? static_cast<char>(v) : '.';
  }
  return g;
}

constexpr RowGlyphs ROW_GLYPHS = make_row_glyphs();

// A row of eight offset digits with its columns blank: "  OOOOOOOO " (11),
// 49 columns of octets, "  |", 16 characters and "|\n".
constexpr size_t ROW_OCTETS_AT = 11;
constexpr size_t ROW_CHARACTERS_AT = ROW_OCTETS_AT + 3 * ROW + 1 + 3;
constexpr size_t ROW_LENGTH = ROW_CHARACTERS_AT + ROW + 2;
constexpr std::array<char, ROW_LENGTH> make_blank_row() {
  std::array<char, ROW_LENGTH> row{};
  for (char& ch : row) ch = ' ';
  row[ROW_CHARACTERS_AT - 1] = '|';
  row[ROW_LENGTH - 2] = '|';
  row[ROW_LENGTH - 1] = '\n';
  return row;
}

constexpr std::array<char, ROW_LENGTH> BLANK_ROW = make_blank_row();

// Where the digits of each octet stand after the offset: a blank before
// each, and one more in the middle of the row.
constexpr std::array<unsigned char, ROW> make_row_columns() {
  std::array<unsigned char, ROW> columns{};
  for (size_t i = 0; i < ROW; ++i) columns[i] = static_cast<unsigned char>(3 * i + (i >= ROW / 2 ? 2 : 1));
  return columns;
}

constexpr std::array<unsigned char, ROW> ROW_COLUMNS = make_row_columns();

// One row, in the manner of `hexdump -C`: the offset of its first column
// (eight digits, more past 4 GiB), the octets of [from, to) in their
// columns, and their characters in theirs.
void hex_row(Run& r, const CaptureView& c, unsigned long long base, unsigned long long from, unsigned long long to) {
  auto first = static_cast<size_t>(from - base);
  auto last = static_cast<size_t>(to - base);
  std::array<byte, ROW> room;
  const byte* octets = hex_octets_of(c, from, to, room.data()) - first;
  char* d = line_begin(r);
  size_t wide = 0;  // the offset's digits past eight
  while (wide < 8 && (base >> (32 + 4 * wide)) != 0) ++wide;
  // The row shifts right by them.
  std::memcpy(d + wide, BLANK_ROW.data(), ROW_LENGTH);
  for (size_t k = 0; k < wide; ++k) d[k] = ' ';
  char* digits = d + 2;
  for (size_t k = 0; k < wide; ++k) digits[k] = "0123456789abcdef"[(base >> (4 * (7 + wide - k))) & 15];
  for (size_t k = 0; k < 4; ++k)
    std::memcpy(digits + wide + 2 * k, ROW_GLYPHS.digits[(base >> (24 - 8 * k)) & 255].data(), 2);
  char* cols = d + ROW_OCTETS_AT + wide;
  char* chars = d + ROW_CHARACTERS_AT + wide;
  for (size_t i = first; i < last; ++i) {
    byte o = octets[i];
    std::memcpy(cols + ROW_COLUMNS[i], ROW_GLYPHS.digits[o].data(), 2);
    chars[i] = ROW_GLYPHS.character[o];
  }
  // The row's newline has no hook of its own but the terminal's.
  line_end(r, d + wide + ROW_LENGTH, false);
  if (r.output.out_line_hooks & output_state::LINE_FLUSH) output_flush(r);
}

void hex_rows_between(Run& r, const CaptureView& c, unsigned long long from, unsigned long long to) {
  for (unsigned long long base = from & ~(ROW - 1); base < to; base += ROW)
    hex_row(r, c, base, base > from ? base : from, base + ROW < to ? base + ROW : to);
}

// The rows of [from, to): all of them, or (a long range, or one whose
// middle was passed over unread) its first and last rows around a line
// that says how many octets are not shown.
void hex_show(Run& r, const CaptureView& c, unsigned long long from, unsigned long long to, bool whole) {
  if (from < c.start) from = c.start;
  if (to <= from) return;
  unsigned long long head_end = c.head_end;
  unsigned long long tail_start = c.tail_start;
  bool kept = to <= head_end || from >= tail_start || tail_start <= head_end;
  if (kept && (whole || to - from <= HEX_WHOLE)) {
    hex_rows_between(r, c, from, to);
    return;
  }
  unsigned long long first_end = (from & ~(ROW - 1)) + HEX_FIRST_ROWS * ROW;
  if (first_end > head_end) first_end = head_end;
  unsigned long long last_begin = ((to - 1) & ~(ROW - 1)) - (HEX_LAST_ROWS - 1) * ROW;
  if (tail_start > head_end && last_begin < tail_start) last_begin = tail_start;
  if (last_begin < first_end) last_begin = first_end;
  hex_rows_between(r, c, from, first_end);
  char* d = put_view(line_begin(r), "  ...       (");
  d = put_count(d, static_cast<long long>(last_begin - first_end));
  line_end(r, put_view(d, whole ? " octets not kept)\n" : " octets not shown)\n"), true);
  hex_rows_between(r, c, last_begin, to);
}

// Whether the line just written ends with "...": its octets are elided,
// and so are the middle rows of a long range, unless the dump option of
// the packet's kind asks for them.
bool line_elided(Run& r) {
  const output_state::State& o = r.output;
  return o.out_len >= 4 && std::memcmp(o.out_buf + o.out_len - 4, "...\n", 4) == 0;
}

// The rows of the field's range, which ends where the stream stands: the
// octets from where the last range ended. A line is shown in full, its
// rows too, but for one whose octets are elided.
void hex_field_rows(Run& r) {
  CaptureView c;
  bool captured = capture_view(r, &c);
  OctetRange range = field_range_here(r);
  if (!captured) return;
  hex_show(r, c, range.offset, range.offset + range.length, !line_elided(r) || dump_option_of(r));
  hex_restart(r);
}

// The same for octets no field shows, after a line "\t(<n> octets
// <what>)": those a decoder left at the end of a scope, or passed over.
void hex_rows_of(Run& r, std::string_view what) {
  CaptureView c;
  bool captured = capture_view(r, &c);
  OctetRange range = field_range_here(r);
  if (!captured || range.length == 0) return;
  OwnLines own(r);
  out_end_line(r);
  char* d = put_count(put_view(line_begin(r), "\t("), static_cast<long long>(range.length));
  line_end(r, put_view(put_view(put_view(d, " octets "), what), ")\n"), true);
  hex_show(r, c, range.offset, range.offset + range.length, dump_option_of(r));
  hex_restart(r);
}

}  // namespace

void hex_line_end(Run& r) {
  // The rows' own lines, and a newline within a line's text (a line is
  // ended by its last character), have no rows.
  field_state::State& s = r.input.field;
  if (s.hex_in_rows || !line_ended(r)) return;
  OwnLines own(r);
  hex_field_rows(r);
}

void hex_input_start(Run& r) {
  hex_capture_on(r);
  OwnLines own(r);
  if (input_kind(r) == InputKind::armored)
    put(r, "(offsets count the octets that the armor decodes to, from 0 in each armored block)");
}

void hex_body_done(Run& r) {
  if (record_tag(r) == 8)
    hex_rows_of(r, "of compressed data, in the offsets of its packet's stream");
  else
    hex_rows_of(r, "not decoded");
}

void hex_chunk_done(Run& r) { hex_rows_of(r, "of the chunk, not decoded"); }

// An area's length has no line of its own in the text listing.
void hex_area_length(Run& r, const char* key) {
  LineText what;
  what << "of the length of " << key;
  hex_rows_of(r, what.view());
}

// The packets of compressed data follow its algorithm's line, in the
// offsets of the stream it decompresses to; its compressed octets are
// shown once they have been read, after its packets.
void hex_inner_start(Run& r) {
  OwnLines own(r);
  put(r, "\t(the packets inside: offsets count the decompressed octets, from 0)");
}

void hex_left(Run& r) { hex_rows_of(r, "not decoded"); }

void hex_stopped(Run& r) {
  if (!r.output.out_failed) hex_rows_of(r, "read before the listing stopped");
}
