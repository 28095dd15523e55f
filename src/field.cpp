// The field layer: each call writes one field of a packet, as the listing's
// line (the text sink) or as a member of the packet's JSON record (the JSON
// sink). The text sink writes exactly what the listing has always written,
// in the same order relative to the octets read, so that a listing cut off
// by the end of the input ends where it always did.
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstring>

#include "json.h"
#include "run.h"

using namespace field_state;

namespace {

// A field with its value and the value's name (none when null).
void json_value_name(string key, long long value, string name) {
  json_field_value_name(key, value, name ? std::string_view(name) : std::string_view());
}

void json_name_row(string key, const NameTable& table, unsigned int value) {
  const NameRow* row = lookup(table, value);
  json_field_value_name(key, value, row ? row->name : std::string_view(), true);
}

// Where the record of the packet being listed stands: its fields array is
// open, or its further chunks are being listed, or it has been closed early
// (a compressed packet, whose contents follow). One for each stream, since
// the packets inside compressed data are listed while the packet that holds
// them is open.

Record& record() { return the_run().input.field.records[static_cast<size_t>(stream_depth())]; }

// The header being read, between its first octet and packet_open: a fatal
// diagnostic in between (the input ends in the header) still gives the
// packet a record, with the octets read so far.

}  // namespace

char* put_unknown(char* d, const NameTable& table, int value) {
  d = put_decimal(put_view(d, table.unknown), value);
  *d++ = ')';
  return d;
}

char* put_name(char* d, const NameTable& table, unsigned int value) {
  if (const NameRow* row = lookup(table, value)) return put_view(d, row->text);
  return put_unknown(d, table, static_cast<int>(value));
}

void print_name(const NameTable& table, unsigned int value) {
  char* d = line_begin();
  line_end(put_name(d, table, value), false);
}

void field_enum(string key, std::string_view label, const NameTable& table, unsigned int value) {
  if (the_run().jsonflag) {
    json_name_row(key, table, value);
    json_close();
    return;
  }
  char* d = put_name(put_view(line_begin(), label), table, value);
  *d++ = '\n';
  line_end(d, true);
}

void field_row(string key, std::string_view label, long long value, std::string_view name, std::string_view text) {
  if (the_run().jsonflag) {
    json_field_value_name(key, value, name, true);
    json_close();
    return;
  }
  if (label.size() + text.size() >= LINE_ROOM) {
    print_view(label);
    print_view(text);
    print_char('\n');
    return;
  }
  char* d = put_view(put_view(line_begin(), label), text);
  *d++ = '\n';
  line_end(d, true);
}

void field_string(string key, std::string_view label, std::string_view value, std::string_view name,
                  std::string_view text) {
  if (the_run().jsonflag) {
    json_field_open(key);
    json_member_string("value", value);
    if (!name.empty()) json_member_string("name", name);
    json_close();
    return;
  }
  print_view(label);
  print_view(text);
  print_char('\n');
}

void field_number(string key, string fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (the_run().jsonflag) {
    json_field_open(key, "value", va_arg(ap, int));
    json_close();
  } else {
    vprint(fmt, ap);
  }
  va_end(ap);
}

void field_named(string key, long long value, string name, string fmt, ...) {
  if (the_run().jsonflag) {
    json_value_name(key, value, name);
    json_close();
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  vprint(fmt, ap);
  va_end(ap);
}

namespace {

// `before` and `after` are short literals; `after` ends the line where it
// holds a newline.
void decimal_line(std::string_view before, int value, std::string_view after) {
  char* d = put_view(put_decimal(put_view(line_begin(), before), value), after);
  line_end(d, !after.empty() && after.back() == '\n');
}

}  // namespace

void field_decimal(string key, std::string_view before, int value, std::string_view after) {
  if (the_run().jsonflag) {
    json_field_open(key, "value", value);
    json_close();
    return;
  }
  decimal_line(before, value, after);
}

void field_named_decimal(string key, int value, string name, std::string_view before, std::string_view after) {
  if (the_run().jsonflag) {
    json_value_name(key, value, name);
    json_close();
    return;
  }
  decimal_line(before, value, after);
}

void field_open(string key, long long value, string name, string fmt, ...) {
  if (the_run().jsonflag) {
    json_value_name(key, value, name);
    json_key("fields");
    json_open_array();
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  vprint(fmt, ap);
  va_end(ap);
}

void field_close() {
  if (the_run().jsonflag) {
    json_close();
    json_close();
  }
}

void field_line(string key, std::string_view line) {
  if (the_run().jsonflag) {
    json_field_open(key);
    while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
    json_member_string("text", line);
    json_close();
    return;
  }
  print_view(line);
  print_char('\n');
}

void field_hex(string key, std::string_view label, int len) {
  if (the_run().jsonflag) {
    json_field_open(key, "length", len);
    json_key("hex");
    json_hex(len);
    json_close();
    return;
  }
  print_view(label);
  dump(len);
  print_char('\n');
}

void field_text(string key, std::string_view label, int len) {
  if (the_run().jsonflag) {
    json_field_open(key, "length", len);
    json_text_member(len);
    json_close();
    return;
  }
  print_view(label);
  pdump(len);
  print_char('\n');
}

namespace {

// The `len` octets of a field as its "hex" member when they are shown,
// otherwise passed over (the field gives only its length).
void json_octets_or_skip(bool shown, int len) {
  if (shown) {
    json_key("hex");
    json_hex(len);
  } else {
    skip(len);
  }
}

// The JSON member of field_octets, kept out of line so that the text
// listing's part inlines into the decoders.
[[gnu::noinline]] void json_octets_field(string key, bool shown, int len) {
  json_field_open(key, "length", len);
  json_octets_or_skip(shown, len);
  json_close();
}

}  // namespace

void field_octets(string key, std::string_view label, bool shown, bool as_text, int len) {
  if (the_run().jsonflag) {
    json_octets_field(key, shown, len);
    return;
  }
  if (!shown) {
    line_end(put_view(put_view(line_begin(), label), "..."), false);
    skip(len);
  } else if (as_text) {
    print_view(label);
    pdump(len);
  } else {
    print_view(label);
    dump(len);
  }
  print_char('\n');
}

void field_octets_long(string key, std::string_view label, bool shown, bool as_text, long long len) {
  if (len <= INT_MAX) {
    field_octets(key, label, shown, as_text, clamp_len(len));
    return;
  }
  // The octets in pieces that the printers take.
  if (the_run().jsonflag) {
    json_field_open(key, "length", len);
    if (shown) {
      json_key("hex");
      json_hex(len);
    } else {
      skip_octets(len);
    }
    json_close();
    return;
  }
  if (!shown) {
    line_end(put_view(put_view(line_begin(), label), "..."), false);
    skip_octets(len);
  } else {
    print_view(label);
    for (; len > 0; len -= INT_MAX) {
      int n = len > INT_MAX ? INT_MAX : static_cast<int>(len);
      if (as_text)
        pdump(n);
      else
        dump(n);
    }
  }
  print_char('\n');
}

void field_sized(string key, std::string_view name, int len) {
  if (the_run().jsonflag) {
    json_field_open(key, "length", len);
    json_octets_or_skip(the_run().iflag, len);
    json_close();
    return;
  }
  print_char('\t');
  print_view(name);
  print_char('(');
  print_decimal(len);
  print_text(" bytes) - ");
  if (the_run().iflag) {
    dump(len);
  } else {
    print_text("...");
    skip(len);
  }
  print_char('\n');
}

void field_key_id(string key, std::string_view label) {
  if (the_run().jsonflag) {
    json_field_open(key);
    json_key("value");
    json_hex(8);
    json_close();
    return;
  }
  print_view(label);
  kdump(8);
  print_char('\n');
}

void field_octets_from(string key, std::string_view label, std::span<const byte> octets, bool as_key_id) {
  constexpr char lower[] = "0123456789abcdef";
  constexpr char upper[] = "0123456789ABCDEF";
  constexpr size_t MAX_OCTETS = 64;
  size_t n = octets.size() < MAX_OCTETS ? octets.size() : MAX_OCTETS;
  // Three characters an octet: "%02x " for dump, "%02X" (two) for kdump,
  // "%02x" (two) for JSON.
  std::array<char, 3 * MAX_OCTETS> text;
  const char* digits = as_key_id && !the_run().jsonflag ? upper : lower;
  size_t width = as_key_id || the_run().jsonflag ? 2 : 3;
  for (size_t i = 0; i < n; ++i) {
    text[width * i] = digits[octets[i] >> 4];
    text[width * i + 1] = digits[octets[i] & 15];
    if (width == 3) text[width * i + 2] = ' ';
  }
  std::string_view hex_text(text.data(), width * n);
  if (the_run().jsonflag) {
    if (as_key_id)
      json_field_open(key);
    else
      json_field_open(key, "length", static_cast<long long>(n));
    json_member_string(as_key_id ? "value" : "hex", hex_text);
    json_close();
    return;
  }
  print_view(label);
  if (as_key_id) print_bytes("0x", 2);
  print_view(hex_text);
  print_char('\n');
}

void field_begin(string key, std::string_view label) {
  if (the_run().jsonflag) {
    json_field_open(key);
    return;
  }
  print_view(label);
}

void field_part(string member, long long value, string name, string fmt, ...) {
  if (the_run().jsonflag) {
    json_member_int(member, value);
    if (name) {
      bool is_value = std::strcmp(member, "value") == 0;
      if (is_value) {
        json_key("name");
      } else {
        // "flag2" names its name "flag2_name"; keys are short constants.
        char key[64];
        std::snprintf(key, sizeof key, "%s_name", member);
        json_key(key);
      }
      json_string(name);
    }
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  vprint(fmt, ap);
  va_end(ap);
}

void field_end() {
  if (the_run().jsonflag) {
    json_close();
    return;
  }
  print_char('\n');
}

void indent() {
  if (!the_run().jsonflag) print_char('\t');
}

size_t field_mark() { return the_run().jsonflag ? json_depth() : 0; }

void field_recover(size_t mark) {
  if (the_run().jsonflag)
    json_recover(mark);
  else
    out_end_line();
}

// ---- the framing's calls ----

template <>
void packet_begin<true>(const PacketHeader& h) {
  the_run().input.field.header_in_progress = &h;
}

template <>
void packet_open<true>(const PacketHeader& h) {
  the_run().input.field.header_in_progress = nullptr;
  json_packet_open(h, true);
  record() = {RecordState::fields, h.len};
}

void json_fatal() {
  if (const PacketHeader* h = the_run().input.field.header_in_progress) {
    the_run().input.field.header_in_progress = nullptr;
    json_packet_open(*h, false);
    record() = {RecordState::fields, 0};
  }
}

template <>
void packet_chunk<true>(long long len, bool more) {
  Record& r = record();
  if (r.state == RecordState::closed) return;
  if (r.state == RecordState::fields) {
    // Every chunk of the body, the first (which the decoder read) included.
    json_close_to(1);
    json_key("chunks");
    json_open_array();
    r.state = RecordState::chunks;
    json_open_object();
    json_member_int("length", r.first_chunk);
    json_key("last");
    json_bool(false);
    json_close();
  }
  json_open_object();
  json_member_int("length", len);
  json_key("last");
  json_bool(!more);
  json_close();
}

template <>
void packet_close<true>() {
  if (record().state != RecordState::closed) json_record_close();
  record().state = RecordState::none;
}

void packet_close_early() {
  if (!the_run().jsonflag) return;
  json_record_close();
  record().state = RecordState::closed;
}

void armor_block_open() {
  if (!the_run().jsonflag) return;
  json_record_open("armor");
  json_member_int("block", armor_block());
  json_member_string("armor_label", armor_label());
  json_record_close();
}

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

// A count of the framing, which may pass 2^31 in a long text.
char* put_count(char* d, long long v) { return std::to_chars(d, d + 24, v).ptr; }

}  // namespace

void list_cleartext(const CleartextFraming& f) {
  if (!the_run().jsonflag) {
    put("Cleartext Signed Message");
    for (const CleartextHeader& h : f.headers) {
      char* d = line_begin();
      *d++ = '\t';
      d = put_view(put_view(put_view(d, h.name), " - "), h.value);
      if (h.cut) d = put_view(d, "...");
      *d++ = '\n';
      line_end(d, true);
    }
    char* d = line_begin();
    if (f.headers_dropped > 0) d = put_view(put_count(put_view(d, "\t("), f.headers_dropped), " more headers)\n");
    d = put_view(put_count(put_view(d, "\tSigned text - "), f.lines), " lines, ");
    d = put_view(put_count(d, f.octets), " bytes\n\tHashed text - ");
    d = put_view(put_count(d, f.hashed_octets), " bytes\n\tDash-escaped lines - ");
    d = put_count(d, f.dash_escaped);
    if (f.dash_escaped > 0) d = put_count(put_view(d, ", the first line "), f.first_dash_escaped);
    *d++ = '\n';
    line_end(d, true);
    return;
  }
  json_record_open("cleartext");
  json_member_int("block", f.block);
  json_key("headers");
  json_open_array();
  for (const CleartextHeader& h : f.headers) {
    json_open_object();
    json_member_string("name", h.name);
    json_member_string("value", h.value);
    if (h.cut) {
      json_key("cut");
      json_bool(true);
    }
    json_close();
  }
  json_close();
  if (f.headers_dropped > 0) json_member_int("headers_dropped", f.headers_dropped);
  json_key("hashes");
  json_open_array();
  each_hash(f, [](std::string_view name) { json_element_string(name); });
  json_close();
  json_member_int("lines", f.lines);
  json_member_int("octets", f.octets);
  json_member_int("hashed_octets", f.hashed_octets);
  json_member_int("dash_escaped_lines", f.dash_escaped);
  json_key("first_dash_escaped_line");
  if (f.first_dash_escaped > 0)
    json_int(f.first_dash_escaped);
  else
    json_null();
  json_key("signature");
  json_bool(f.signature);
  json_record_close();
}

void subpackets_open(string key) {
  if (!the_run().jsonflag) return;
  json_field_open(key);
  json_key("subpackets");
  json_open_array();
}

void subpackets_close() {
  if (!the_run().jsonflag) return;
  json_close();
  json_close();
}

void subpacket_open(const SubpacketHeader& h, const NameTable& table) {
  const NameRow* row = lookup(table, static_cast<unsigned int>(h.type));
  if (!the_run().jsonflag) {
    char* d = line_begin();
    *d++ = '\t';
    d = put_view(d, h.prefix);
    d = put_view(d, ": ");
    if (row) {
      d = put_view(d, row->text);
      if (h.critical) d = put_view(d, "(critical)");
    } else {
      d = put_decimal(put_view(d, table.unknown), h.type);
      d = put_view(d, h.critical ? std::string_view(", critical)") : std::string_view(")"));
    }
    line_end(put_length(d, h.len), true);
    return;
  }
  json_subpacket_open(h.area, h.offset, h.len, h.type, row ? row->name : std::string_view(), h.critical);
}

void subpacket_close() {
  if (!the_run().jsonflag) return;
  json_close();
  json_close();
}

void nested_packet_open(int tag, int len) {
  if (!the_run().jsonflag) return;
  json_field_open("packet");
  json_key("packet");
  json_open_object();
  json_member_int("tag", tag);
  json_member_string("tag_name", tag_name(tag));
  json_member_int("body_length", len);
  json_key("fields");
  json_open_array();
}

void nested_packet_close() {
  if (!the_run().jsonflag) return;
  json_close();
  json_close();
  json_close();
}

void field_time(string key, std::string_view label, time_t t) {
  if (the_run().jsonflag) {
    json_field_time(key, t);
    json_close();
    return;
  }
  time_line(label, t);
}

void field_mpi(string key, std::string_view name) {
  int hi = Getc();
  int bits = hi * 256 + Getc();
  int bytes = (bits + 7) / 8;
  if (the_run().jsonflag) {
    json_field_open(key);
    json_member_int("bits", bits);
    json_member_int("length", bytes);
    json_octets_or_skip(the_run().iflag, bytes);
    json_close();
    return;
  }
  // "\t%s(%d bits) - ", and "..." in place of the octets without -i.
  char* d = line_begin();
  *d++ = '\t';
  d = put_view(d, name);
  *d++ = '(';
  d = put_view(put_decimal(d, bits), " bits) - ");
  if (the_run().iflag) {
    line_end(d, false);
    dump(bytes);
  } else {
    line_end(put_view(d, "..."), false);
    skip(bytes);
  }
  print_char('\n');
}
