// The JSON writer behind the field layer: members, values and nesting
// levels of the record being written. Only the field layer and the JSON
// sink use these; decoders write through the field calls.
#pragma once

#include <string_view>

#include "output.h"
#include "printer.h"
#include "vorpex.h"

// Opens an object or array as the next value (after json_key or as an
// element of the array that is open); json_close closes the innermost.
void json_open_object(Run& r);
void json_open_array(Run& r);
void json_close(Run& r);
// Closes levels until `depth` are open.
void json_close_to(Run& r, size_t depth);
size_t json_depth(Run& r);
// Ends a streamed string left open and closes levels until `depth` are open.
void json_recover(Run& r, size_t depth);

// A member's key; `key` is a constant snake_case name (nothing to escape).
void json_key(Run& r, std::string_view key);
// Values.
void json_int(Run& r, long long v);
void json_bool(Run& r, bool v);
void json_null(Run& r);
void json_string(Run& r, std::string_view s);          // escaped; `s` must be UTF-8
void json_element_string(Run& r, std::string_view s);  // as the next element of the array that is open
// A member and its value at once.
void json_member_int(Run& r, std::string_view key, long long v);
void json_member_string(Run& r, std::string_view key, std::string_view s);
// The octets of `o` as a string of lowercase hex digits.
void json_hex(Run& r, Octets o);
// The octets of `o` as the member "text" (a JSON string) when they are
// UTF-8, and as "hex" otherwise.
void json_text_member(Run& r, Octets o);
// A time: the members "value" (seconds) and "time" (RFC 3339, UTC).
void json_time_members(Run& r, time_t t);

// A field's octets: a range of the stream that holds its packet.
struct OctetRange {
  unsigned long long offset;
  unsigned long long length;
};
// The length of a range that json_field_open leaves out: written as the
// member "length" when the field closes, once its octets are read.
constexpr unsigned long long LENGTH_AT_CLOSE = ~0ull;
// The offset of a field that has no range: a computed one (a fingerprint).
constexpr unsigned long long NO_RANGE = ~0ull;

// The object of field `f` as the next member of the fields object that is
// open, "key":{"offset":O,"length":L (a list field's as the next element
// of its array, which the first opens); closed by json_close.
void json_field_open(Run& r, const Field& f, OctetRange range);
// As json_field_open with "value" `v`, and "name" unless `name` is empty.
// `plain`: the name is known to need no escape (a table's, json_plain).
void json_field_value_name(Run& r, const Field& f, OctetRange range, long long v, std::string_view name,
                           bool plain = false);
// Whole fields, closed: "value" `v` and "name" unless empty; a time's
// "value" and "time" (RFC 3339, UTC); a range alone.
void json_field_value(Run& r, const Field& f, OctetRange range, long long v, std::string_view name, bool plain = false);
void json_field_time(Run& r, const Field& f, OctetRange range, time_t t);
void json_field_range(Run& r, const Field& f, OctetRange range);
// A field of text (json_text_member), closed.
void json_field_text(Run& r, const Field& f, OctetRange range, Octets o);
// The end of a packet record whose fields have closed: its "length", the
// warnings, and the end of its line.
void json_packet_record_close(Run& r, unsigned long long length);
// The member "fields" and its object, left open; json_close_fields closes
// it, with the array of a list field that is open in it.
void json_open_fields(Run& r);
void json_close_fields(Run& r);
// The object of a subpacket as the next element of the array that is open,
// up to its fields object, which is left open: "offset", "header" (its
// length and type octets), "area" (unless null), "type", "name" (null when
// empty; a table's, json_plain), "critical" and "body_length". Its length
// and warnings are written when it closes.
void json_subpacket_open(Run& r, string area, OctetRange header, int len, int type, std::string_view name,
                         bool critical);
// The end of a container whose fields object or subpackets array is the
// innermost level: that level, the subpacket's warnings (`subpacket`), the
// container's "length" to `end`, and its object.
void json_container_close(Run& r, unsigned long long end, bool subpacket);
// A range alone as a member: "key":{"offset":O,"length":L}.
void json_member_range(Run& r, std::string_view key, OctetRange range);
// The start of the range of the object that is the innermost level, kept
// until it closes (a subpacket area's, a subpacket's).
void json_set_start(Run& r, unsigned long long offset);
unsigned long long json_start_of(Run& r);
// The armor record of the block being read, written at the block's end
// with the warnings of its armor.
void json_armor_record(Run& r);
// The warnings of a subpacket: those that come after the mark, set when its
// object opens, are written as its member "warnings" before it closes.
void json_mark_warnings(Run& r);
void json_member_warnings_since_mark(Run& r);
// Whether the innermost level takes members (an object, or a list's array
// that a member closes).
bool json_in_object(Run& r);

// A record: the object of one line. json_record_close closes what is open
// in it, writes the pending warnings and the member "error" when `error` is
// given, and ends the line.
void json_record_open(Run& r, string kind);
void json_record_close(Run& r, const char* error = nullptr);
// A packet record up to its fields array, which is left open: index,
// offset, depth, header, tag, tag name and body length. A header cut off by
// the end of the input (`complete` false) has its octets so far, and
// neither its length form nor a body length.
void json_packet_open(Run& r, const PacketHeader& h, bool complete);
// The packet records written so far, for the index of the next.
long long json_packet_count(Run& r);

// The field layer's side of the sink (field.cpp): the call that warn_exit
// makes before the run unwinds, while the header being read
// (if any) is still in place, so that a header cut off by the end of the
// input is written as a packet record that the error then closes.
void json_fatal(Run& r);
