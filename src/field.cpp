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
void json_value_name(Run& r, string key, long long value, string name) {
  json_field_value_name(r, key, value, name ? std::string_view(name) : std::string_view());
}

void json_name_row(Run& r, string key, const NameTable& table, unsigned int value) {
  const NameRow* row = lookup(r, table, value);
  json_field_value_name(r, key, value, row ? row->name : std::string_view(), true);
}

// Where the record of the packet being listed stands: its fields array is
// open, or its further chunks are being listed, or it has been closed early
// (a compressed packet, whose contents follow). One for each stream, since
// the packets inside compressed data are listed while the packet that holds
// them is open.

Record& record(Run& r) { return r.input.field.records[static_cast<size_t>(stream_depth(r))]; }

// The header being read, between its first octet and packet_open: a fatal
// diagnostic in between (the input ends in the header) still gives the
// packet a record, with the octets read so far.

}  // namespace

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

void field_enum(Run& r, string key, std::string_view label, const NameTable& table, unsigned int value) {
  if (r.jsonflag) {
    json_name_row(r, key, table, value);
    json_close(r);
    return;
  }
  char* d = put_name(r, put_view(line_begin(r), label), table, value);
  *d++ = '\n';
  line_end(r, d, true);
}

void field_row(Run& r, string key, std::string_view label, long long value, std::string_view name,
               std::string_view text) {
  if (r.jsonflag) {
    json_field_value_name(r, key, value, name, true);
    json_close(r);
    return;
  }
  if (label.size() + text.size() >= LINE_ROOM) {
    print_view(r, label);
    print_view(r, text);
    print_char(r, '\n');
    return;
  }
  char* d = put_view(put_view(line_begin(r), label), text);
  *d++ = '\n';
  line_end(r, d, true);
}

void field_string(Run& r, string key, std::string_view label, std::string_view value, std::string_view name,
                  std::string_view text) {
  if (r.jsonflag) {
    json_field_open(r, key);
    json_member_string(r, "value", value);
    if (!name.empty()) json_member_string(r, "name", name);
    json_close(r);
    return;
  }
  print_view(r, label);
  print_view(r, text);
  print_char(r, '\n');
}

void field_number(Run& r, string key, string fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (r.jsonflag) {
    json_field_open(r, key, "value", va_arg(ap, int));
    json_close(r);
  } else {
    vprint(r, fmt, ap);
  }
  va_end(ap);
}

void field_named(Run& r, string key, long long value, string name, string fmt, ...) {
  if (r.jsonflag) {
    json_value_name(r, key, value, name);
    json_close(r);
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  vprint(r, fmt, ap);
  va_end(ap);
}

namespace {

// `before` and `after` are short literals; `after` ends the line where it
// holds a newline.
void decimal_line(Run& r, std::string_view before, int value, std::string_view after) {
  char* d = put_view(put_decimal(put_view(line_begin(r), before), value), after);
  line_end(r, d, !after.empty() && after.back() == '\n');
}

}  // namespace

void field_decimal(Run& r, string key, std::string_view before, int value, std::string_view after) {
  if (r.jsonflag) {
    json_field_open(r, key, "value", value);
    json_close(r);
    return;
  }
  decimal_line(r, before, value, after);
}

void field_named_decimal(Run& r, string key, int value, string name, std::string_view before, std::string_view after) {
  if (r.jsonflag) {
    json_value_name(r, key, value, name);
    json_close(r);
    return;
  }
  decimal_line(r, before, value, after);
}

void field_open(Run& r, string key, long long value, string name, string fmt, ...) {
  if (r.jsonflag) {
    json_value_name(r, key, value, name);
    json_key(r, "fields");
    json_open_array(r);
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  vprint(r, fmt, ap);
  va_end(ap);
}

void field_enum_open(Run& r, string key, std::string_view label, const NameTable& table, unsigned int value,
                     std::string_view after) {
  if (r.jsonflag) {
    json_name_row(r, key, table, value);
    json_key(r, "fields");
    json_open_array(r);
    return;
  }
  char* d = put_name(r, put_view(line_begin(r), label), table, value);
  d = put_view(d, after);
  line_end(r, d, !after.empty() && after.back() == '\n');
}

void field_close(Run& r) {
  if (r.jsonflag) {
    json_close(r);
    json_close(r);
  }
}

void field_line(Run& r, string key, std::string_view line) {
  if (r.jsonflag) {
    json_field_open(r, key);
    while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
    json_member_string(r, "text", line);
    json_close(r);
    return;
  }
  print_view(r, line);
  print_char(r, '\n');
}

void field_hex(Run& r, string key, std::string_view label, int len) {
  if (r.jsonflag) {
    json_field_open(r, key, "length", len);
    json_key(r, "hex");
    json_hex(r, len);
    json_close(r);
    return;
  }
  print_view(r, label);
  dump(r, len);
  print_char(r, '\n');
}

void field_text(Run& r, string key, std::string_view label, int len) {
  if (r.jsonflag) {
    json_field_open(r, key, "length", len);
    json_text_member(r, len);
    json_close(r);
    return;
  }
  print_view(r, label);
  pdump(r, len);
  print_char(r, '\n');
}

namespace {

// The `len` octets of a field as its "hex" member when they are shown,
// otherwise passed over (the field gives only its length).
void json_octets_or_skip(Run& r, bool shown, int len) {
  if (shown) {
    json_key(r, "hex");
    json_hex(r, len);
  } else {
    skip(r, len);
  }
}

// The JSON member of field_octets, kept out of line so that the text
// listing's part inlines into the decoders.
[[gnu::noinline]] void json_octets_field(Run& r, string key, bool shown, int len) {
  json_field_open(r, key, "length", len);
  json_octets_or_skip(r, shown, len);
  json_close(r);
}

}  // namespace

void field_octets(Run& r, string key, std::string_view label, bool shown, bool as_text, int len) {
  if (r.jsonflag) {
    json_octets_field(r, key, shown, len);
    return;
  }
  if (!shown) {
    line_end(r, put_view(put_view(line_begin(r), label), "..."), false);
    skip(r, len);
  } else if (as_text) {
    print_view(r, label);
    pdump(r, len);
  } else {
    print_view(r, label);
    dump(r, len);
  }
  print_char(r, '\n');
}

void field_octets_long(Run& r, string key, std::string_view label, bool shown, bool as_text, long long len) {
  if (len <= INT_MAX) {
    field_octets(r, key, label, shown, as_text, clamp_len(len));
    return;
  }
  // The octets in pieces that the printers take.
  if (r.jsonflag) {
    json_field_open(r, key, "length", len);
    if (shown) {
      json_key(r, "hex");
      json_hex(r, len);
    } else {
      skip_octets(r, len);
    }
    json_close(r);
    return;
  }
  if (!shown) {
    line_end(r, put_view(put_view(line_begin(r), label), "..."), false);
    skip_octets(r, len);
  } else {
    print_view(r, label);
    for (; len > 0; len -= INT_MAX) {
      int n = len > INT_MAX ? INT_MAX : static_cast<int>(len);
      if (as_text)
        pdump(r, n);
      else
        dump(r, n);
    }
  }
  print_char(r, '\n');
}

void field_sized(Run& r, string key, std::string_view name, int len) {
  if (r.jsonflag) {
    json_field_open(r, key, "length", len);
    json_octets_or_skip(r, r.iflag, len);
    json_close(r);
    return;
  }
  print_char(r, '\t');
  print_view(r, name);
  print_char(r, '(');
  print_decimal(r, len);
  print_text(r, " bytes) - ");
  if (r.iflag) {
    dump(r, len);
  } else {
    print_text(r, "...");
    skip(r, len);
  }
  print_char(r, '\n');
}

void field_key_id(Run& r, string key, std::string_view label) {
  if (r.jsonflag) {
    json_field_open(r, key);
    json_key(r, "value");
    json_hex(r, 8);
    json_close(r);
    return;
  }
  print_view(r, label);
  kdump(r, 8);
  print_char(r, '\n');
}

void field_octets_from(Run& r, string key, std::string_view label, std::span<const byte> octets, bool as_key_id) {
  constexpr char lower[] = "0123456789abcdef";
  constexpr char upper[] = "0123456789ABCDEF";
  constexpr size_t MAX_OCTETS = 64;
  size_t n = octets.size() < MAX_OCTETS ? octets.size() : MAX_OCTETS;
  // Three characters an octet: "%02x " for dump, "%02X" (two) for kdump,
  // "%02x" (two) for JSON.
  std::array<char, 3 * MAX_OCTETS> text;
  const char* digits = as_key_id && !r.jsonflag ? upper : lower;
  size_t width = as_key_id || r.jsonflag ? 2 : 3;
  for (size_t i = 0; i < n; ++i) {
    text[width * i] = digits[octets[i] >> 4];
    text[width * i + 1] = digits[octets[i] & 15];
    if (width == 3) text[width * i + 2] = ' ';
  }
  std::string_view hex_text(text.data(), width * n);
  if (r.jsonflag) {
    if (as_key_id)
      json_field_open(r, key);
    else
      json_field_open(r, key, "length", static_cast<long long>(n));
    json_member_string(r, as_key_id ? "value" : "hex", hex_text);
    json_close(r);
    return;
  }
  print_view(r, label);
  if (as_key_id) print_bytes(r, "0x", 2);
  print_view(r, hex_text);
  print_char(r, '\n');
}

void field_begin(Run& r, string key, std::string_view label) {
  if (r.jsonflag) {
    json_field_open(r, key);
    return;
  }
  print_view(r, label);
}

void field_part(Run& r, string member, long long value, string name, string fmt, ...) {
  if (r.jsonflag) {
    json_member_int(r, member, value);
    if (name) {
      bool is_value = std::strcmp(member, "value") == 0;
      if (is_value) {
        json_key(r, "name");
      } else {
        // "flag2" names its name "flag2_name"; keys are short constants.
        char key[64];
        std::snprintf(key, sizeof key, "%s_name", member);
        json_key(r, key);
      }
      json_string(r, name);
    }
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  vprint(r, fmt, ap);
  va_end(ap);
}

void field_part_text(Run& r, string member, long long value, std::string_view text) {
  if (r.jsonflag) {
    json_member_int(r, member, value);
    return;
  }
  print_view(r, text);
}

void field_part_decimal(Run& r, string member, long long value, std::string_view before, std::string_view after) {
  if (r.jsonflag) {
    json_member_int(r, member, value);
    return;
  }
  char* d = put_view(line_begin(r), before);
  d = std::to_chars(d, d + 24, value).ptr;
  line_end(r, put_view(d, after), false);
}

void field_part_enum(Run& r, string member, const NameTable& table, unsigned int value) {
  if (r.jsonflag) {
    const NameRow* row = lookup(r, table, value);
    json_member_int(r, member, value);
    if (row && !row->name.empty()) {
      if (std::strcmp(member, "value") == 0) {
        json_key(r, "name");
      } else {
        char key[64];
        std::snprintf(key, sizeof key, "%s_name", member);
        json_key(r, key);
      }
      json_string(r, row->name);
    }
    return;
  }
  print_name(r, table, value);
}

void field_end(Run& r) {
  if (r.jsonflag) {
    json_close(r);
    return;
  }
  print_char(r, '\n');
}

void indent(Run& r) {
  if (!r.jsonflag) print_char(r, '\t');
}

size_t field_mark(Run& r) { return r.jsonflag ? json_depth(r) : 0; }

void field_recover(Run& r, size_t mark) {
  if (r.jsonflag)
    json_recover(r, mark);
  else
    out_end_line(r);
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
  record(r) = {RecordState::fields, h.len};
}

void json_fatal(Run& r) {
  if (const PacketHeader* h = r.input.field.header_in_progress) {
    r.input.field.header_in_progress = nullptr;
    json_packet_open(r, *h, false);
    record(r) = {RecordState::fields, 0};
  }
}

template <>
void packet_chunk<true>(Run& r, long long len, bool more) {
  Record& rec = record(r);
  if (rec.state == RecordState::closed) return;
  if (rec.state == RecordState::fields) {
    // Every chunk of the body, the first (which the decoder read) included.
    json_close_to(r, 1);
    json_key(r, "chunks");
    json_open_array(r);
    rec.state = RecordState::chunks;
    json_open_object(r);
    json_member_int(r, "length", rec.first_chunk);
    json_key(r, "last");
    json_bool(r, false);
    json_close(r);
  }
  json_open_object(r);
  json_member_int(r, "length", len);
  json_key(r, "last");
  json_bool(r, !more);
  json_close(r);
}

template <>
void packet_close<true>(Run& r) {
  if (record(r).state != RecordState::closed) json_record_close(r);
  record(r).state = RecordState::none;
}

void packet_close_early(Run& r) {
  if (!r.jsonflag) return;
  json_record_close(r);
  record(r).state = RecordState::closed;
}

void armor_block_open(Run& r) {
  if (!r.jsonflag) return;
  json_record_open(r, "armor");
  json_member_int(r, "block", armor_block(r));
  json_member_string(r, "armor_label", armor_label(r));
  json_record_close(r);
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

void list_cleartext(Run& r, const CleartextFraming& f) {
  if (!r.jsonflag) {
    put(r, "Cleartext Signed Message");
    for (const CleartextHeader& h : f.headers) {
      char* d = line_begin(r);
      *d++ = '\t';
      d = put_view(put_view(put_view(d, h.name), " - "), h.value);
      if (h.cut) d = put_view(d, "...");
      *d++ = '\n';
      line_end(r, d, true);
    }
    char* d = line_begin(r);
    if (f.headers_dropped > 0) d = put_view(put_count(put_view(d, "\t("), f.headers_dropped), " more headers)\n");
    d = put_view(put_count(put_view(d, "\tSigned text - "), f.lines), " lines, ");
    d = put_view(put_count(d, f.octets), " bytes\n\tHashed text - ");
    d = put_view(put_count(d, f.hashed_octets), " bytes\n\tDash-escaped lines - ");
    d = put_count(d, f.dash_escaped);
    if (f.dash_escaped > 0) d = put_count(put_view(d, ", the first line "), f.first_dash_escaped);
    *d++ = '\n';
    line_end(r, d, true);
    return;
  }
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

void subpackets_open(Run& r, string key) {
  if (!r.jsonflag) return;
  json_field_open(r, key);
  json_key(r, "subpackets");
  json_open_array(r);
}

void subpackets_close(Run& r) {
  if (!r.jsonflag) return;
  json_close(r);
  json_close(r);
}

void subpacket_open(Run& r, const SubpacketHeader& h, const NameTable& table) {
  const NameRow* row = lookup(r, table, static_cast<unsigned int>(h.type));
  if (!r.jsonflag) {
    char* d = line_begin(r);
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
    line_end(r, put_length(d, h.len), true);
    return;
  }
  json_subpacket_open(r, h.area, h.offset, h.len, h.type, row ? row->name : std::string_view(), h.critical);
}

void subpacket_close(Run& r) {
  if (!r.jsonflag) return;
  json_close(r);
  json_close(r);
}

void nested_packet_open(Run& r, int tag, int len) {
  if (!r.jsonflag) return;
  json_field_open(r, "packet");
  json_key(r, "packet");
  json_open_object(r);
  json_member_int(r, "tag", tag);
  json_member_string(r, "tag_name", tag_name(r, tag));
  json_member_int(r, "body_length", len);
  json_key(r, "fields");
  json_open_array(r);
}

void nested_packet_close(Run& r) {
  if (!r.jsonflag) return;
  json_close(r);
  json_close(r);
  json_close(r);
}

void field_time(Run& r, string key, std::string_view label, time_t t) {
  if (r.jsonflag) {
    json_field_time(r, key, t);
    json_close(r);
    return;
  }
  time_line(r, label, t);
}

void field_mpi(Run& r, string key, std::string_view name) {
  int hi = Getc(r);
  int bits = hi * 256 + Getc(r);
  int bytes = (bits + 7) / 8;
  if (r.jsonflag) {
    json_field_open(r, key);
    json_member_int(r, "bits", bits);
    json_member_int(r, "length", bytes);
    json_octets_or_skip(r, r.iflag, bytes);
    json_close(r);
    return;
  }
  // "\t%s(%d bits) - ", and "..." in place of the octets without -i.
  char* d = line_begin(r);
  *d++ = '\t';
  d = put_view(d, name);
  *d++ = '(';
  d = put_view(put_decimal(d, bits), " bits) - ");
  if (r.iflag) {
    line_end(r, d, false);
    dump(r, bytes);
  } else {
    line_end(r, put_view(d, "..."), false);
    skip(r, bytes);
  }
  print_char(r, '\n');
}
