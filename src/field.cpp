// The field layer: each call writes one field of a packet through the
// run's printer, as the listing's line (TextPrinter) or as a member of the
// packet's JSON record (JsonPrinter). The text printer writes exactly what
// the listing has always written, in the same order relative to the octets
// read, so that a listing cut off by the end of the input ends where it
// always did.
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "calendar.h"
#include "decoders.h"
#include "json.h"
#include "output.h"
#include "printer.h"
#include "registry.h"
#include "run.h"
#include "source.h"

using namespace field_state;

namespace {

// Where the record of the packet being listed stands: its fields array is
// open, or its further chunks are being listed, or it has been closed early
// (a compressed packet, whose contents follow). One for each stream, since
// the packets inside compressed data are listed while the packet that holds
// them is open.
Record& record(Run& r) { return r.input.field.records[static_cast<size_t>(stream_depth(r))]; }

// A count of the framing, which may pass 2^31 in a long text.
char* put_count(char* d, long long v) { return std::to_chars(d, d + 24, v).ptr; }

// `v` as f.digits says.
char* put_digits(char* d, long long v, Digits digits) {
  switch (digits) {
    case Digits::decimal: break;
    case Digits::hex2: {
      auto u = static_cast<unsigned int>(v);
      if (u < 16) *d++ = '0';
      return std::to_chars(d, d + 8, u, 16).ptr;
    }
    case Digits::width2:
      if (v >= 0 && v < 10) *d++ = ' ';
      break;
  }
  if (v >= INT_MIN && v <= INT_MAX) return put_decimal(d, static_cast<int>(v));
  return put_count(d, v);
}

// A field row's text after its value, written in place: mostly the newline
// alone, which is taken without put_view's choice of copies.
char* put_after(char* d, std::string_view after) {
  if (after.size() == 1) {
    *d = after[0];
    return d + 1;
  }
  return put_view(d, after);
}

bool ends_line(std::string_view after) { return !after.empty() && after.back() == '\n'; }

// Ends a line written in place whose text after the value is `after`; a
// terminal is written to once the line holds a newline, its last character
// where it has one.
void end_line(Run& r, char* d, std::string_view after) { line_end(r, d, ends_line(after)); }

// A field row's text before its value, where what follows is not written
// in place: in place all the same, so that its copy is put_view's.
[[gnu::always_inline]] inline void print_before(Run& r, std::string_view before) {
  if (before.size() <= 64)
    line_end(r, put_view(line_begin(r), before), false);
  else
    print_view(r, before);
}

// The text after the value, written after octets.
[[gnu::always_inline]] inline void print_after(Run& r, std::string_view after) {
  if (after.size() == 1)
    print_char(r, after[0]);
  else if (!after.empty())  // an empty row text may have no characters at all
    print_view(r, after);
}

// A line longer than the room of line_begin, in its pieces.
[[gnu::noinline]] void print_long_line(Run& r, std::string_view before, std::string_view text, std::string_view after) {
  print_before(r, before);
  print_view(r, text);
  print_after(r, after);
}

}  // namespace

LineText& LineText::operator<<(std::string_view s) {
  size_t n = s.size() < ROOM - len_ ? s.size() : ROOM - len_;
  std::memcpy(text_ + len_, s.data(), n);
  len_ += n;
  return *this;
}

LineText& LineText::decimal(long long v) {
  char digits[24];
  return *this << std::string_view(digits, static_cast<size_t>(put_count(digits, v) - digits));
}

LineText& LineText::hex2(unsigned int v) {
  char digits[16];
  return *this << std::string_view(digits, static_cast<size_t>(put_digits(digits, v, Digits::hex2) - digits));
}

char* put_unknown(char* d, const NameTable& table, int value) {
  d = put_decimal(put_view(d, table.unknown), value);
  *d++ = ')';
  return d;
}

char* put_name(Run& r, char* d, const NameTable& table, unsigned int value) {
  if (const NameRow* row = lookup(r, table, value)) return put_view(d, row->text);
  return put_unknown(d, table, static_cast<int>(value));
}

void print_name(Run& r, const NameTable& table, unsigned int value) {
  char* d = line_begin(r);
  line_end(r, put_name(r, d, table, value), false);
}

// ---- the text printer ----

[[gnu::always_inline]] inline void Printer::number(const Field& f, long long value, std::string_view) {
  char* d = put_after(put_digits(put_view(line_begin(r_), f.before), value, f.digits), f.after);
  end_line(r_, d, f.after);
}

[[gnu::always_inline]] inline void Printer::named(const Field& f, long long, std::string_view, std::string_view text,
                                                  bool) {
  if (f.before.size() + text.size() + f.after.size() >= LINE_ROOM) {
    print_long_line(r_, f.before, text, f.after);
    return;
  }
  // A text made from a format holds its newline itself.
  end_line(r_, put_after(put_view(put_view(line_begin(r_), f.before), text), f.after),
           f.after.empty() ? text : f.after);
}

[[gnu::always_inline]] inline void Printer::enumeration(const Field& f, const NameTable& table, unsigned int value) {
  end_line(r_, put_after(put_name(r_, put_view(line_begin(r_), f.before), table, value), f.after), f.after);
}

[[gnu::always_inline]] inline void Printer::string_value(const Field& f, std::string_view, std::string_view,
                                                         std::string_view text) {
  print_before(r_, f.before);
  print_view(r_, text);
  print_after(r_, f.after);
}

[[gnu::always_inline]] inline void Printer::line(const Field&, std::string_view line) {
  print_view(r_, line);
  print_char(r_, '\n');
}

// "\t", the label, " - " and the calendar's text of the time.
[[gnu::always_inline]] inline void Printer::time(const Field& f, time_t t) {
  char* d = line_begin(r_);
  *d++ = '\t';
  d = put_view(put_view(d, f.before), " - ");
  if (char* end = calendar_put_text(r_, t, d)) {
    line_end(r_, end, true);
    return;
  }
  line_end(r_, d, false);
  calendar_print_text(r_, t);
}

void Printer::octet_number(const Field& f) { octets(f, Octets(r_, 1), OctetForm::hex); }

void Printer::expiration(const Field& f, time_t base, bool, long long seconds) {
  time(f, base + static_cast<time_t>(seconds));
}

[[gnu::always_inline]] inline void Printer::octets(const Field& f, Octets o, OctetForm form) {
  Run& r = r_;  // in a register: the octets written may alias r_
  switch (form) {
    case OctetForm::elided:
      line_end(r, put_view(put_view(line_begin(r), f.before), "..."), false);
      o.pass();
      break;
    case OctetForm::hex:
      print_before(r, f.before);
      dump(r, o);
      break;
    case OctetForm::text:
      print_before(r, f.before);
      pdump(r, o);
      break;
    case OctetForm::key_id:
      print_before(r, f.before);
      kdump(r, o);
      break;
  }
  print_after(r, f.after);
}

[[gnu::always_inline]] inline void Printer::octets_from(const Field& f, std::span<const byte> octets, OctetForm form) {
  constexpr char lower[] = "0123456789abcdef";
  constexpr char upper[] = "0123456789ABCDEF";
  constexpr size_t MAX_OCTETS = 64;
  size_t n = octets.size() < MAX_OCTETS ? octets.size() : MAX_OCTETS;
  bool key_id = form == OctetForm::key_id;
  // "%02x " each as dump writes them, "0x" and "%02X" each as kdump does.
  std::array<char, 2 + 3 * MAX_OCTETS> text;
  const char* digits = key_id ? upper : lower;
  size_t width = key_id ? 2 : 3;
  size_t at = 0;
  if (key_id) {
    text[at++] = '0';
    text[at++] = 'x';
  }
  for (size_t i = 0; i < n; ++i, at += width) {
    text[at] = digits[octets[i] >> 4];
    text[at + 1] = digits[octets[i] & 15];
    if (width == 3) text[at + 2] = ' ';
  }
  print_before(r_, f.before);
  print_view(r_, std::string_view(text.data(), at));
  print_after(r_, f.after);
}

[[gnu::always_inline]] inline void Printer::text(const Field& f, Octets o) {
  Run& r = r_;  // in a register: the octets written may alias r_
  print_before(r, f.before);
  pdump(r, o);
  print_after(r, f.after);
}

[[gnu::always_inline]] inline void Printer::mpi(const Field& f, int bits, Octets o, bool shown) {
  // "\t<name>(<bits> bits) - ", and "..." in place of the octets unless
  // they are shown.
  char* d = line_begin(r_);
  *d++ = '\t';
  d = put_view(d, f.before);
  *d++ = '(';
  d = put_view(put_decimal(d, bits), " bits) - ");
  if (shown) {
    line_end(r_, d, false);
    dump(r_, o);
  } else {
    line_end(r_, put_view(d, "..."), false);
    o.pass();
  }
  print_after(r_, f.after);
}

[[gnu::always_inline]] inline void Printer::open(const Field& f, long long, std::string_view, std::string_view text) {
  print_before(r_, f.before);
  // A field of nested fields alone has no text, not even a pointer to one,
  // which memcpy must not be given.
  if (!text.empty()) print_view(r_, text);
  print_after(r_, f.after);
}

[[gnu::always_inline]] inline void Printer::parts_open(const Field& f) { print_before(r_, f.before); }

[[gnu::always_inline]] inline void Printer::part(std::string_view, long long, std::string_view, std::string_view text) {
  print_view(r_, text);
}

[[gnu::always_inline]] inline void Printer::parts_close() { print_char(r_, '\n'); }

void Printer::flag(const Field& line, long long bit, std::string_view name, std::string_view text) {
  named(line, bit, name, text, false);
}

[[gnu::always_inline]] inline void Printer::subpacket_open(const SubpacketHeader& h, const NameTable& table) {
  const NameRow* row = lookup(r_, table, static_cast<unsigned int>(h.type));
  char* d = line_begin(r_);
  *d++ = '\t';
  d = put_view(d, h.prefix);
  d = put_view(d, ": ");
  // A type without a name, in the view or beyond it, is written as unknown,
  // with the critical mark inside its parentheses.
  if (row && !row->name.empty()) {
    d = put_view(d, row->text);
    if (h.critical) d = put_view(d, "(critical)");
  } else {
    d = put_decimal(put_view(d, table.unknown), h.type);
    d = put_view(d, h.critical ? std::string_view(", critical)") : std::string_view(")"));
  }
  line_end(r_, put_length(d, h.len), true);
}

[[gnu::always_inline]] inline void Printer::indent() { print_char(r_, '\t'); }

[[gnu::always_inline]] inline void Printer::skipped(const Field&, int len) { Getc_skip(r_, len); }

[[gnu::always_inline]] inline void Printer::recover(size_t) { out_end_line(r_); }

void Printer::cleartext(const CleartextFraming& f) {
  put(r_, "Cleartext Signed Message");
  for (const CleartextHeader& h : f.headers) {
    char* d = line_begin(r_);
    *d++ = '\t';
    d = put_view(put_view(put_view(d, h.name), " - "), h.value);
    if (h.cut) d = put_view(d, "...");
    *d++ = '\n';
    line_end(r_, d, true);
  }
  char* d = line_begin(r_);
  if (f.headers_dropped > 0) d = put_view(put_count(put_view(d, "\t("), f.headers_dropped), " more headers)\n");
  d = put_view(put_count(put_view(d, "\tSigned text - "), f.lines), " lines, ");
  d = put_view(put_count(d, f.octets), " bytes\n\tHashed text - ");
  d = put_view(put_count(d, f.hashed_octets), " bytes\n\tDash-escaped lines - ");
  d = put_count(d, f.dash_escaped);
  if (f.dash_escaped > 0) d = put_count(put_view(d, ", the first line "), f.first_dash_escaped);
  *d++ = '\n';
  line_end(r_, d, true);
}

// ---- the JSON printer ----

namespace {

// The octets from where the last range ended to `end`: the next field's.
OctetRange take_range(Run& r, unsigned long long end) {
  Record& rec = record(r);
  unsigned long long from = rec.cursor;
  if (end > from) rec.cursor = end;
  return {from, rec.cursor - from};
}

OctetRange range_here(Run& r) { return take_range(r, stream_offset(r)); }

// The stream offset `len` octets on, or at the innermost fence if that is
// nearer: a decoder stops there. body_left clamps to INT_MAX, which then
// says only that the fence is at least that far (a body of 2 GiB or more).
unsigned long long offset_after(Run& r, long long len) {
  int fence = body_left(r);
  if (fence >= 0 && fence < INT_MAX && fence < len) len = fence;
  return stream_offset(r) + static_cast<unsigned long long>(len < 0 ? 0 : len);
}

// A field's range that ends with the octets of `o`, not yet taken.
OctetRange range_with(Run& r, const Octets& o) { return take_range(r, offset_after(r, o.left())); }

// The octets that a decoder read or skipped after the last field of a
// scope, as its member "trailing", before the scope closes.
void close_trailing(Run& r) {
  OctetRange rest = range_here(r);
  if (rest.length > 0 && json_in_object(r)) json_member_range(r, "trailing", rest);
}

// The end of a field in which fields nest: their object, then the field's.
void close_nesting_field(Run& r) {
  json_close_fields(r);
  json_close(r);
}

}  // namespace

// The field verbs are inline, as the text printer's are: the field calls
// below inline them.

[[gnu::always_inline]] inline void JsonPrinter::number(const Field& f, long long value, std::string_view name) {
  Run& r = r_;
  json_field_value(r, f, range_here(r), value, f.kind == FieldKind::bare ? std::string_view() : name);
}

[[gnu::always_inline]] inline void JsonPrinter::named(const Field& f, long long value, std::string_view name,
                                                      std::string_view, bool plain) {
  Run& r = r_;
  json_field_value(r, f, range_here(r), value, name, plain);
}

[[gnu::always_inline]] inline void JsonPrinter::enumeration(const Field& f, const NameTable& table,
                                                            unsigned int value) {
  Run& r = r_;
  const NameRow* row = lookup(r, table, value);
  json_field_value(r, f, range_here(r), value, row ? row->name : std::string_view(), true);
}

[[gnu::always_inline]] inline void JsonPrinter::string_value(const Field& f, std::string_view value,
                                                             std::string_view name, std::string_view) {
  Run& r = r_;
  json_field_open(r, f, range_here(r));
  json_member_string(r, "value", value);
  if (!name.empty()) json_member_string(r, "name", name);
  json_close(r);
}

// A line of the text listing is no datum: JSON writes it only where it
// stands for octets of its own (the zero count of an anonymous recipient).
[[gnu::always_inline]] inline void JsonPrinter::line(const Field& f, std::string_view) {
  Run& r = r_;
  OctetRange range = range_here(r);
  if (range.length > 0) json_field_range(r, f, range);
}

[[gnu::always_inline]] inline void JsonPrinter::time(const Field& f, time_t t) {
  Run& r = r_;
  json_field_time(r, f, range_here(r), t);
}

void JsonPrinter::octet_number(const Field& f) { number(f, Getc(r_), {}); }

void JsonPrinter::expiration(const Field& f, time_t base, bool base_known, long long seconds) {
  Run& r = r_;
  json_field_value_name(r, f, range_here(r), seconds, {});
  // 0 never expires, whatever it counts from.
  if (base_known || seconds == 0) {
    json_key(r, "expires");
    if (seconds == 0) {
      json_null(r);
    } else {
      json_open_object(r);
      json_time_members(r, base + static_cast<time_t>(seconds));
      json_close(r);
    }
  }
  json_close(r);
}

[[gnu::always_inline]] inline void JsonPrinter::octets(const Field& f, Octets o, OctetForm form) {
  Run& r = r_;
  if (form == OctetForm::elided) {
    json_field_range(r, f, range_with(r, o));
    o.pass();
    return;
  }
  json_field_open(r, f, range_with(r, o));
  json_key(r, form == OctetForm::key_id ? "value" : "hex");
  json_hex(r, o);
  json_close(r);
}

// Octets in hand are computed (a fingerprint), not the stream's: they have
// no range, and are the last fields of their packet.
void JsonPrinter::octets_from(const Field& f, std::span<const byte> octets, OctetForm form) {
  field_state::State& state = r_.input.field;
  if (state.computed_count == state.computed.size()) return;
  ComputedField& c = state.computed[state.computed_count++];
  c.field = &f;
  c.len = octets.size() < c.octets.size() ? octets.size() : c.octets.size();
  std::memcpy(c.octets.data(), octets.data(), c.len);
  c.form = form;
}

namespace {

void write_computed(Run& r) {
  constexpr char lower[] = "0123456789abcdef";
  for (size_t k = 0; k < r.input.field.computed_count; ++k) {
    const ComputedField& c = r.input.field.computed[k];
    std::array<char, 2 * 64> text;
    for (size_t i = 0; i < c.len; ++i) {
      text[2 * i] = lower[c.octets[i] >> 4];
      text[2 * i + 1] = lower[c.octets[i] & 15];
    }
    json_field_open(r, *c.field, {NO_RANGE, 0});
    json_member_string(r, c.form == OctetForm::key_id ? "value" : "hex", std::string_view(text.data(), 2 * c.len));
    json_close(r);
  }
  r.input.field.computed_count = 0;
}

}  // namespace

[[gnu::always_inline]] inline void JsonPrinter::text(const Field& f, Octets o) {
  Run& r = r_;
  json_field_text(r, f, range_with(r, o), o);
}

[[gnu::always_inline]] inline void JsonPrinter::mpi(const Field& f, int bits, Octets o, bool shown) {
  Run& r = r_;
  json_field_open(r, f, range_with(r, o));
  json_member_int(r, "bits", bits);
  if (shown) {
    json_key(r, "hex");
    json_hex(r, o);
  } else {
    o.pass();
  }
  json_close(r);
}

void JsonPrinter::open(const Field& f, long long value, std::string_view name, std::string_view) {
  Run& r = r_;
  if (value == NO_VALUE)
    json_field_open(r, f, range_here(r));
  else
    json_field_value_name(r, f, range_here(r), value, name);
  json_open_fields(r);
}

void JsonPrinter::close() { close_nesting_field(r_); }

// A line of parts may read its octets as it goes (a notation's flags): its
// length is written when it closes.
void JsonPrinter::parts_open(const Field& f) {
  Run& r = r_;
  json_field_open(r, f, {record(r).cursor, LENGTH_AT_CLOSE});
}

void JsonPrinter::part(std::string_view member, long long value, std::string_view name, std::string_view) {
  Run& r = r_;
  json_member_int(r, member, value);
  if (name.data() == nullptr) return;
  if (member == "value") {
    json_key(r, "name");
  } else {
    // "flag2" names its name "flag2_name"; members are short constants.
    constexpr std::string_view SUFFIX = "_name";
    char key[64];
    size_t n = member.size() < sizeof key - SUFFIX.size() ? member.size() : sizeof key - SUFFIX.size();
    member.copy(key, n);
    SUFFIX.copy(key + n, SUFFIX.size());
    json_key(r, std::string_view(key, n + SUFFIX.size()));
  }
  json_string(r, name);
}

void JsonPrinter::parts_close() {
  Run& r = r_;
  json_member_int(r, "length", static_cast<long long>(range_here(r).length));
  json_close(r);
}
namespace {

// The head of a container (a subpacket area, a subpacket, an embedded
// packet): its range starts at `offset`, and the octets read since the last
// range up to where the stream stands are its header.
void container_head(Run& r, unsigned long long offset) {
  json_member_int(r, "offset", static_cast<long long>(offset));
  json_set_start(r, offset);
  OctetRange header = take_range(r, stream_offset(r));
  if (header.length > 0) json_member_range(r, "header", {offset, header.length + header.offset - offset});
}

}  // namespace

void JsonPrinter::subpackets_open(const char* key) {
  Run& r = r_;
  unsigned long long offset = record(r).cursor;
  json_field_open(r, Field{key, {}}, {NO_RANGE, 0});
  container_head(r, offset);
  json_key(r, "subpackets");
  json_open_array(r);
}

void JsonPrinter::subpackets_close() {
  Run& r = r_;
  OctetRange rest = range_here(r);
  if (rest.length == 0) {
    json_container_close(r, stream_offset(r), false);
    return;
  }
  // What the area holds after its last subpacket, after the subpackets.
  json_close(r);
  json_member_range(r, "trailing", rest);
  json_member_int(r, "length", static_cast<long long>(stream_offset(r) - json_start_of(r)));
  json_close(r);
}

void JsonPrinter::subpacket_open(const SubpacketHeader& h, const NameTable& table) {
  Run& r = r_;
  const NameRow* row = lookup(r, table, static_cast<unsigned int>(h.type));
  OctetRange header = take_range(r, stream_offset(r));
  header.length += header.offset - h.offset;
  header.offset = h.offset;
  json_subpacket_open(r, h.area, header, h.len, h.type, row ? row->name : std::string_view(), h.critical);
}

void JsonPrinter::subpacket_close() {
  Run& r = r_;
  close_trailing(r);
  json_container_close(r, stream_offset(r), true);
}

void JsonPrinter::nested_packet_open(int tag, int len) {
  Run& r = r_;
  unsigned long long offset = record(r).cursor;
  json_field_open(r, Field{"packet", {}}, {NO_RANGE, 0});
  container_head(r, offset);
  json_member_int(r, "tag", tag);
  json_member_string(r, "tag_name", tag_name(r, tag));
  json_member_int(r, "body_length", len);
  json_open_fields(r);
}

void JsonPrinter::nested_packet_close() {
  Run& r = r_;
  close_trailing(r);
  json_container_close(r, stream_offset(r), false);
}

void JsonPrinter::skipped(const Field& f, int len) {
  Run& r = r_;
  Record& rec = record(r);
  if (len > 0 && rec.state == RecordState::fields && json_in_object(r))
    json_member_range(r, f.key, take_range(r, offset_after(r, len)));
  Getc_skip(r, len);
}

void JsonPrinter::flags_open(const Field& f) {
  Run& r = r_;
  json_field_open(r, f, {record(r).cursor, LENGTH_AT_CLOSE});
  json_key(r, "names");
  json_open_array(r);
}

void JsonPrinter::flag(const Field&, long long, std::string_view name, std::string_view) {
  if (!name.empty()) json_element_string(r_, name);
}

void JsonPrinter::flags_close(unsigned long long value) {
  Run& r = r_;
  json_close(r);
  json_member_int(r, "value", static_cast<long long>(value));
  json_member_int(r, "length", static_cast<long long>(range_here(r).length));
  json_close(r);
}

size_t JsonPrinter::mark() { return json_depth(r_); }

void JsonPrinter::recover(size_t mark) { json_recover(r_, mark); }

// The record of a compressed packet closes before its contents are listed:
// the rest of its body is the compressed data, of a length where the body
// has one. A partial body's is not known yet: its first chunk ends at
// body_end, and further chunks follow its contents.
void JsonPrinter::packet_close_early() {
  Run& r = r_;
  Record& rec = record(r);
  unsigned long long here = stream_offset(r);
  if (rec.body_known && r.input.packet.current_body != BodyLength::partial && rec.body_end >= here) {
    json_member_range(r, "compressed_data", take_range(r, rec.body_end));
    json_close_fields(r);
    json_member_int(r, "length", static_cast<long long>(rec.body_end - rec.packet_offset));
  } else {
    json_key(r, "compressed_data");
    json_open_object(r);
    json_member_int(r, "offset", static_cast<long long>(here));
    json_key(r, "length");
    json_null(r);
    json_close(r);
    json_close_fields(r);
    json_key(r, "length");
    json_null(r);
  }
  json_record_close(r);
  rec.state = RecordState::closed;
}

void JsonPrinter::armor_block_close() { json_armor_record(r_); }

namespace {

constexpr bool is_hash_list_blank(char c) { return c == ' ' || c == '\t'; }

// Each algorithm of the Hash headers' comma-separated lists (RFC 9580,
// section 7.1), blanks around it dropped.
template <class Each>
void each_hash(const CleartextFraming& f, Each each) {
  for (const CleartextHeader& h : f.headers) {
    if (h.name != "Hash") continue;
    std::string_view rest = h.value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      while (!item.empty() && is_hash_list_blank(item.front())) item.remove_prefix(1);
      while (!item.empty() && is_hash_list_blank(item.back())) item.remove_suffix(1);
      if (!item.empty()) each(item);
    }
  }
}

}  // namespace

void JsonPrinter::cleartext(const CleartextFraming& f) {
  Run& r = r_;
  json_record_open(r, "cleartext");
  json_member_int(r, "block", f.block);
  json_key(r, "headers");
  json_open_array(r);
  for (const CleartextHeader& h : f.headers) {
    json_open_object(r);
    json_member_string(r, "name", h.name);
    json_member_string(r, "value", h.value);
    if (h.cut) {
      json_key(r, "cut");
      json_bool(r, true);
    }
    json_close(r);
  }
  json_close(r);
  if (f.headers_dropped > 0) json_member_int(r, "headers_dropped", f.headers_dropped);
  json_key(r, "hashes");
  json_open_array(r);
  each_hash(f, [&r](std::string_view name) { json_element_string(r, name); });
  json_close(r);
  json_member_int(r, "lines", f.lines);
  json_member_int(r, "octets", f.octets);
  json_member_int(r, "hashed_octets", f.hashed_octets);
  json_member_int(r, "dash_escaped_lines", f.dash_escaped);
  json_key(r, "first_dash_escaped_line");
  if (f.first_dash_escaped > 0)
    json_int(r, f.first_dash_escaped);
  else
    json_null(r);
  json_key(r, "signature");
  json_bool(r, f.signature);
  json_record_close(r);
}

// ---- the hex listing's records (the rest is in hex.cpp) ----

void hex_block_start(Run& r) {
  hex_restart(r);
  record(r).cursor = stream_offset(r);
}

// The header's line has had its rows.
void hex_packet_open(Run& r, const PacketHeader& h) {
  unsigned long long body = stream_offset(r);
  record(r) = {RecordState::fields, h.len, body, h.offset, body + h.length, h.form != BodyLength::to_end, h.tag};
}

OctetRange field_range_here(Run& r) { return range_here(r); }

int record_tag(Run& r) { return record(r).tag; }

// ---- the field calls ----

namespace {

// Calls `verb` with the run's printer, directly, so that the field verbs of
// both printers inline here as the listing's hot lines did before there
// were printers: a call through the interface costs a tenth of a field
// line, and a direct call of the JSON verbs cost JSON 4% of its time on a
// keyring (the callee reads back a range just stored for the call).
template <class Verb>
decltype(auto) with_printer(Run& r, Verb&& verb) {
  if (r.listing_printer == &r.text_printer) return verb(r.text_printer);
  return verb(r.json_printer);
}

}  // namespace

void print_number(Run& r, const Field& f, long long value, std::string_view name) {
  with_printer(r, [&](auto& p) { p.number(f, value, name); });
}

void print_named(Run& r, const Field& f, long long value, std::string_view name, std::string_view text) {
  with_printer(r, [&](auto& p) { p.named(f, value, name, text, false); });
}

void print_enum(Run& r, const Field& f, const NameTable& table, unsigned int value) {
  with_printer(r, [&](auto& p) { p.enumeration(f, table, value); });
}

void print_unlisted_enum(Run& r, const Field& f, const NameTable& table, unsigned int value) {
  with_printer(r, [&](auto& p) { p.unlisted_enumeration(f, table, value); });
}

void print_time(Run& r, const Field& f, time_t t) {
  with_printer(r, [&](auto& p) { p.time(f, t); });
}

void print_expiration(Run& r, const Field& f, time_t base, bool base_known, long long seconds) {
  with_printer(r, [&](auto& p) { p.expiration(f, base, base_known, seconds); });
}

void print_octet_number(Run& r, const Field& f) {
  with_printer(r, [&](auto& p) { p.octet_number(f); });
}

void print_octets(Run& r, const Field& f, long long len, OctetForm form) {
  with_printer(r, [&](auto& p) { p.octets(f, Octets(r, len), form); });
}

void print_octets_from(Run& r, const Field& f, std::span<const byte> octets, OctetForm form) {
  with_printer(r, [&](auto& p) { p.octets_from(f, octets, form); });
}

void print_text(Run& r, const Field& f, int len) {
  with_printer(r, [&](auto& p) { p.text(f, Octets(r, len)); });
}

void print_string(Run& r, const Field& f, std::string_view value, std::string_view name, std::string_view text) {
  with_printer(r, [&](auto& p) { p.string_value(f, value, name, text); });
}

void print_line(Run& r, const Field& f) {
  with_printer(r, [&](auto& p) { p.line(f, f.before); });
}

void print_sized(Run& r, const Field& f, int len) {
  LineText label;
  (label << "\t" << f.before << "(").decimal(len) << " bytes) - ";
  with_printer(r, [&](auto& p) {
    p.octets(Field{f.key, label.view()}, Octets(r, len), r.iflag ? OctetForm::hex : OctetForm::elided);
  });
}

void print_key_id(Run& r, const Field& f) {
  with_printer(r, [&](auto& p) { p.octets(f, Octets(r, 8), OctetForm::key_id); });
}

namespace {

// The two ways of listing an MPI, each out of line so that the classic
// listing's path is what it was and the modern one's check costs it nothing
// (print_mpi chooses between them).

// An MPI as RFC 4880's listing gives it.
[[gnu::noinline]] void print_plain_mpi(Run& r, const Field& f) {
  int hi = Getc(r);
  int bits = hi * 256 + Getc(r);
  int bytes = (bits + 7) / 8;
  with_printer(r, [&](auto& p) { p.mpi(f, bits, Octets(r, bytes), r.iflag != 0); });
}

// The warning of an MPI whose integer has `in_integer` bits (0: its first
// octet is zero, and how many it has is not known) where `bits` are given.
[[gnu::noinline]] void warn_mpi(Run& r, int bits, int in_integer) {
  if (in_integer == 0)
    warning(r, diagnostic::MPI_LEADING_ZERO, bits);
  else
    warning(r, diagnostic::MPI_NOT_CANONICAL, bits, in_integer);
}

// The modern listing's MPI, whose bit count is checked against the first
// octet of its integer (RFC 9580, section 3.2 allows no leading zero bits),
// seen in place before the printer takes it; the warning comes once the
// integer has been read whole, since a cut one is the packet's fault.
[[gnu::noinline]] void print_checked_mpi(Run& r, const Field& f) {
  int hi = Getc(r);
  int bits = hi * 256 + Getc(r);
  int bytes = (bits + 7) / 8;
  // The integer's bit count as its first octet shows it: 0 for a zero
  // octet, the count given where no octet comes before the body's end.
  int first = bytes > 0 ? Getc_peek(r) : -1;
  int in_integer = first < 0    ? bits
                   : first == 0 ? 0
                                : (bytes - 1) * 8 + std::bit_width(static_cast<unsigned int>(first));
  with_printer(r, [&](auto& p) { p.mpi(f, bits, Octets(r, bytes), r.iflag != 0); });
  if (in_integer != bits) warn_mpi(r, bits, in_integer);
}

}  // namespace

[[gnu::noinline]] void print_mpi(Run& r, const Field& f) {
  if (listing_view(r) == View::modern)
    print_checked_mpi(r, f);
  else
    print_plain_mpi(r, f);
}

void print_encrypted_mpi(Run& r, const Field& f) { print_plain_mpi(r, f); }

std::string_view table_text(Run& r, LineText& text, const NameTable& table, unsigned int value) {
  char buf[LineText::ROOM];
  text << std::string_view(buf, static_cast<size_t>(put_name(r, buf, table, value) - buf));
  const NameRow* row = lookup(r, table, value);
  return row && !row->name.empty() ? row->name : std::string_view();
}

void indent(Run& r) {
  with_printer(r, [&](auto& p) { p.indent(); });
}

void skip_named(Run& r, const Field& f, int len) {
  with_printer(r, [&](auto& p) { p.skipped(f, len); });
}

void subpackets_open(Run& r, string key) {
  with_printer(r, [&](auto& p) { p.subpackets_open(key); });
}

void subpackets_close(Run& r) {
  with_printer(r, [&](auto& p) { p.subpackets_close(); });
}

void subpacket_open(Run& r, const SubpacketHeader& h, const NameTable& table) {
  with_printer(r, [&](auto& p) { p.subpacket_open(h, table); });
}

void subpacket_close(Run& r) {
  with_printer(r, [&](auto& p) { p.subpacket_close(); });
}

void nested_packet_open(Run& r, int tag, int len) {
  with_printer(r, [&](auto& p) { p.nested_packet_open(tag, len); });
}

void nested_packet_close(Run& r) {
  with_printer(r, [&](auto& p) { p.nested_packet_close(); });
}

void packet_close_early(Run& r) {
  with_printer(r, [&](auto& p) { p.packet_close_early(); });
}

void armor_block_close(Run& r) {
  with_printer(r, [&](auto& p) { p.armor_block_close(); });
}

void list_cleartext(Run& r, const CleartextFraming& f) {
  with_printer(r, [&](auto& p) { p.cleartext(f); });
}

// ---- the framing's calls ----

template <>
void packet_begin<true>(Run& r, const PacketHeader& h) {
  r.input.field.header_in_progress = &h;
}

template <>
void packet_open<true>(Run& r, const PacketHeader& h) {
  r.input.field.header_in_progress = nullptr;
  json_packet_open(r, h, true);
  r.input.field.computed_count = 0;
  unsigned long long body = stream_offset(r);
  record(r) = {RecordState::fields, h.len, body, h.offset, body + h.length, h.form != BodyLength::to_end};
}

void json_fatal(Run& r) {
  if (const PacketHeader* h = r.input.field.header_in_progress) {
    r.input.field.header_in_progress = nullptr;
    json_packet_open(r, *h, false);
    record(r) = {RecordState::fields, 0, stream_offset(r), h->offset, 0, false};
  }
}

template <>
void packet_chunk<true>(Run& r, unsigned long long at, long long len, bool more) {
  Record& rec = record(r);
  if (rec.state == RecordState::closed) return;
  unsigned long long here = stream_offset(r);
  if (rec.state == RecordState::fields) {
    // Every chunk of the body, the first (which the decoder read) included.
    OctetRange rest = take_range(r, at);
    if (rest.length > 0 && json_in_object(r)) json_member_range(r, "trailing", rest);
    json_close_to(r, 1);
    json_key(r, "chunks");
    json_open_array(r);
    rec.state = RecordState::chunks;
    json_open_object(r);
    // Its octets end where the next chunk's header starts.
    json_member_int(r, "offset", static_cast<long long>(at) - rec.first_chunk);
    json_member_int(r, "length", rec.first_chunk);
    json_key(r, "last");
    json_bool(r, false);
    json_close(r);
  }
  json_open_object(r);
  json_member_int(r, "offset", static_cast<long long>(here));
  json_member_int(r, "length", len);
  json_member_range(r, "header", {at, here - at});
  json_key(r, "last");
  json_bool(r, !more);
  json_close(r);
  // The framing passes over the chunk's octets.
  rec.cursor = here + static_cast<unsigned long long>(len < 0 ? 0 : len);
}

template <>
void packet_close<true>(Run& r) {
  Record& rec = record(r);
  if (rec.state != RecordState::closed) {
    if (rec.state == RecordState::fields) {
      close_trailing(r);
      write_computed(r);
      json_close_fields(r);
    } else {
      json_close_to(r, 1);
    }
    // A body that runs to the end of the input has no known length: the
    // decoders read none of it, so the packet's octets were not all read.
    if (rec.body_known) {
      json_packet_record_close(r, stream_offset(r) - rec.packet_offset);
    } else {
      json_key(r, "length");
      json_null(r);
      json_record_close(r);
    }
  }
  rec.state = RecordState::none;
}
