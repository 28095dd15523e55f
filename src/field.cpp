// The field layer: each call writes one field of a packet, as the listing's
// line (the text sink) or as a member of the packet's JSON record (the JSON
// sink). The text sink writes exactly what the listing has always written,
// in the same order relative to the octets read, so that a listing cut off
// by the end of the input ends where it always did.
#include <array>
#include <cstdarg>
#include <cstring>

#include "json.h"
#include "vorpex.h"

namespace {

// Opens the object of one field in the `fields` array that is open.
void json_field(string key) {
  json_open_object();
  json_key("key");
  json_string(key);
}

void json_value_name(long long value, string name) {
  json_key("value");
  json_int(value);
  if (name) {
    json_key("name");
    json_string(name);
  }
}

void json_name_row(const NameTable& table, unsigned int value) {
  json_key("value");
  json_int(value);
  const NameRow* row = lookup(table, value);
  if (row && !row->name.empty()) {
    json_key("name");
    json_string(row->name);
  }
}

// Where the record of the packet being listed stands: its fields array is
// open, or its further chunks are being listed, or it has been closed early
// (a compressed packet, whose contents follow). One for each stream, since
// the packets inside compressed data are listed while the packet that holds
// them is open.
enum class RecordState { none, fields, chunks, closed };
std::array<RecordState, MAX_COMPRESSION_NESTING + 1> records;

RecordState& record() { return records[static_cast<size_t>(stream_depth())]; }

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
  if (jsonflag) {
    json_field(key);
    json_name_row(table, value);
    json_close();
    return;
  }
  char* d = put_name(put_view(line_begin(), label), table, value);
  *d++ = '\n';
  line_end(d, true);
}

namespace {

// The line of field_row and field_string: the label and `text`; in JSON the
// value that `write_value` writes, and the name (none when empty).
template <class WriteValue>
void named_text(string key, std::string_view label, std::string_view name, std::string_view text,
                WriteValue write_value) {
  if (jsonflag) {
    json_field(key);
    json_key("value");
    write_value();
    if (!name.empty()) {
      json_key("name");
      json_string(name);
    }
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

}  // namespace

void field_row(string key, std::string_view label, long long value, std::string_view name, std::string_view text) {
  named_text(key, label, name, text, [value] { json_int(value); });
}

void field_string(string key, std::string_view label, std::string_view value, std::string_view name,
                  std::string_view text) {
  named_text(key, label, name, text, [value] { json_string(value); });
}

void field_number(string key, string fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (jsonflag) {
    json_field(key);
    json_key("value");
    json_int(va_arg(ap, int));
    json_close();
  } else {
    vprint(fmt, ap);
  }
  va_end(ap);
}

void field_named(string key, long long value, string name, string fmt, ...) {
  if (jsonflag) {
    json_field(key);
    json_value_name(value, name);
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
  if (jsonflag) {
    json_field(key);
    json_key("value");
    json_int(value);
    json_close();
    return;
  }
  decimal_line(before, value, after);
}

void field_named_decimal(string key, int value, string name, std::string_view before, std::string_view after) {
  if (jsonflag) {
    json_field(key);
    json_value_name(value, name);
    json_close();
    return;
  }
  decimal_line(before, value, after);
}

void field_open(string key, long long value, string name, string fmt, ...) {
  if (jsonflag) {
    json_field(key);
    json_value_name(value, name);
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
  if (jsonflag) {
    json_close();
    json_close();
  }
}

void field_line(string key, std::string_view line) {
  if (jsonflag) {
    json_field(key);
    while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
    json_key("text");
    json_string(line);
    json_close();
    return;
  }
  print_view(line);
  print_char('\n');
}

void field_hex(string key, std::string_view label, int len) {
  if (jsonflag) {
    json_field(key);
    json_key("length");
    json_int(len);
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
  if (jsonflag) {
    json_field(key);
    json_key("length");
    json_int(len);
    json_text_member(len);
    json_close();
    return;
  }
  print_view(label);
  pdump(len);
  print_char('\n');
}

void field_octets(string key, std::string_view label, bool shown, bool as_text, int len) {
  if (jsonflag) {
    json_field(key);
    json_key("length");
    json_int(len);
    if (shown) {
      json_key("hex");
      json_hex(len);
    } else {
      skip(len);
    }
    json_close();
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

void field_sized(string key, std::string_view name, int len) {
  if (jsonflag) {
    json_field(key);
    json_key("length");
    json_int(len);
    if (iflag) {
      json_key("hex");
      json_hex(len);
    } else {
      skip(len);
    }
    json_close();
    return;
  }
  print_char('\t');
  print_view(name);
  print_char('(');
  print_decimal(len);
  print_text(" bytes) - ");
  if (iflag) {
    dump(len);
  } else {
    print_text("...");
    skip(len);
  }
  print_char('\n');
}

void field_key_id(string key, std::string_view label) {
  if (jsonflag) {
    json_field(key);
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
  const char* digits = as_key_id && !jsonflag ? upper : lower;
  size_t width = as_key_id || jsonflag ? 2 : 3;
  for (size_t i = 0; i < n; ++i) {
    text[width * i] = digits[octets[i] >> 4];
    text[width * i + 1] = digits[octets[i] & 15];
    if (width == 3) text[width * i + 2] = ' ';
  }
  std::string_view hex_text(text.data(), width * n);
  if (jsonflag) {
    json_field(key);
    if (!as_key_id) {
      json_key("length");
      json_int(static_cast<long long>(n));
    }
    json_key(as_key_id ? "value" : "hex");
    json_string(hex_text);
    json_close();
    return;
  }
  print_view(label);
  if (as_key_id) print_bytes("0x", 2);
  print_view(hex_text);
  print_char('\n');
}

void field_begin(string key, std::string_view label) {
  if (jsonflag) {
    json_field(key);
    return;
  }
  print_view(label);
}

void field_part(string member, long long value, string name, string fmt, ...) {
  if (jsonflag) {
    json_key(member);
    json_int(value);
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
  if (jsonflag) {
    json_close();
    return;
  }
  print_char('\n');
}

void indent() {
  if (!jsonflag) print_char('\t');
}

size_t field_mark() { return jsonflag ? json_depth() : 0; }

void field_recover(size_t mark) {
  if (jsonflag)
    json_recover(mark);
  else
    out_end_line();
}

// ---- the framing's calls ----

namespace {

void json_length_form(const PacketHeader& h) {
  json_key("length_form");
  switch (h.form) {
    case BodyLength::fixed: json_string("fixed"); break;
    case BodyLength::partial: json_string("partial"); break;
    case BodyLength::to_end: json_string("to_end"); break;
  }
}

}  // namespace

template <>
void packet_open<true>(const PacketHeader& h) {
  json_record_open("packet");
  json_key("index");
  json_int(json_packet_count());
  json_count_packet();
  json_key("offset");
  json_int(static_cast<long long>(h.offset));
  json_key("depth");
  json_int(stream_depth());
  json_key("header");
  json_open_object();
  json_key("format");
  json_string(h.new_format ? "new" : "old");
  json_key("octets");
  print_char('"');
  for (int i = 0; i < h.octet_count; ++i) {
    constexpr char digits[] = "0123456789abcdef";
    char d[2] = {digits[h.octets[i] >> 4], digits[h.octets[i] & 15]};
    print_bytes(d, 2);
  }
  print_char('"');
  json_key("length");
  json_int(h.octet_count);
  json_length_form(h);
  if (h.form != BodyLength::to_end) {
    json_key("length_octets");
    json_int(h.octet_count - 1);
  }
  json_close();
  json_key("tag");
  json_int(h.tag);
  json_key("tag_name");
  json_string(tag_name(h.tag));
  json_key("body_length");
  json_int(h.len);
  json_key("fields");
  json_open_array();
  record() = RecordState::fields;
}

template <>
void packet_chunk<true>(int len, bool more) {
  RecordState& state = record();
  if (state == RecordState::closed) return;
  if (state == RecordState::fields) {
    json_close_to(1);
    json_key("chunks");
    json_open_array();
    state = RecordState::chunks;
  }
  json_open_object();
  json_key("length");
  json_int(len);
  json_key("last");
  json_bool(!more);
  json_close();
}

template <>
void packet_close<true>() {
  if (record() != RecordState::closed) json_record_close();
  record() = RecordState::none;
}

void packet_close_early() {
  if (!jsonflag) return;
  json_record_close();
  record() = RecordState::closed;
}

void armor_block_open() {
  if (!jsonflag) return;
  json_record_open("armor");
  json_key("block");
  json_int(armor_block());
  json_key("armor_label");
  json_string(armor_label());
  json_record_close();
}

void subpackets_open(string key) {
  if (!jsonflag) return;
  json_field(key);
  json_key("subpackets");
  json_open_array();
}

void subpackets_close() {
  if (!jsonflag) return;
  json_close();
  json_close();
}

void subpacket_open(const SubpacketHeader& h, const NameTable& table) {
  const NameRow* row = lookup(table, static_cast<unsigned int>(h.type));
  if (!jsonflag) {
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
  json_open_object();
  if (h.area) {
    json_key("area");
    json_string(h.area);
  }
  json_key("offset");
  json_int(static_cast<long long>(h.offset));
  json_key("length");
  json_int(h.len);
  json_key("type");
  json_int(h.type);
  json_key("name");
  if (row && !row->name.empty())
    json_string(row->name);
  else
    json_null();
  json_key("critical");
  json_bool(h.critical);
  json_key("fields");
  json_open_array();
}

void subpacket_close() {
  if (!jsonflag) return;
  json_close();
  json_close();
}

void nested_packet_open(int tag, int len) {
  if (!jsonflag) return;
  json_field("packet");
  json_key("packet");
  json_open_object();
  json_key("tag");
  json_int(tag);
  json_key("tag_name");
  json_string(tag_name(tag));
  json_key("body_length");
  json_int(len);
  json_key("fields");
  json_open_array();
}

void nested_packet_close() {
  if (!jsonflag) return;
  json_close();
  json_close();
  json_close();
}

void field_time(string key, std::string_view label, time_t t) {
  if (jsonflag) {
    json_field(key);
    json_time_members(t);
    json_close();
    return;
  }
  time_line(label, t);
}

void field_mpi(string key, std::string_view name) {
  int hi = Getc();
  int bits = hi * 256 + Getc();
  int bytes = (bits + 7) / 8;
  if (jsonflag) {
    json_field(key);
    json_key("bits");
    json_int(bits);
    json_key("length");
    json_int(bytes);
    if (iflag) {
      json_key("hex");
      json_hex(bytes);
    } else {
      skip(bytes);
    }
    json_close();
    return;
  }
  // "\t%s(%d bits) - ", and "..." in place of the octets without -i.
  char* d = line_begin();
  *d++ = '\t';
  d = put_view(d, name);
  *d++ = '(';
  d = put_view(put_decimal(d, bits), " bits) - ");
  if (iflag) {
    line_end(d, false);
    dump(bytes);
  } else {
    line_end(put_view(d, "..."), false);
    skip(bytes);
  }
  print_char('\n');
}
