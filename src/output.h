// The output: the listing's buffer and the in-place line writer, the body
// byte printers, the field calls that the decoders make (printer.h has the
// printers behind them), the framing's calls around each packet and
// subpacket, and the JSON Lines records. Its hot paths are inline in run.h.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

#include "vorpex.h"

struct NameTable;
enum class BodyLength;

// ---- the output layer and the body byte printers ----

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

// ---- field: one call per field, written by the text or the JSON sink ----
//
// Every decoder says what a field is (its key, its wire value, its table)
// through these calls, and the sink of the run decides how it looks: the
// listing's line, or a member of the packet's JSON record. `label` and the
// formats are the listing's exact texts, tabs included; `key` is the field's
// snake_case name in JSON.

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
