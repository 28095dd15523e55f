// The printers: the text listing and the JSON listing written through one
// small set of verbs (a number, an enumeration from a name table, a time,
// octets, a text, a multiprecision integer, and nested scopes). The printer
// is chosen once, when the run's options are known; no field call tests
// which listing it writes.
//
// A field is named once, by a field row kept beside its decoder: its JSON
// key and the text around its value in the listing, e.g.
//
//   constexpr Field CREATION_TIME{"creation_time", "\tPublic key creation time - "};
//   print_time(r, CREATION_TIME, t);
//
// Printers never read input: a decoder hands them values, or an octet range
// (Octets) which they take through the byte source's one interface.
//
// The run (run.h) holds the printers.
#pragma once

#include <cstddef>
#include <ctime>
#include <exception>
#include <span>
#include <string_view>

#include "output.h"
#include "source.h"

struct Run;
struct NameTable;
struct SubpacketHeader;
struct CleartextFraming;
using byte = unsigned char;

// How a field's number is written in the listing.
enum class Digits : unsigned char {
  decimal,  // "%d"
  hex2,     // "%02x"
  width2,   // "%2d"
};

// What a field is in the JSON listing: one member of its fields object;
// an element of the array that is the member (a field that may occur more
// than once in one scope: the array holds each occurrence); or a number
// that is its own name (a version: JSON gives no name for it).
enum class FieldKind : unsigned char { single, list, bare };

// A field row: the field's JSON key, the listing's text before its value
// and after it (the newline included: a line whose `after` holds none is
// continued by the next call), how its number is written, and what it is
// in JSON.
struct Field {
  std::string_view key;
  std::string_view before;
  std::string_view after = "\n";
  Digits digits = Digits::decimal;
  FieldKind kind = FieldKind::single;
};

// A run of the next octets of the byte source, handed to a printer, which
// takes them through it piece by piece, or passes over them. Each octet of
// the range is read once, by take or by pass.
class Octets {
 public:
  Octets(Run& r, long long len) : r_(r), length_(len), left_(len < 0 ? 0 : len) {}
  // The range's length as the decoder gave it (a negative one reads
  // nothing, but JSON gives it as it is).
  long long size() const { return length_; }
  // The octets not yet taken.
  long long left() const { return left_; }
  // The next piece, at least one octet and at most `max`, at `*p`; only
  // while octets are left.
  unsigned int take(const byte** p, unsigned int max) {
    if (max > left_) max = static_cast<unsigned int>(left_);
    auto n = static_cast<unsigned int>(Getc_run(r_, p, max));
    left_ -= n;
    return n;
  }
  // The next piece for the body byte printers, at most INT_MAX octets,
  // which they take; 0 when none are left.
  int piece() {
    int n = left_ > INT_MAX ? INT_MAX : static_cast<int>(left_);
    left_ -= n;
    return n;
  }
  // Passes over the octets left.
  void pass() {
    if (left_ <= 0) return;
    pass_octets(r_, left_);
    left_ = 0;
  }

 private:
  Run& r_;
  long long length_;
  long long left_;
};

// How octets are shown in the listing.
enum class OctetForm : unsigned char {
  hex,     // "%02x " each (dump), "-g"'s form under -g
  text,    // as they are (pdump)
  key_id,  // "0x" and "%02X" each (kdump); JSON "value" instead of "hex"
  elided,  // "..." in the listing, their length in JSON
};

// A line's text put together on the stack from its pieces, for the values
// whose text is more than a number or a name (at most ROOM characters).
class LineText {
 public:
  static constexpr size_t ROOM = 160;
  LineText& operator<<(std::string_view s);
  LineText& decimal(long long v);
  LineText& hex2(unsigned int v);  // "%02x"
  std::string_view view() const { return {text_, len_}; }

 private:
  char text_[ROOM];
  size_t len_ = 0;
};

// The verbs, each as the text listing writes it (llvm's ScopedPrinter is the
// model): TextPrinter is this printer, JsonPrinter writes each verb as JSON
// instead. The run holds one of each and points at the one its listing
// writes with.
class Printer {
 public:
  explicit Printer(Run& r) : r_(r) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // A cleartext signed message. Declared first, so that its definition
  // (field.cpp, out of line) places the class's virtual table there: the
  // verbs below are defined inline in field.cpp, where the field calls
  // inline them.
  virtual void cleartext(const CleartextFraming& f);

  // `value`, written in the listing as f.digits says; `name`, when not
  // empty, is its JSON "name".
  virtual void number(const Field& f, long long value, std::string_view name);
  // `value` with its `name`, written in the listing as `text`. `plain`: the
  // name needs no JSON escape (a table's).
  virtual void named(const Field& f, long long value, std::string_view name, std::string_view text, bool plain);
  // `value` as `table` names it.
  virtual void enumeration(const Field& f, const NameTable& table, unsigned int value);
  // The same for a field that the text listing does not show (the S2K usage
  // octet of a version 4 secret key, which its other lines imply).
  virtual void unlisted_enumeration(const Field& /*f*/, const NameTable& /*table*/, unsigned int /*value*/) {}
  // A value that is a text, with its name; written in the listing as `text`.
  virtual void string_value(const Field& f, std::string_view value, std::string_view name, std::string_view text);
  // A line of text alone: the listing writes `line` and a newline, JSON its
  // "text" without the leading tabs.
  virtual void line(const Field& f, std::string_view line);
  virtual void time(const Field& f, time_t t);
  // A time `seconds` after `base`, as the listing writes it; JSON gives the
  // seconds as its value, and the time as "expires" where `base` was read
  // (null for 0 seconds: it never expires).
  virtual void expiration(const Field& f, time_t base, bool base_known, long long seconds);
  // Octets of the byte source. `length`: JSON gives their "length".
  virtual void octets(const Field& f, Octets o, OctetForm form);
  // An octet that is a number: the listing dumps it as octets are dumped
  // (so -g shows it as a character), JSON gives its value.
  virtual void octet_number(const Field& f);
  // Octets in hand (at most 64 are shown).
  virtual void octets_from(const Field& f, std::span<const byte> octets, OctetForm form);
  // A text of the byte source: JSON "text" when UTF-8 (and short enough),
  // "hex" otherwise.
  virtual void text(const Field& f, Octets o);
  // A multiprecision integer of `bits` bits, its octets `o`; shown
  // (`shown`) or passed over.
  virtual void mpi(const Field& f, int bits, Octets o, bool shown);

  // A field whose fields nest in it (JSON "fields"): the listing writes
  // `text` as its line.
  virtual void open(const Field& f, long long value, std::string_view name, std::string_view text);
  virtual void close() {}
  // A line made of parts: the listing writes f.before, each part's text and
  // a newline; JSON one object, a member for each part (its name as
  // "<member>_name", or "name" for "value").
  virtual void parts_open(const Field& f);
  virtual void part(std::string_view member, long long value, std::string_view name, std::string_view text);
  virtual void parts_close();
  // A string of flag octets, one member in JSON with the names of its set
  // bits and its value (octet i shifted by 8 i): in the listing, a line for
  // each bit, `line` with `text`.
  virtual void flags_open(const Field& /*f*/) {}
  virtual void flag(const Field& line, long long bit, std::string_view name, std::string_view text);
  virtual void flags_close(unsigned long long /*value*/) {}
  // A subpacket area and each subpacket in it; a packet inside a subpacket.
  virtual void subpackets_open(const char* /*key*/) {}
  virtual void subpackets_close() {}
  virtual void subpacket_open(const SubpacketHeader& h, const NameTable& table);
  virtual void subpacket_close() {}
  virtual void nested_packet_open(int /*tag*/, int /*len*/) {}
  virtual void nested_packet_close() {}

  // Octets that a decoder passes over undecoded, `f` naming them.
  virtual void skipped(const Field& f, int len);
  // The listing's indentation of the next line (JSON has none).
  virtual void indent();
  // Where a decoder stopped at a fence: mark before it starts, recover
  // after it stopped.
  virtual size_t mark() { return 0; }
  virtual void recover(size_t mark);

  // The framing: a compressed packet's record closed before its contents,
  // and an armored block's end.
  virtual void packet_close_early() {}
  virtual void armor_block_close() {}

 protected:
  ~Printer() = default;
  Run& r_;
};

// Final, so that the field calls' calls of its verbs are direct and inline.
class TextPrinter final : public Printer {
 public:
  using Printer::Printer;
};

class JsonPrinter final : public Printer {
 public:
  using Printer::Printer;
  // Declared first, so that its definition (field.cpp, out of line) places
  // the class's virtual table there.
  void cleartext(const CleartextFraming& f) override;
  void number(const Field& f, long long value, std::string_view name) override;
  void named(const Field& f, long long value, std::string_view name, std::string_view text, bool plain) override;
  void enumeration(const Field& f, const NameTable& table, unsigned int value) override;
  void unlisted_enumeration(const Field& f, const NameTable& table, unsigned int value) override {
    enumeration(f, table, value);
  }
  void string_value(const Field& f, std::string_view value, std::string_view name, std::string_view text) override;
  void line(const Field& f, std::string_view line) override;
  void time(const Field& f, time_t t) override;
  void expiration(const Field& f, time_t base, bool base_known, long long seconds) override;
  void octets(const Field& f, Octets o, OctetForm form) override;
  void octets_from(const Field& f, std::span<const byte> octets, OctetForm form) override;
  void octet_number(const Field& f) override;
  void text(const Field& f, Octets o) override;
  void mpi(const Field& f, int bits, Octets o, bool shown) override;
  void open(const Field& f, long long value, std::string_view name, std::string_view text) override;
  void close() override;
  void parts_open(const Field& f) override;
  void part(std::string_view member, long long value, std::string_view name, std::string_view text) override;
  void parts_close() override;
  void flags_open(const Field& f) override;
  void flag(const Field& line, long long bit, std::string_view name, std::string_view text) override;
  void flags_close(unsigned long long value) override;
  void subpackets_open(const char* key) override;
  void subpackets_close() override;
  void subpacket_open(const SubpacketHeader& h, const NameTable& table) override;
  void subpacket_close() override;
  void nested_packet_open(int tag, int len) override;
  void nested_packet_close() override;
  void skipped(const Field& f, int len) override;
  void indent() override {}
  size_t mark() override;
  void recover(size_t mark) override;
  void packet_close_early() override;
  void armor_block_close() override;
};

// The hex listing (--hex) is the text listing with the octets of each
// line under it: the text printer writes its lines, and at each newline
// (out_line_hooks, run.h) hex_line_end writes the rows of the line's range,
// as the JSON listing gives it: the octets from where the last range ended
// to where the stream stands. The field calls are those of the text
// listing, unchanged.
void hex_line_end(Run& r);

// The hex listing's framing, for the octets that no line shows: the
// input's stream starts (its capture with it, and for armored input the
// line that says what its offsets count), and each further armored block or
// the armor after a cleartext; a packet's header has been read (its line
// has its rows); the decoder is done with a body (the rest of it, or a
// compressed body, is shown); a chunk's octets were passed over; a
// subpacket area's length was read; a subpacket's decoder is done (what it
// skipped or left is shown); the packets of compressed data start; a fatal
// diagnostic stops the listing. Octets skipped in the middle of a body are
// shown under the next line.
struct PacketHeader;
void hex_input_start(Run& r);
void hex_block_start(Run& r);
void hex_packet_open(Run& r, const PacketHeader& h);
void hex_body_done(Run& r);
void hex_chunk_done(Run& r);
void hex_area_length(Run& r, const char* key);
void hex_inner_start(Run& r);
void hex_left(Run& r);
// The capture's part in a refill and a seek of the stream being read
// (buffer.cpp, when the capture is on): a seek keeps the last HEX_TAIL
// octets to be read, none when `*n` is too short for that (it is set to 0).
namespace source_state {
struct HexCapture;
}
void hex_before_refill(Run& r);
void hex_after_refill(Run& r);
source_state::HexCapture* hex_before_seek(Run& r, unsigned int* n);
void hex_after_seek(Run& r, source_state::HexCapture& c, unsigned long long step);
// What field.cpp keeps of the record: the range of the field being
// written (the octets from where the last range ended to where the stream
// stands), and the packet's tag.
struct OctetRange;
OctetRange field_range_here(Run& r);
int record_tag(Run& r);
void hex_stopped(Run& r);

// ---- the field rows' calls, one for each field ----

// The run's printer (run.h).
inline Printer& printer(Run& r);

// Each writes one field through the run's printer.
void print_number(Run& r, const Field& f, long long value, std::string_view name = {});
void print_named(Run& r, const Field& f, long long value, std::string_view name, std::string_view text);
void print_enum(Run& r, const Field& f, const NameTable& table, unsigned int value);
void print_unlisted_enum(Run& r, const Field& f, const NameTable& table, unsigned int value);
void print_time(Run& r, const Field& f, time_t t);
void print_expiration(Run& r, const Field& f, time_t base, bool base_known, long long seconds);
void print_octets(Run& r, const Field& f, long long len, OctetForm form);
void print_octets_from(Run& r, const Field& f, std::span<const byte> octets, OctetForm form);
void print_octet_number(Run& r, const Field& f);
void print_text(Run& r, const Field& f, int len);
// A value that is a text (an object identifier's dotted form), with its name.
void print_string(Run& r, const Field& f, std::string_view value, std::string_view name, std::string_view text);
// A constant line: f.before is the whole line, without its newline.
void print_line(Run& r, const Field& f);
// `len` raw octets sized as an integer is (RFC 9580's native keys and
// signatures): "\t", f.before, "(", `len`, " bytes) - ", the octets under
// -i or "...".
void print_sized(Run& r, const Field& f, int len);
// An 8-octet key ID of the byte source.
void print_key_id(Run& r, const Field& f);
// `len` octets that the listing passes over, which `f` names in JSON (the
// encrypted data); skip names them "skipped".
void skip_named(Run& r, const Field& f, int len);
constexpr Field SKIPPED{"skipped", {}};
// The body after a version that is not decoded here.
constexpr Field UNDECODED_BODY{"undecoded_body", {}};
// A multiprecision integer of the byte source (RFC 4880, section 3.2), its
// bit count read here: "\t", f.before, "(", the bits, " bits) - ", its
// octets under -i or "...". The modern listing warns of one whose bit count
// does not match its integer (RFC 9580, section 3.2).
void print_mpi(Run& r, const Field& f);
// As print_mpi for an integer whose octets are encrypted (a version 3
// secret key), which says nothing of its bit count.
void print_encrypted_mpi(Run& r, const Field& f);
// The text of `value` in `table` as the listing writes it, put in `text`;
// returns its name alone (empty where the table names none).
class LineText;
std::string_view table_text(Run& r, LineText& text, const NameTable& table, unsigned int value);

// The body byte printers (vorpex.h) given a range: its octets in pieces
// of at most INT_MAX, the one piece of a range of none reading nothing.
inline void dump(Run& r, Octets o) {
  do dump(r, o.piece());
  while (o.left() > 0);
}
inline void pdump(Run& r, Octets o) {
  do pdump(r, o.piece());
  while (o.left() > 0);
}
inline void kdump(Run& r, Octets o) { kdump(r, o.piece()); }  // a key ID's eight octets
inline void xdump(Run& r, Octets o) {
  do xdump(r, o.piece());
  while (o.left() > 0);
}

// Scopes, closed when they go out of scope. A scope left by a diagnostic
// that ends the run, or by a fence, is not closed here: the record's end
// (or the walker's recover) closes what is open.
class ScopeGuard {
 protected:
  explicit ScopeGuard(Run& r) : r_(r), exceptions_(std::uncaught_exceptions()) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() = default;
  bool leaving_normally() const { return std::uncaught_exceptions() == exceptions_; }
  Run& r_;

 private:
  int exceptions_;
};

// The value of a field that has none of its own, only the fields nested
// in it (a pair of algorithms in a list).
constexpr long long NO_VALUE = LLONG_MIN;

// A field whose fields nest in it: its line is `text`, or f.before, the
// name of `value` in `table` and f.after.
class Scope : ScopeGuard {
 public:
  // A field of nested fields alone, with no line of its own in the listing.
  // Its text is empty, not null: the listing copies it.
  Scope(Run& r, const Field& f) : ScopeGuard(r) { printer(r).open(f, NO_VALUE, {}, ""); }
  Scope(Run& r, const Field& f, long long value, std::string_view name, std::string_view text) : ScopeGuard(r) {
    printer(r).open(f, value, name, text);
  }
  Scope(Run& r, const Field& f, const NameTable& table, unsigned int value) : ScopeGuard(r) {
    LineText text;
    text << f.before;
    std::string_view name = table_text(r, text, table, value);
    text << f.after;
    printer(r).open(Field{f.key, {}, {}}, value, name, text.view());
  }
  ~Scope() {
    if (leaving_normally()) printer(r_).close();
  }
};

// A line made of parts (Printer::parts_open).
class Parts : ScopeGuard {
 public:
  Parts(Run& r, const Field& f) : ScopeGuard(r) { printer(r).parts_open(f); }
  ~Parts() {
    if (leaving_normally()) printer(r_).parts_close();
  }
  void part(std::string_view member, long long value, std::string_view name, std::string_view text) {
    printer(r_).part(member, value, name, text);
  }
  // A part whose text is `before`, `value` in decimal and `after`.
  void part_decimal(std::string_view member, long long value, std::string_view before, std::string_view after) {
    LineText text;
    (text << before).decimal(value) << after;
    printer(r_).part(member, value, {}, text.view());
  }
  // A part that is the name of `value` in `table`.
  void part_enum(std::string_view member, const NameTable& table, unsigned int value) {
    LineText text;
    std::string_view name = table_text(r_, text, table, value);
    printer(r_).part(member, value, name, text.view());
  }
};

// A string of flag octets (Printer::flags_open): its value is given when it
// closes.
class FlagsScope : ScopeGuard {
 public:
  FlagsScope(Run& r, const Field& f) : ScopeGuard(r) { printer(r).flags_open(f); }
  ~FlagsScope() {
    if (leaving_normally()) printer(r_).flags_close(value_);
  }
  void octet(int i, int octet) {
    if (i < 8) value_ |= static_cast<unsigned long long>(octet) << (8 * i);
  }
  void flag(const Field& line, long long bit, std::string_view name, std::string_view text) {
    printer(r_).flag(line, bit, name, text);
  }

 private:
  unsigned long long value_ = 0;
};

// A subpacket area: its subpackets nest in it.
class SubpacketsScope : ScopeGuard {
 public:
  SubpacketsScope(Run& r, const char* key) : ScopeGuard(r) { printer(r).subpackets_open(key); }
  ~SubpacketsScope() {
    if (leaving_normally()) printer(r_).subpackets_close();
  }
};

// A packet inside a subpacket (an embedded signature).
class NestedPacketScope : ScopeGuard {
 public:
  NestedPacketScope(Run& r, int tag, int len) : ScopeGuard(r) { printer(r).nested_packet_open(tag, len); }
  ~NestedPacketScope() {
    if (leaving_normally()) printer(r_).nested_packet_close();
  }
};
