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
enum class RecordState { none, fields, chunks, closed };
struct Record {
  RecordState state;
  int first_chunk;  // the length of a partial body's first chunk
};
std::array<Record, MAX_COMPRESSION_NESTING + 1> records;

Record& record() { return records[static_cast<size_t>(stream_depth())]; }

// The header being read, between its first octet and packet_open: a fatal
// diagnostic in between (the input ends in the header) still gives the
// packet a record, with the octets read so far.
const PacketHeader* header_in_progress;

}  // namespace

void print_name(const NameTable& table, unsigned int value) {
  if (const NameRow* row = lookup(table, value)) {
    print_view(row->text);
    return;
  }
  print_view(table.unknown);
  print_decimal(static_cast<int>(value));
  print_char(')');
}

void field_enum(string key, std::string_view label, const NameTable& table, unsigned int value) {
  if (jsonflag) {
    json_name_row(key, table, value);
    json_close();
    return;
  }
  print_view(label);
  print_name(table, value);
  print_char('\n');
}

void field_row(string key, std::string_view label, long long value, std::string_view name, std::string_view text) {
  if (jsonflag) {
    json_field_value_name(key, value, name, true);
    json_close();
    return;
  }
  print_view(label);
  print_view(text);
  print_char('\n');
}

void field_string(string key, std::string_view label, std::string_view value, std::string_view name,
                  std::string_view text) {
  if (jsonflag) {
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
  if (jsonflag) {
    json_field_open(key, "value", va_arg(ap, int));
    json_close();
  } else {
    vprint(fmt, ap);
  }
  va_end(ap);
}

void field_named(string key, long long value, string name, string fmt, ...) {
  if (jsonflag) {
    json_value_name(key, value, name);
    json_close();
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  vprint(fmt, ap);
  va_end(ap);
}

void field_open(string key, long long value, string name, string fmt, ...) {
  if (jsonflag) {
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
  if (jsonflag) {
    json_close();
    json_close();
  }
}

void field_line(string key, string line) {
  if (jsonflag) {
    json_field_open(key);
    while (*line == '\t') ++line;
    json_member_string("text", line);
    json_close();
    return;
  }
  put(line);
}

void field_hex(string key, std::string_view label, int len) {
  if (jsonflag) {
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
  if (jsonflag) {
    json_field_open(key, "length", len);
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
    json_field_open(key, "length", len);
    if (shown) {
      json_key("hex");
      json_hex(len);
    } else {
      skip(len);
    }
    json_close();
    return;
  }
  print_view(label);
  if (!shown) {
    print_text("...");
    skip(len);
  } else if (as_text) {
    pdump(len);
  } else {
    dump(len);
  }
  print_char('\n');
}

void field_sized(string key, string name, int len) {
  if (jsonflag) {
    json_field_open(key, "length", len);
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
  print_text(name);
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
  const char* digits = as_key_id && !jsonflag ? upper : lower;
  size_t width = as_key_id || jsonflag ? 2 : 3;
  for (size_t i = 0; i < n; ++i) {
    text[width * i] = digits[octets[i] >> 4];
    text[width * i + 1] = digits[octets[i] & 15];
    if (width == 3) text[width * i + 2] = ' ';
  }
  std::string_view hex_text(text.data(), width * n);
  if (jsonflag) {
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
  if (jsonflag) {
    json_field_open(key);
    return;
  }
  print_view(label);
}

void field_part(string member, long long value, string name, string fmt, ...) {
  if (jsonflag) {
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

void packet_begin(const PacketHeader& h) {
  if (!jsonflag) {
    print_text(h.new_format ? "New: " : "Old: ");
    return;
  }
  header_in_progress = &h;
}

void packet_format(bool new_format) {
  if (!jsonflag) print_text(new_format ? "New: " : "Old: ");
}

void packet_open(const PacketHeader& h) {
  if (!jsonflag) {
    print_tag(h.tag);
    if (h.form == BodyLength::partial)
      print("(%d bytes) partial start\n", h.len);
    else if (h.tag == 8)
      print_char('\n');
    else if (h.len == -1)
      put("(until eof)");
    else
      print_length(h.len);
    return;
  }
  header_in_progress = nullptr;
  json_packet_open(h, true);
  record() = {RecordState::fields, h.len};
}

void json_fatal() {
  if (const PacketHeader* h = header_in_progress) {
    header_in_progress = nullptr;
    json_packet_open(*h, false);
    record() = {RecordState::fields, 0};
  }
}

void json_field_reset() {
  header_in_progress = nullptr;
  records.fill({RecordState::none, 0});
}

void packet_chunk(int len, bool more) {
  if (!jsonflag) {
    print(more ? "\t(%d bytes) partial continue\n" : "\t(%d bytes) partial end\n", len);
    return;
  }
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

void packet_close() {
  if (!jsonflag) return;
  if (record().state != RecordState::closed) json_record_close();
  record().state = RecordState::none;
}

void packet_close_early() {
  if (!jsonflag) return;
  json_record_close();
  record().state = RecordState::closed;
}

void armor_block_open() {
  if (!jsonflag) return;
  json_record_open("armor");
  json_member_int("block", armor_block());
  json_member_string("armor_label", armor_label());
  json_record_close();
}

void subpackets_open(string key) {
  if (!jsonflag) return;
  json_field_open(key);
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
    print_char('\t');
    print_text(h.prefix);
    print_text(": ");
    if (row) {
      print_view(row->text);
      if (h.critical) print_text("(critical)");
    } else {
      print_view(table.unknown);
      print_decimal(h.type);
      print_text(h.critical ? ", critical)" : ")");
    }
    print_length(h.len);
    return;
  }
  json_subpacket_open(h.area, h.offset, h.len, h.type, row ? row->name : std::string_view(), h.critical);
}

void subpacket_close() {
  if (!jsonflag) return;
  json_close();
  json_close();
}

void nested_packet_open(int tag, int len) {
  if (!jsonflag) return;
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
  if (!jsonflag) return;
  json_close();
  json_close();
  json_close();
}

void field_time(string key, string label, time_t t) {
  if (jsonflag) {
    json_field_time(key, t);
    json_close();
    return;
  }
  time_line(label, t);
}

void field_mpi(string key, string name) {
  int hi = Getc();
  int bits = hi * 256 + Getc();
  int bytes = (bits + 7) / 8;
  if (jsonflag) {
    json_field_open(key);
    json_member_int("bits", bits);
    json_member_int("length", bytes);
    if (iflag) {
      json_key("hex");
      json_hex(bytes);
    } else {
      skip(bytes);
    }
    json_close();
    return;
  }
  // "\t%s(%d bits) - "
  print_char('\t');
  print_text(name);
  print_char('(');
  print_decimal(bits);
  print_text(" bits) - ");
  if (iflag) {
    dump(bytes);
  } else {
    print_text("...");
    skip(bytes);
  }
  print_char('\n');
}
