// vorpex: an inspector for OpenPGP packet streams (RFC 4880).
//
// Declarations shared by the modules: the option flags, the byte source,
// the output layer, the diagnostics, the body byte printers, the field
// printers and every packet decoder reached through a dispatch table.
#pragma once

#include <array>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

#include "diagnostics.h"

using string = const char*;
using byte = unsigned char;

// A body decoder: takes the body length (-1 when the body runs to the end
// of the input) and returns nothing.
struct Run;
using funcptr = void (*)(Run& r, int len);

// A reader of the byte source's chain: stores at most `max` items at `p` and
// returns their number; 0 means that the input has ended.
using reader = int (*)(Run& r, byte* p, unsigned int max);

// ---- vorpex: the run, options, diagnostics, output, body byte printers ----

// One complete run of the program, callable in-process: parses `argv`, lists
// the stream read from `in` (or from the file operand; in the modern listing
// each file operand in turn, "-" being `in`) to `out`, writes diagnostics to
// `err`, and returns the exit status. All module state is reset at the start
// of each run and of each file.
int vorpex_run(int argc, char** argv, FILE* in, FILE* out, FILE* err);

[[gnu::format(printf, 2, 3)]] void warning(Run& r, string fmt, ...);

// Hints: when standard error is a terminal, a classic listing that met what
// only the modern listing or another build lists ends with one line on
// standard error that says so and what to use. hints_on is set for such a
// run only (never with --modern or --json), so that the listing's hot paths
// test one flag; hint records what was met.
constexpr unsigned int HINT_MODERN = 1;       // a version, algorithm, tag or type that --modern names
constexpr unsigned int HINT_ARMOR = 2;        // further armored blocks left unread
constexpr unsigned int HINT_COMPRESSION = 4;  // compressed data in a build without compression
void hint(Run& r, unsigned int what);
// `value` looked up in `table` by the classic listing: a hint when the
// modern listing names it and the classic one does not (or otherwise).
struct NameTable;
void hint_name(Run& r, const NameTable& table, unsigned int value);
[[noreturn, gnu::format(printf, 2, 3)]] void warn_exit(Run& r, string fmt, ...);

// Output layer over the run's output stream. `fmt` is a literal (the build's
// -Wformat-nonliteral makes anything else an error): its parsed form is kept
// by its address.
[[gnu::format(printf, 2, 3)]] void print(Run& r, string fmt, ...);
[[gnu::format(printf, 2, 0)]] void vprint(Run& r, string fmt, va_list ap);
// The text of `fmt` with `ap` in `text` (at most `room` - 1 characters and a
// NUL); its length.
[[gnu::format(printf, 4, 0)]] size_t vformat(Run& r, char* text, size_t room, string fmt, va_list ap);
inline void print_char(Run& r, char c);  // writes one character
void print_decimal(Run& r, int v);       // writes `v` as "%d" does, for the hottest lines
inline void print_bytes(Run& r, const char* p, size_t n);
// The hottest lines are put together in place and committed once: line_begin
// gives where the next character goes, with room for LINE_ROOM characters;
// the pieces are written there with the put_ functions, and line_end takes
// the characters up to `end` into the listing. `newline` says whether they
// hold a newline (always their last character where they do), after which
// a terminal is written to. The JSON records are made the same way.
constexpr size_t LINE_ROOM = 1024;
inline char* line_begin(Run& r);
inline void line_end(Run& r, char* end, bool newline);
// Most texts of a line are table texts of up to 32 characters (and JSON's
// keys and names up to 64), whose
// lengths the compiler does not know: they are copied as two blocks of a
// constant size that overlap, the first at the start and the second ending
// at the end, which costs less than the call of memcpy it replaces.
inline char* put_view(char* d, std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  if (n >= 16 && n <= 32) {
    std::memcpy(d, p, 16);
    std::memcpy(d + n - 16, p + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    std::memcpy(d, p, 8);
    std::memcpy(d + n - 8, p + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(d, p, 4);
    std::memcpy(d + n - 4, p + n - 4, 4);
  } else if (n > 0 && n < 4) {
    d[0] = p[0];
    d[n / 2] = p[n / 2];
    d[n - 1] = p[n - 1];
  } else if (n > 32 && n <= 64) {  // the longer keys and names of JSON
    std::memcpy(d, p, 32);
    std::memcpy(d + n - 32, p + n - 32, 32);
  } else if (n > 64) {
    std::memcpy(d, p, n);
  }
  return d + n;
}
// `v` as "%d" writes it; at most 11 characters.
char* put_decimal(char* d, int v);
// Ends the line being written, where a decoder stopped in the middle of it;
// a line that holds only tabs is taken back instead.
void out_end_line(Run& r);
// Inline, so that the length of a constant text is known when compiling.
inline void print_text(Run& r, string s) { print_bytes(r, s, std::strlen(s)); }  // writes `s` unchanged
inline void print_view(Run& r, std::string_view s) { print_bytes(r, s.data(), s.size()); }
inline void put(Run& r, string s) {  // writes `s` and a newline
  print_text(r, s);
  print_char(r, '\n');
}

// Body byte printers: each takes exactly `len` octets through the byte source
// when `len` is positive and none otherwise; none prints a newline.
void skip(Run& r, int len);
void dump(Run& r, int len);
void pdump(Run& r, int len);
void kdump(Run& r, int len);
void gdump(Run& r, int len);
// Lowercase hex, two digits per octet and no separator (JSON's octets).
void xdump(Run& r, int len);
// As skip, for the modern listing's lengths of 2^31 octets and more.
void skip_octets(Run& r, long long len);
// The whole length of the packet body handed to its decoder as `len`: the
// modern listing hands at most INT_MAX octets of a longer body.
long long whole_length(Run& r, int len);

// Remaining lengths come from wire values and may be far out of range; they
// are formed in 64 bits and clamped to int, so a negative result stays
// negative (and reads nothing) instead of overflowing.
constexpr int clamp_len(long long v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// ---- buffer: the byte source and the compressed data packet ----

int peek_input(Run& r);  // the first octet of the input, left in place (-1: empty)
// What the input was found to be, and the label of the armor's opening
// line ("PGP PUBLIC KEY BLOCK") once the armor has been found.
enum class InputKind { unknown, binary, armored };
InputKind input_kind(Run& r);
std::string_view armor_label(Run& r);
// The octets delivered so far by the stream being read (the input, or the
// contents of a compressed packet), skipped ones included.
unsigned long long stream_offset(Run& r);
inline int Getc1(Run& r);
inline int Getc(Run& r);
void Getc_resetlen(Run& r);
int Getc_getlen(Run& r);
void set_binary(Run& r);
template <bool Modern>
void set_armor(Run& r);
// The modern listing lists every armored block of the input, each as a
// stream of its own. Once the stream of a block has ended, this finds the
// next block and starts its stream, offsets from 0; false when the input
// holds no further block.
bool armor_next_block(Run& r);
int armor_block(Run& r);  // the number of the block being listed, from 1

// The framing of a clear-signed message (RFC 9580, section 7), read by the
// modern listing's armor search and handed to list_cleartext before the
// packets of the signature's block. The texts live until the next search.
struct CleartextHeader {
  std::string_view name;   // "Hash"
  std::string_view value;  // "SHA256" or "SHA256,SHA512"
  bool cut;                // the value was longer than what is kept
};
struct CleartextFraming {
  int block;  // the number of the armored block that follows, from 1
  std::span<const CleartextHeader> headers;
  long long headers_dropped;     // headers beyond the ones kept
  long long lines;               // lines of the signed text
  long long octets;              // its octets, dash-escapes removed, the final line end not counted
  long long hashed_octets;       // the same with trailing blanks removed and CR LF line ends
  long long dash_escaped;        // lines that were dash-escaped
  long long first_dash_escaped;  // the number of the first of them, from 1; 0 if none
  bool signature;                // an armored block follows the text
};
void list_cleartext(Run& r, const CleartextFraming& f);
// Takes up to `want` (> 0) octets at once: sets `*p` to them and returns
// their number (at least 1); the end of input is fatal as for Getc.
int Getc_run(Run& r, const byte** p, unsigned int want);
// Takes `len` octets and drops them, as that many calls of Getc would (none
// when `len` is 0 or less); on a regular file, octets behind the block may
// be passed over with a seek instead of being read.
void Getc_skip(Run& r, int len);

// The tap: keeps the octets that the stream being read delivers from
// tap_begin to tap_end, skipped ones included (while it is on, nothing is
// passed over with a seek). tap_end stops it and returns them; none when
// they were more than 64 KiB, or when the stream read at tap_end is not the
// one tapped.
void tap_begin(Run& r);
std::span<const byte> tap_end(Run& r);

void Compressed_Data_Packet(Run& r, int len);

// ---- bounded decoding (the modern listing) ----
//
// In the modern listing the framing fences each packet body of a known
// length and the walkers each subpacket: a decoder that would read past the
// innermost fence stops there (FenceReached is thrown), a warning says so,
// and the listing resumes at the fence. The classic listing sets no fence.
struct FenceReached {};
void fence_push(Run& r, long long len);  // a fence `len` octets on (none when negative)
void fence_pop(Run& r);                  // takes the innermost fence away
// Skips what is left before the innermost fence and takes it away: as
// skip(body_left()) and fence_pop(), for the end of every fenced body.
void fence_end(Run& r);
// The octets before the innermost fence; -1 when there is none (the body
// runs to the end of the input), so that skip(body_left()) reads nothing.
int body_left(Run& r);

// As Getc_run, but the end of input returns 0 instead of ending the run.
int Getc1_run(Run& r, const byte** p, unsigned int want);

// The state of the byte source: its top reader, the block buffer that the
// reader refills, the octets of the block not yet delivered, and the octet
// counter. A stream's state is kept aside while a nested stream (the body of
// a compressed data packet) is read through the byte source, and a nested
// stream has a block buffer of its own, so that nothing needs copying.
struct ByteSource {
  reader top;
  byte* block;
  unsigned int size;
  byte* next;
  unsigned int avail;
  unsigned int count;
  unsigned long long block_offset;
  unsigned long long next_block_offset;
  int level;             // of nesting: 0 for the input
  unsigned int clipped;  // octets of the block behind a fence
};
void source_save(Run& r, ByteSource& s);
void source_restore(Run& r, const ByteSource& s);
// Starts a nested stream: the empty block buffer `block` of `size` octets,
// refilled by `top`, and the counter at 0. The stream that it replaces must
// have been saved first.
void source_open(Run& r, reader top, byte* block, unsigned int size);

// ---- inflate: listing inside compressed data (built with zlib and libbz2) ----

#ifdef VORPEX_COMPRESSION
constexpr bool compression_built = true;
#else
constexpr bool compression_built = false;
#endif

// Compressed data inside compressed data is listed while fewer compressed
// packets than this are open one inside the other; a deeper one is named and
// skipped, so that crafted input (a compression quine among it) cannot
// recurse without end.
constexpr int MAX_COMPRESSION_NESTING = 8;

// Lists the packets inside a compressed data packet of algorithm `alg` (0 to
// 3), whose algorithm octet has been read from a body of length `len`, then
// takes the rest of the body, so that the listing goes on after the packet.
// Closes the packet's record (packet_close_early) before the first packet
// inside.
void list_compressed(Run& r, int alg, int len);

// ---- packet: framing and subpacket walkers ----

void parse_packet(Run& r);
// The packet loop on the stream that the byte source delivers: lists packets
// up to the end of the stream at a header position, or up to a packet whose
// body runs to the end; returns whether it listed any packet.
bool list_packets(Run& r);

// How the framing read the length of the body being decoded (RFC 4880,
// 4.2): a length, partial chunks, or to the end of the stream (the old
// format's indeterminate length, or a length of 0xFFFFFFFF).
enum class BodyLength { fixed, partial, to_end };
BodyLength body_length(Run& r);
// The modern listing's length of the body being decoded, when fixed: the
// decoder is handed at most INT_MAX, this is the whole of it (up to
// 0xFFFFFFFF).
unsigned long long body_octets(Run& r);
// Called by a decoder that has read the whole body, further chunks
// included: the framing then reads no chunk of its own.
void body_taken(Run& r);
// The length of the next chunk of a partial body, read without listing it;
// sets `*more` when another chunk follows this one. A five-octet length is
// signed in the classic listing (0xFFFFFFFF is -1) and unsigned in the
// modern one.
long long read_chunk_len(Run& r, bool* more);

// How many compressed packets are open around the stream being listed.
int stream_depth(Run& r);
// The listing's texts of the header line: "%s(tag %d)" of a tag, and
// "(%d bytes)\n", written in place (line_begin); the name of a tag alone.
void print_tag(Run& r, int tag);
char* put_tag(Run& r, char* d, int tag);
char* put_length(char* d, int len);
string tag_name(Run& r, int tag);
funcptr tag_decoder(Run& r, int tag);

void parse_signature_subpacket(Run& r, std::string_view prefix, int tlen);
void parse_userattr_subpacket(Run& r, std::string_view prefix, int tlen);

// ---- field: one call per field, written by the text or the JSON sink ----
//
// Every decoder says what a field is (its key, its wire value, its table)
// through these calls, and the sink of the run decides how it looks: the
// listing's line, or a member of the packet's JSON record. `label` and the
// formats are the listing's exact texts, tabs included; `key` is the field's
// snake_case name in JSON.

// A row of a name table: the wire value, the name alone (empty where the
// value has none) and the listing's text with its number.
struct NameRow {
  unsigned int value;
  std::string_view name;
  std::string_view text;
};

// A name table: rows indexed by wire value, and the text of a value beyond
// them, written as `unknown`, the value and ")" ("unknown(hash 99)"). The
// modern listing ("--modern", "--json") names from `modern` instead where a
// table has one: all the rows again, with the values that RFC 9580, LibrePGP
// and RFC 9980 name.
struct NameTable {
  std::span<const NameRow> rows;
  std::string_view unknown;
  std::span<const NameRow> modern = {};
};

// True when a name needs no escape in a JSON string: printable ASCII, no
// quote or backslash. The names of the tables go into JSON records as they
// are, unchecked, so each table asserts this of its rows.
constexpr bool json_plain(std::string_view s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}
template <class Rows>
constexpr bool names_plain(const Rows& rows) {
  for (const auto& row : rows)
    if (!json_plain(row.name)) return false;
  return true;
}

// True when row i holds the value i, so that a table is indexed by value.
template <size_t N>
constexpr bool rows_in_order(const std::array<NameRow, N>& rows) {
  for (size_t i = 0; i < N; ++i)
    if (rows[i].value != i) return false;
  return true;
}

// The row of `value` in `table` as the run's listing names it (run.h).
inline const NameRow* lookup(Run& r, const NameTable& table, unsigned int value);

// The text of `value` in `table`, as the listing writes it; put_name writes
// it in place (line_begin), and put_unknown the text of a value the table
// does not name.
void print_name(Run& r, const NameTable& table, unsigned int value);
char* put_name(Run& r, char* d, const NameTable& table, unsigned int value);
char* put_unknown(char* d, const NameTable& table, int value);

// The label, the name of `value` in `table`, a newline.
void field_enum(Run& r, string key, std::string_view label, const NameTable& table, unsigned int value);
// The label, `text` and a newline; JSON has the value and the name (none
// when empty). For names from a table that is not indexed by value: the
// name goes into JSON unchecked, so it must be json_plain.
void field_row(Run& r, string key, std::string_view label, long long value, std::string_view name,
               std::string_view text);
// As field_row for a value that is a text, not a number (an object
// identifier's dotted form): JSON has it as the string "value".
void field_string(Run& r, string key, std::string_view label, std::string_view value, std::string_view name,
                  std::string_view text);
// A line whose one conversion is the field's value.
[[gnu::format(printf, 3, 4)]] void field_number(Run& r, string key, string fmt, ...);
// A line formatted from `fmt`; JSON has the value and the name (none when null).
[[gnu::format(printf, 5, 6)]] void field_named(Run& r, string key, long long value, string name, string fmt, ...);
// The line `before`, `value` in decimal, `after`: what field_number and
// field_named write for "before%dafter" with `value`, with no format to
// interpret (the version, length and algorithm lines of every packet). JSON
// has the value, and the name as field_named has it.
void field_decimal(Run& r, string key, std::string_view before, int value, std::string_view after);
void field_named_decimal(Run& r, string key, int value, string name, std::string_view before, std::string_view after);
// As field_named, and the fields up to field_close are nested in this one.
[[gnu::format(printf, 5, 6)]] void field_open(Run& r, string key, long long value, string name, string fmt, ...);
void field_close(Run& r);
// As field_enum, with `after` in place of the newline, and the fields up to
// field_close nested in this one.
void field_enum_open(Run& r, string key, std::string_view label, const NameTable& table, unsigned int value,
                     std::string_view after);
// A constant line: `line` and a newline.
void field_line(Run& r, string key, std::string_view line);
// The label, then `len` octets as dump writes them, then a newline.
void field_hex(Run& r, string key, std::string_view label, int len);
// The label, then `len` octets of text as pdump writes them, then a newline.
void field_text(Run& r, string key, std::string_view label, int len);
// The label, then `len` octets when `shown` (as text when `as_text`), or
// "..." when not, then a newline.
void field_octets(Run& r, string key, std::string_view label, bool shown, bool as_text, int len);
// As field_octets for a length that may be beyond INT_MAX: a body of the
// modern listing (whole_length).
[[gnu::cold, gnu::noinline]] void field_octets_long(Run& r, string key, std::string_view label, bool shown,
                                                    bool as_text, long long len);
// The octets of a whole body handed to its decoder as `len`.
inline void field_body_octets(Run& r, string key, std::string_view label, bool shown, bool as_text, int len) {
  if (len == INT_MAX) [[unlikely]]
    field_octets_long(r, key, label, shown, as_text, whole_length(r, len));
  else
    field_octets(r, key, label, shown, as_text, len);
}
// A field of `len` raw octets that the listing sizes as it sizes an integer
// (the native keys and signatures of RFC 9580): "\t%s(%d bytes) - ", then
// the octets under "-i" or "...", then a newline.
void field_sized(Run& r, string key, std::string_view name, int len);
// The label, then an 8-octet key ID as kdump writes it, then a newline.
void field_key_id(Run& r, string key, std::string_view label);
// A value the listing has computed rather than read, at most 64 octets:
// the label, then `octets` as kdump writes them when `as_key_id` and as
// dump does otherwise (-g aside), then a newline. JSON has the members of
// field_key_id ("value") or of field_hex ("length", "hex").
void field_octets_from(Run& r, string key, std::string_view label, std::span<const byte> octets, bool as_key_id);
// A line made of parts: field_begin writes the label, each field_part one
// part of the line (JSON: the member `member`, and `member`_name, or "name"
// for the member "value"), field_end the newline. For lines whose label is
// written before the octets of their value are read.
void field_begin(Run& r, string key, std::string_view label);
[[gnu::format(printf, 5, 6)]] void field_part(Run& r, string member, long long value, string name, string fmt, ...);
void field_end(Run& r);
// Parts without a format: a constant text, a decimal between two texts,
// the name of `value` in `table` (JSON: `member`, and the name as
// field_part has it).
void field_part_text(Run& r, string member, long long value, std::string_view text);
void field_part_decimal(Run& r, string member, long long value, std::string_view before, std::string_view after);
void field_part_enum(Run& r, string member, const NameTable& table, unsigned int value);
// A time: in the listing "\t", the label, " - " and the calendar's text of
// the time (calendar.h); in JSON its value and its RFC 3339 text.
void field_time(Run& r, string key, std::string_view label, time_t t);
// A multiprecision integer (RFC 4880, section 3.2): its bit count and its
// octets under "-i", "\t%s(%d bits) - " and the octets or "..." in the listing.
void field_mpi(Run& r, string key, std::string_view name);
// One more tab before the next line of the listing; nothing in JSON.
void indent(Run& r);
// Where a decoder stopped at a fence: field_mark before it starts, and
// field_recover after it stopped, which ends the line it left unfinished or
// closes the JSON levels it left open.
size_t field_mark(Run& r);
void field_recover(Run& r, size_t mark);

// The framing's calls. A packet's record is opened once its header has been
// read, and closed after its body and further chunks.
struct PacketHeader {
  bool new_format;
  int tag;
  int len;  // handed to the decoder; the modern listing clamps it to INT_MAX
  // The modern listing's length of a fixed body or of the first chunk,
  // unsigned as RFC 4880 and RFC 9580 define it (not set for the classic).
  unsigned long long length;
  BodyLength form;
  unsigned long long offset;  // of the header's first octet in the stream
  byte octets[6];             // the header's octets
  int octet_count;
};
// The sink is chosen once per stream, not once per packet, since a stream
// of tiny packets spends much of its time here: `Json` is jsonflag. The
// text listing's header lines are written in packet.cpp beside the tag
// texts (and inlined in its loop), JSON's records in field.cpp.
// Called once the header's first octet is in `h`, before its length is
// read: the text sink writes "New: " or "Old: ". `h` stays in place until
// packet_open.
template <bool Json>
void packet_begin(Run& r, const PacketHeader& h);
// "New: " before the length of a further chunk is read.
template <bool Json>
void packet_format(Run& r, bool new_format);
template <bool Json>
void packet_open(Run& r, const PacketHeader& h);
template <bool Json>
void packet_chunk(Run& r, long long len, bool more);  // a further chunk of a partial body
template <bool Json>
void packet_close(Run& r);
template <>
void packet_begin<true>(Run& r, const PacketHeader& h);
template <>
void packet_open<true>(Run& r, const PacketHeader& h);
template <>
void packet_chunk<true>(Run& r, long long len, bool more);
template <>
void packet_close<true>(Run& r);
// The packets of a compressed data packet follow its record: it is closed
// here, and its own close then writes nothing.
void packet_close_early(Run& r);
// A further armored block begins (the modern listing): JSON has a record
// with its number and label; the text listing goes on with its packets.
void armor_block_open(Run& r);

struct SubpacketHeader {
  string area;              // "hashed", "unhashed", or nullptr for a user attribute
  std::string_view prefix;  // "Hashed Sub", "Sub"; its length known when compiling
  unsigned long long offset;
  int len;  // the subpacket length less its type octet
  int type;
  bool critical;
};
// The walkers' calls around a subpacket area and each subpacket in it.
void subpackets_open(Run& r, string key);
void subpackets_close(Run& r);
// Opens the subpacket: the text sink writes its line, the name from `table`.
void subpacket_open(Run& r, const SubpacketHeader& h, const NameTable& table);
void subpacket_close(Run& r);
// A nested packet (an embedded signature) of `tag`, whose body is `len`.
void nested_packet_open(Run& r, int tag, int len);
void nested_packet_close(Run& r);

// ---- json: the JSON Lines sink ----

// The operand that the start record names as its `file` (null: standard
// input); kept by its address until the next call.
void json_file(Run& r, const char* file);
// The start record, written once the input's kind is known.
void json_start(Run& r);
// Records `msg` as a warning of the record being written.
void json_warning(Run& r, const char* msg);
// Closes what is open after a fatal diagnostic `msg` (null after a normal
// end) and writes the end record with `status`.
void json_finish(Run& r, int status, const char* msg);

// ---- types: field printers ----

void pub_algs(Run& r, unsigned int type);
void sym_algs(Run& r, unsigned int type);
void sym_algs2(Run& r, unsigned int type);
void comp_algs(Run& r, unsigned int type);
void hash_algs(Run& r, unsigned int type);
// The modern listing's AEAD algorithms (RFC 9580, section 9.6), and the
// nonce length of each (0 for an unknown one).
void aead_algs(Run& r, unsigned int type);
int aead_nonce_len(unsigned int type);
int iv_len(unsigned int type);

// Each reads a 4-octet time and writes it as the field row `f` (printer.h).
struct Field;
void time4(Run& r, const Field& f);
void sig_creation_time4(Run& r, const Field& f);
void sig_expiration_time4(Run& r, const Field& f);
void key_creation_time4(Run& r, const Field& f);
void key_expiration_time4(Run& r, const Field& f);
// The same with the row's key and text given at the call, for the callers
// that have no rows yet.
void time4(Run& r, string key, std::string_view str);
void sig_creation_time4(Run& r, string key, std::string_view str);
void sig_expiration_time4(Run& r, string key, std::string_view str);
void key_creation_time4(Run& r, string key, std::string_view str);
void key_expiration_time4(Run& r, string key, std::string_view str);

void ver(Run& r, int old_version, int new_version, int version);
void key_id(Run& r);
void fingerprint(Run& r);
int string_to_key(Run& r);
// A multiprecision integer written as the field row `f` (print_mpi); the
// second with the row's key and text given at the call.
void multi_precision_integer(Run& r, const Field& f);
void multi_precision_integer(Run& r, string key, std::string_view str);
// An elliptic curve's object identifier (RFC 9580, section 9.2): its
// length octet and octets, as the field "curve" with the curve's name and the
// dotted form. False for the reserved lengths 0 and 0xFF, after which the
// key's layout is not known.
bool curve_oid(Run& r);

// ---- fingerprint: computed fingerprints and key IDs (the modern listing) ----

// Fingerprints are computed with Nettle, in a build with VORPEX_DIGESTS; a
// build without it lists no computed fingerprint or key ID.
#ifdef VORPEX_DIGESTS
constexpr bool digests_built = true;
#else
constexpr bool digests_built = false;
#endif

// Called by the modern listing's key decoders around the public part of a
// key packet: before its version octet is read, and once its last public
// field has been read. The second writes the fingerprint and key ID
// computed from the octets in between (in a build with Nettle).
void key_public_begin(Run& r);
void key_public_end(Run& r, int version);

// ---- keys ----

void Public_Key_Packet(Run& r, int len);
void Public_Subkey_Packet(Run& r, int len);
void Secret_Key_Packet(Run& r, int len);
void Secret_Subkey_Packet(Run& r, int len);
// The modern listing's key packets, which compute fingerprints.
void modern_Public_Key_Packet(Run& r, int len);
void modern_Secret_Key_Packet(Run& r, int len);

// ---- signature ----

// How many signatures are being decoded one inside the other right now.
int signature_depth(Run& r);
// The hash algorithm of the signature being decoded, once its octet has been
// read (0 before).
int signature_hash(Run& r);
void One_Pass_Signature_Packet(Run& r, int len);
void Signature_Packet(Run& r, int len);

// ---- subfunc: signature subpacket decoders ----

void signature_creation_time(Run& r, int len);
void signature_expiration_time(Run& r, int len);
void exportable_certification(Run& r, int len);
void trust_signature(Run& r, int len);
void regular_expression(Run& r, int len);
void revocable(Run& r, int len);
void key_expiration_time(Run& r, int len);
void additional_decryption_key(Run& r, int len);
void additional_decryption_key_any_version(Run& r, int len);
void preferred_symmetric_algorithms(Run& r, int len);
void revocation_key(Run& r, int len);
void revocation_key_any_version(Run& r, int len);
void issuer_key_ID(Run& r, int len);
void notation_data(Run& r, int len);
void preferred_hash_algorithms(Run& r, int len);
void preferred_compression_algorithms(Run& r, int len);
void key_server_preferences(Run& r, int len);
void preferred_key_server(Run& r, int len);
void primary_user_id(Run& r, int len);
void policy_URL(Run& r, int len);
void key_flags(Run& r, int len);
void signer_user_id(Run& r, int len);
void reason_for_revocation(Run& r, int len);
void features(Run& r, int len);
void signature_target(Run& r, int len);
void embedded_signature(Run& r, int len);
// The modern listing's subpackets (RFC 9580, section 5.2.3.7; LibrePGP,
// section 5.2.3).
void issuer_fingerprint(Run& r, int len);
void preferred_encryption_modes(Run& r, int len);
void intended_recipient_fingerprint(Run& r, int len);
void attested_certifications(Run& r, int len);
void key_block(Run& r, int len);
void preferred_aead_ciphersuites(Run& r, int len);
void literal_data_meta_hash(Run& r, int len);
void trust_alias(Run& r, int len);

// An embedded signature is decoded only while fewer signatures than this are
// being decoded one inside the other (the top-level one counts); deeper ones
// are skipped, so crafted input cannot exhaust the stack.
constexpr int MAX_SIGNATURE_NESTING = 32;

// ---- uatfunc: user attribute subpacket decoders ----

void image_attribute(Run& r, int len);

// ---- tagfuncs: session-key, data and plain packets ----

void Reserved(Run& r, int len);
void Public_Key_Encrypted_Session_Key_Packet(Run& r, int len);
void Symmetric_Key_Encrypted_Session_Key_Packet(Run& r, int len);
void Symmetrically_Encrypted_Data_Packet(Run& r, int len);
void Marker_Packet(Run& r, int len);
void Literal_Data_Packet(Run& r, int len);
void Trust_Packet(Run& r, int len);
void User_ID_Packet(Run& r, int len);
void User_Attribute_Packet(Run& r, int len);
void Symmetrically_Encrypted_and_MDC_Packet(Run& r, int len);
void Modification_Detection_Code_Packet(Run& r, int len);
void Private_Packet(Run& r, int len);
// The modern listing's packets: LibrePGP's OCB encrypted data (tag 20) and
// RFC 9580's padding (tag 21).
void OCB_Encrypted_Data_Packet(Run& r, int len);
void Padding_Packet(Run& r, int len);

// The run object, and the hot paths of the byte source and the output
// layer, inline.
#include "printer.h"
#include "run.h"
