// The run: everything that one call of vorpex_run remembers, in one object
// made at its start and gone at its end, so that two runs (on two threads)
// never see each other. The per-input part (`Input`) is made afresh for each
// input that a run lists; the rest lives for the whole run.
//
// Each module's state is a struct of its own below, named after the module,
// with the constants that size it; only the module reads and writes it.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "calendar.h"
#include "decoders.h"
#include "output.h"
#include "printer.h"
#include "source.h"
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

// The hooks of a newline: a terminal is written to at each line's end; the
// hex listing writes the rows of the line's octets under it. The hot paths
// test them as one value, so that the listings without either pay nothing.
constexpr unsigned char LINE_FLUSH = 1;
constexpr unsigned char LINE_ROWS = 2;

struct State {
  size_t out_len = 0;  // below OUT_CAP between the calls of the output layer
  // What happens at each newline written (LINE_FLUSH, LINE_ROWS; none: nothing).
  unsigned char out_line_hooks = 0;
  bool out_failed = false;  // a write error has been reported; nothing more is written
  // The last character of the listing written out, for out_at_line_start.
  char out_last_written = '\n';
  FILE* out_stream = stdout;
  char out_buf[OUT_CAP + OUT_SLACK];
};

}  // namespace output_state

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

// The hex listing's capture of one stream's octets (--hex): those delivered
// since the last rows were shown, taken as the tap takes them (from `from`
// at each refill, and when rows are shown), the first HEX_HEAD of them and
// the last HEX_TAIL (a ring). Octets passed over with a seek are counted,
// not kept. Each stream level (the input, and each compressed packet's
// contents) has one, since the enclosing stream is read while a nested one
// is listed.
constexpr size_t HEX_HEAD = 4096;
constexpr size_t HEX_TAIL = 64;
constexpr size_t HEX_LEVELS = 10;  // the input and the compressed packets that nest in it
struct HexCapture {
  const byte* block = nullptr;   // the block of its stream
  const byte* from = nullptr;    // the first octet of the block not yet taken
  unsigned long long start = 0;  // the stream offset of the first octet taken
  unsigned long long taken = 0;  // the octets taken, or passed over
  bool seeked = false;           // octets were passed over unread
  size_t tail_valid = 0;         // the last octets that the ring holds (of those past the head)
  byte head[HEX_HEAD];
  byte tail[HEX_TAIL];
};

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

  bool hex_on = false;
  std::array<HexCapture, HEX_LEVELS> hex;
};

}  // namespace source_state

// ---- packet: the framing ----

namespace packet_state {

// The "%s(tag %d)" of the header line of a tag (packet.cpp).
struct TagText {
  std::array<char, 72> text;
  size_t len;
};

// The rows of this run, modern or classic, chosen once per input so that
// each packet takes its header text and decoder with one look-up.
struct RunTag {
  const TagText* text;
  string name;
  funcptr decoder;
  bool modern_name;  // the modern listing names the tag otherwise
};

// What the listings frame differently, chosen once per input: the stream
// loop (text or JSON, classic or modern), the armor blocks after the first,
// the armor reader, the lengths of 2^31 octets and up, and the subpacket areas' fences.
struct Framing {
  bool (*list)(Run& r);
  void (*set_armor)(Run& r);
  bool (*next_block)(Run& r);
  long long (*whole_length)(Run& r, int len);
  long long (*chunk_len)(Run& r, bool* more);
  void (*signature_area)(Run& r, std::string_view prefix, int tlen);
  void (*userattr_area)(Run& r, std::string_view prefix, int tlen);
};

struct State {
  std::array<RunTag, 64> run_tags;
  const Framing* framing = nullptr;
  // The body being decoded, for a decoder that reads it whole.
  BodyLength current_body = BodyLength::fixed;
  unsigned long long current_body_octets = 0;
  bool current_body_taken = false;
  // Packet loops running one inside the other: the input's, and one for
  // each compressed packet being listed.
  int loops = 0;
};

}  // namespace packet_state

// ---- keys, signature, tagfuncs, types: what decoders remember ----

namespace keys_state {

struct State {
  // The version and public-key algorithm of the key packet being decoded,
  // passed from its public part to its secret part.
  int VERSION = 0;
  int PUBLIC = 0;
  // False once the public part has taken the rest of the body (an unknown
  // version, algorithm or layout), so that no secret part follows.
  bool SECRET_FOLLOWS = false;
  // The public part being decoded is that of a secret key packet.
  bool IN_SECRET_PACKET = false;
};

}  // namespace keys_state

namespace signature_state {

struct State {
  int depth = 0;  // signatures being decoded one inside the other
  int hash = 0;   // the hash algorithm of the innermost one (0 before it is read)
};

}  // namespace signature_state

namespace tagfuncs_state {

// Which kind of session-key packet came last, so that encrypted data can
// say where its cipher is named.
constexpr int MODE_NONE = 1;
constexpr int MODE_SYMMETRIC = 2;
constexpr int MODE_PUBLIC_KEY = 3;

struct State {
  int sym_alg_mode = MODE_NONE;
};

}  // namespace tagfuncs_state

namespace types_state {

// A remembered creation time from which expirations are counted, and
// whether it was read where it counts (JSON gives the time an expiration
// ends only then).
struct CreationTime {
  time_t time = 0;
  bool known = false;
};

struct State {
  CreationTime signature;  // of the signature being listed
  CreationTime key;        // of the last key read in this input
};

}  // namespace types_state

// ---- field and json: the JSON sink ----

namespace field_state {

// Where the record of the packet being listed stands: its fields array is
// open, or its further chunks are being listed, or it has been closed early
// (a compressed packet, whose contents follow). One for each stream, since
// the packets inside compressed data are listed while the packet that holds
// them is open.
enum class RecordState { none, fields, chunks, closed };
struct Record {
  RecordState state;
  int first_chunk;  // the length of a partial body's first chunk
  // The JSON listing's ranges: each field owns the octets from `cursor`
  // (where the last range ended) to where the stream stands after it, so
  // that the octets a decoder reads before writing a field (a count, a
  // bit count) are the field's.
  unsigned long long cursor;
  unsigned long long packet_offset;  // of the record's header
  unsigned long long body_end;       // of a body of a known length
  bool body_known;
  int tag = 0;  // the hex listing's: which dump option shows all of its octets
};

// A computed field (a key's fingerprint and key ID), which the JSON record
// gives as the last fields of its packet.
struct ComputedField {
  const Field* field;
  std::array<byte, 64> octets;
  size_t len;
  OctetForm form;
};

struct State {
  std::array<Record, MAX_COMPRESSION_NESTING + 1> records{};
  std::array<ComputedField, 2> computed{};
  size_t computed_count = 0;
  // The header being read, between its first octet and packet_open: a
  // fatal diagnostic in between (the input ends in the header) still gives
  // the packet a record, with the octets read so far.
  const PacketHeader* header_in_progress = nullptr;
  bool hex_in_rows = false;  // the hex listing is writing rows (hex_line_end)
};

}  // namespace field_state

namespace json_state {

struct Level {
  char closer;  // '}' or ']'
  bool first;   // no member or element written yet
  // The key of a list field whose array this level is: the array is closed
  // when a member of another key comes, or its object closes.
  std::string_view list_key;
  // Where the range of a subpacket area, a subpacket or an embedded packet
  // starts, whose object this level is: its length is written at its end.
  unsigned long long offset;
  // The record's warnings when a subpacket's object opened: those after
  // them are the subpacket's.
  size_t warnings_before;
};

// Embedded signatures nest at most MAX_SIGNATURE_NESTING deep, each taking
// seven levels (subpacket area, its array, the subpacket, its fields, the
// field, the packet, its fields), and compressed packets are closed before
// their contents are listed.
constexpr size_t MAX_LEVELS = 8 * MAX_SIGNATURE_NESTING + 32;

// Warnings are kept until the record they belong to is closed, since they
// may come while a value is being written (a refill of the armored input).
constexpr size_t MAX_WARNINGS = 16;
constexpr size_t WARNING_LEN = 128;

// Texts up to this length are read whole and given as text when they are
// UTF-8; longer ones are given as hex as they are read, so that memory
// stays bounded. Every text of a well-formed packet but literal data (which
// is hex) is shorter: subpackets of 64 KiB areas, user IDs.
constexpr size_t TEXT_CAP = size_t{1} << 16;

// A packet record's head is made of its numbers and hex, and of the text
// between them, which depends only on the packet's shape: format, depth,
// header length, length form, tag. The texts of recent shapes are kept, so
// that most of a head is two copies (the name depends on --modern, and the
// texts are dropped at the start of each input).
struct Shape {
  unsigned int key;  // 0: empty
  size_t before_len;
  size_t after_len;
  // ,"format":"new","octets":"
  alignas(32) std::array<char, 64> before;
  // ","length":N,"length_form":"F","length_octets":M},"tag":T,"tag_name":"NAME","body_length":
  alignas(32) std::array<char, 192> after;
};

struct State {
  State() {
    for (Shape& s : shapes) s.key = 0;
  }
  size_t depth = 0;        // levels open; 0 between records
  bool in_string = false;  // a streamed string value is open
  bool started = false;    // the start record has been written
  long long packet_count = 0;
  // The index of the next packet record in decimal, counted up in place: an
  // index is written for every packet.
  std::array<char, 24> index_text = {'0'};
  size_t index_len = 1;
  size_t warning_count = 0;
  long long warnings_dropped = 0;
  // The armor reader's warnings, kept for the record of their block, and
  // the blocks whose record has been written.
  int armor_records = 0;
  size_t armor_warning_count = 0;
  long long armor_warnings_dropped = 0;
  std::array<std::array<char, WARNING_LEN>, MAX_WARNINGS> armor_warnings;
  // The operand being listed, for the start record; null for standard input.
  const char* start_file = nullptr;
  std::array<Level, MAX_LEVELS> levels;
  std::array<std::array<char, WARNING_LEN>, MAX_WARNINGS> warnings;
  std::array<Shape, 64> shapes;
  byte text_buf[TEXT_CAP];
};

}  // namespace json_state

// ---- inflate: the nested streams of compressed data ----

#ifdef VORPEX_COMPRESSION
namespace inflate_state {

// The block buffer of a nested stream: the decompressor fills it whole,
// unless the data ends first.
constexpr unsigned int OUT_BLOCK = 1 << 15;

// ---- the decompressors' memory ----
//
// One region of the arena per open stream, given back when the stream
// closes. inflate takes about 40 KiB (its state and a 32 KiB window); bzip2
// about 64 KiB of state and, per octet of the block size that its stream
// header names (900,000 at most), 4 octets in its fast mode, the outermost
// stream's, and 2.5 in its small mode, that of the streams inside it.
constexpr size_t BZIP2_BLOCK_MAX = 900'000;
constexpr size_t ARENA_STATE = size_t{128} << 10;
constexpr size_t ARENA_OUTERMOST = 4 * BZIP2_BLOCK_MAX + ARENA_STATE;
constexpr size_t ARENA_NESTED = 2 * BZIP2_BLOCK_MAX + BZIP2_BLOCK_MAX / 2 + ARENA_STATE;
constexpr size_t ARENA_ALIGN = alignof(std::max_align_t);

constexpr size_t ARENA_SIZE = ARENA_OUTERMOST + (MAX_COMPRESSION_NESTING - 1) * ARENA_NESTED;

// Where a compressed packet's body stands: the octets left of its current
// chunk (a body with a length is one chunk), or the rest of the stream.
struct Body {
  bool to_end;     // the body runs to the end of the stream that holds it
  long long left;  // octets left in the current chunk
  bool more;       // further chunks follow the current one (a partial body)
};

struct Stream {
  int alg;
  Body body;
  ByteSource outer;  // the stream that holds the packet, while this one is read
  ByteSource inner;  // this stream, while compressed octets are taken
  z_stream z;
  bz_stream bz;
  const byte* in_next;  // compressed octets, in the enclosing stream's block
  unsigned int in_avail;
  byte block[OUT_BLOCK];
  bool ended;      // the decompressed data has ended
  string failure;  // ends the run once the octets made before it are delivered
  size_t arena_base;
};

struct State {
  int open_streams = 0;  // compressed streams open, one inside the other
  int reading = 0;       // the stream the byte source delivers: 0 the input, k streams[k - 1]
  size_t arena_used = 0;
  std::array<Stream, MAX_COMPRESSION_NESTING> streams;
  alignas(ARENA_ALIGN) byte arena[ARENA_SIZE];
};

}  // namespace inflate_state
#endif

// ---- calendar: the zone and the caches of breaking times down ----

namespace calendar_state {

// The times broken down here: from 1970 to 2^34 - 1 (in the year 2514),
// past the latest expiration (2^33 - 2, in 2242). Others go to the library.
constexpr int TIME_BITS = 34;
constexpr time_t FIRST_TIME = 0;
constexpr time_t LAST_TIME = (time_t{1} << TIME_BITS) - 1;

constexpr int FIRST_YEAR = 1970;
constexpr int LAST_YEAR = 2514;  // of LAST_TIME

// tzcode's own limits for a zone file (TZ_MAX_TIMES, TZ_MAX_TYPES); a file
// beyond them is left to the library.
constexpr size_t MAX_TRANSITIONS = 2000;
constexpr size_t MAX_TYPES = 256;
constexpr size_t MAX_CHARS = 256;
constexpr size_t MAX_NAME = 32;  // of a zone name kept
constexpr size_t HEADER_LEN = 44;
constexpr time_t END_OF_TIME = INT64_MAX;

enum class SpanState : uint8_t { unknown, known, library };

// Span k of the zone runs from transition k - 1 up to transition k, its
// `end`: span 0 from the beginning of time, the last span to the end of
// time, under the rule of the file's footer.
struct Span {
  time_t end;
  int32_t offset;  // once known: seconds east of UTC
  SpanState state;
  uint8_t type;      // the zone file's type for the span
  uint8_t zone;      // once known: the index of its name in `names`
  uint8_t zone_len;  // and its length
};

struct LocalType {
  int32_t utoff;
  bool isdst;
  uint8_t abbr;  // index in `chars`
};

// The rule of a change to daylight saving time or back, in a TZ string.
struct ChangeRule {
  char kind;  // 'J': day 1 to 365, never a leap day; 'D': day 0 to 365; 'M': weekday `day` of week `week` of `month`
  int day;
  int week;      // 1 to 5, 5 the last
  int month;     // 1 to 12
  int32_t secs;  // the local time of the change, from the start of that day; may be negative or past the day
};

// A TZ string's rule with daylight saving time: the offsets (seconds east of
// UTC), the change to daylight saving time (counted in standard time) and
// the change back (in daylight saving time).
struct TzRule {
  int32_t std_offset;
  int32_t dst_offset;
  ChangeRule start;
  ChangeRule end;
};

// The rule of the file's footer, which glibc follows after the last
// transition: one offset (an empty footer, where glibc keeps the last type,
// or no daylight saving time), daylight saving time in a rule understood
// here, or neither.
enum class Footer : uint8_t { other, fixed, dst };

// What the zone file gives, and what localtime_r has told of its spans. The
// small parts come first, so that a zone with a few hundred transitions
// lies in two pages.
struct Zone {
  size_t transitions;  // at most MAX_TRANSITIONS
  size_t types;
  Footer footer;
  TzRule footer_rule;  // for a footer with daylight saving time
  size_t names_len;
  std::array<char, MAX_CHARS + 1> chars;  // the file's type names
  std::array<char, 256> names;            // the names of the known spans, each ending in a NUL
  std::array<LocalType, MAX_TYPES> type_info;
  std::array<Span, MAX_TRANSITIONS + 1> spans;
};

constexpr int BUCKET_SHIFT = 22;

enum class ZoneState : uint8_t { unread, spans, library };

struct FooterYear {
  bool computed;
  time_t start;  // the changes of the year
  time_t end;
  std::array<Span, 3> spans;  // from January 1 up to the first change, to the second, to the next year
};

// The texts of each time, kept by its value: the times and lengths apart
// from the texts, so that they stay in a few cache lines that the listing's
// stream of octets does not push out as easily (on a keyring of distinct
// times a lookup finds nothing else). The texts depend on nothing but the
// time and the run's zone.
constexpr size_t TIME_SLOTS = 256;
struct TimeTexts {
  std::array<time_t, TIME_SLOTS> times{};
  // 0: no text kept (the slot's time is then the last that came there)
  std::array<uint8_t, TIME_SLOTS> listing_lens{};
  std::array<uint8_t, TIME_SLOTS> rfc3339_lens{};
  std::array<std::array<char, TIME_TEXT_ROOM>, TIME_SLOTS> listing;
  std::array<std::array<char, RFC3339_ROOM>, TIME_SLOTS> rfc3339;
};

struct State {
  ZoneState zone_state = ZoneState::unread;
  bool utc_plain = false;  // gmtime_r counts no leap seconds: the fields come from the time alone
  // The span of the first second of each bucket of 2^22 seconds (48 days)
  // of the times broken down here, plus 1; 0 when it has not been looked up
  // in this run, or the run's zone has no spans. From there the span of a
  // time is at most a few transitions further on.
  std::array<uint16_t, size_t{1} << (TIME_BITS - BUCKET_SHIFT)> bucket_spans{};
  size_t buckets_first = bucket_spans.size();  // the range that is not 0
  size_t buckets_end = 0;
  std::array<FooterYear, LAST_YEAR - FIRST_YEAR + 1> footer_years{};
  size_t footer_years_first = footer_years.size();  // the range computed
  size_t footer_years_end = 0;
  Zone zone;
  TimeTexts texts;
};

}  // namespace calendar_state

// ---- the run ----

// What one input of a run is listed with: made afresh for each.
struct Input {
  explicit Input(FILE* in) : source(in) {}
  source_state::State source;
  packet_state::State packet;
  keys_state::State keys;
  signature_state::State signature;
  tagfuncs_state::State tagfuncs;
  types_state::State types;
  field_state::State field;
  json_state::State json;
#ifdef VORPEX_COMPRESSION
  inflate_state::State inflate;
#endif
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
  // "--hex": the modern text listing with the octets of every field under
  // its line (implies --modern).
  int hexflag = 0;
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

  calendar_state::State calendar;

  Input input;

  // The printers; `listing_printer` is the one the run's listing writes
  // with, chosen once its options are known.
  TextPrinter text_printer{*this};
  JsonPrinter json_printer{*this};
  Printer* listing_printer = &text_printer;
};

inline Printer& printer(Run& r) { return *r.listing_printer; }

// ---- the hot paths, inline into every decoder ----

// The rest of the output layer (vorpex.cpp): the full block written out,
// a newline's hooks (the buffer flushed, the hex listing's rows), a run of characters longer than the room.
void output_block(Run& r);
void output_flush(Run& r);
void output_long(Run& r, const char* p, size_t n);
// The rest of the byte source (buffer.cpp): a refill of the block, false
// at the end of the stream; the end of input where an octet was needed.
bool source_refill(Run& r);
[[noreturn]] void source_ended(Run& r);

// Whether the `n` characters from `d` lie in the output buffer: what a
// piece written in place may take (checked in debug builds).
inline bool output_room(const Run& r, const char* d, size_t n) {
  const char* buf = r.output.out_buf;
  return d >= buf && d <= buf + sizeof r.output.out_buf && n <= static_cast<size_t>(buf + sizeof r.output.out_buf - d);
}

// Between the calls of the output layer fewer than OUT_CAP characters are
// held, so that a line begun here has LINE_ROOM characters of room.
inline char* line_begin(Run& r) {
  assert(r.output.out_len < output_state::OUT_CAP);
  return r.output.out_buf + r.output.out_len;
}

inline void line_end(Run& r, char* end, bool newline) {
  output_state::State& o = r.output;
  assert(end >= o.out_buf + o.out_len && end <= o.out_buf + o.out_len + LINE_ROOM);
  o.out_len = static_cast<size_t>(end - o.out_buf);
  if (o.out_len >= output_state::OUT_CAP) output_block(r);
  if (newline && o.out_line_hooks) output_flush(r);
}

inline void print_bytes(Run& r, const char* p, size_t n) {
  output_state::State& o = r.output;
  if (n >= output_state::OUT_CAP - o.out_len) {
    output_long(r, p, n);
    return;
  }
  std::memcpy(o.out_buf + o.out_len, p, n);
  o.out_len += n;
  if (o.out_line_hooks && std::memchr(p, '\n', n)) output_flush(r);
}

inline void print_char(Run& r, char c) {
  output_state::State& o = r.output;
  o.out_buf[o.out_len++] = c;
  if (o.out_len == output_state::OUT_CAP) output_block(r);
  if (c == '\n' && o.out_line_hooks) output_flush(r);
}

inline unsigned long long stream_offset(Run& r) {
  const source_state::State& s = r.input.source;
  return s.NEXT_IN ? s.block_offset + static_cast<unsigned long long>(s.NEXT_IN - s.block_buf) : s.block_offset;
}

// The octets in the block are passed over here; those behind it out of
// line, where they may be seeked over.
inline void Getc_skip(Run& r, int len) {
  if (len <= 0) return;
  auto n = static_cast<unsigned int>(len);
  source_state::State& s = r.input.source;
  unsigned int k = n < s.AVAIL_COUNT ? n : s.AVAIL_COUNT;
  s.NEXT_IN += k;
  s.AVAIL_COUNT -= k;
  s.MAGIC_COUNT += k;
  if (n > k) Getc_skip_rest(r, n - k);
}

// The text listing passes over what a decoder skips; the others give its
// range.
inline void skip(Run& r, int len) {
  if (r.listing_printer == &r.text_printer)
    Getc_skip(r, len);
  else
    skip_named(r, SKIPPED, len);
}

inline int Getc1(Run& r) {
  source_state::State& s = r.input.source;
  if (s.AVAIL_COUNT == 0 && !source_refill(r)) return -1;
  // A refill that returns true leaves at least one octet in the block: a
  // fence at or before the block's start ends it before the read.
  assert(s.NEXT_IN != nullptr && s.AVAIL_COUNT > 0);
  --s.AVAIL_COUNT;
  ++s.MAGIC_COUNT;
  return *s.NEXT_IN++;
}

inline int Getc(Run& r) {
  int c = Getc1(r);
  if (c == -1) source_ended(r);
  return c;
}
