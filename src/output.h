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

// The output layer over the run's output stream.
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
// when `len` is positive and none otherwise; none prints a newline. skip
// passes over octets that a decoder does not decode: the JSON listing gives
// their range as "skipped" (run.h: inline, for the text listing's sake).
inline void skip(Run& r, int len);
void dump(Run& r, int len);
void pdump(Run& r, int len);
void kdump(Run& r, int len);
void gdump(Run& r, int len);
// Lowercase hex, two digits per octet and no separator (JSON's octets).
void xdump(Run& r, int len);
// Passes over octets that the framing or a printer has accounted for (a
// further chunk, a field's octets), of lengths of 2^31 octets and more too.
void pass_octets(Run& r, long long len);
// The whole length of the packet body handed to its decoder as `len`: the
// modern listing hands at most INT_MAX octets of a longer body.
long long whole_length(Run& r, int len);

// ---- the framing's calls, written by the run's printer ----
//
// Each field of a decoder is one call of printer.h with its field row; the
// calls here are the framing's, around each packet and subpacket.

// One more tab before the next line of the listing; nothing in JSON.
void indent(Run& r);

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
// A further chunk of a partial body, whose header starts at stream offset `at`.
void packet_chunk(Run& r, unsigned long long at, long long len, bool more);
template <bool Json>
void packet_close(Run& r);
template <>
void packet_begin<true>(Run& r, const PacketHeader& h);
template <>
void packet_open<true>(Run& r, const PacketHeader& h);
template <>
void packet_chunk<true>(Run& r, unsigned long long at, long long len, bool more);
template <>
void packet_close<true>(Run& r);
// The packets of a compressed data packet follow its record: it is closed
// here, and its own close then writes nothing.
void packet_close_early(Run& r);
// A further armored block begins (the modern listing): JSON has a record
// with its number and label; the text listing goes on with its packets.
// The end of an armored block: its armor has been read to its end line.
void armor_block_close(Run& r);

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
// A warning of the armor reader, kept for the record of its block.
void json_armor_warning(Run& r, const char* msg);
// Closes what is open after a fatal diagnostic `msg` (null after a normal
// end) and writes the end record with `status`.
void json_finish(Run& r, int status, const char* msg);
