// Decoders made from a list of fields. A packet whose body is a fixed
// sequence of fields (numbers, a time, the octets that remain) needs no
// decoder of its own: its tag's row in the registry names
// `list_layout<FIELDS>`, where FIELDS holds a field row and the form of each
// field, in the order of the wire, as Wireshark's dissectors name their
// header fields.
#pragma once

#include <climits>
#include <ctime>

#include "printer.h"
#include "run.h"

// How a field of a layout is read from the body.
enum class Take : unsigned char {
  number1,  // one octet
  number2,  // two octets, big-endian
  number4,  // four octets, big-endian
  time4,    // a four-octet time (RFC 4880, section 3.5)
  rest,     // the octets that remain of the body, in hex
};

struct LayoutField {
  Field row;
  Take take;
};

// Reads `n` octets as a big-endian number.
inline long long read_number(Run& r, int n) {
  long long v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | Getc(r);
  return v;
}

// The decoder of a body laid out as `Fields`; `len` is the body's length
// (-1 when it runs to the end of the input, which `rest` hands on as it is).
template <const auto& Fields>
void list_layout(Run& r, int len) {
  long long used = 0;
  for (const LayoutField& f : Fields) {
    switch (f.take) {
      case Take::number1:
      case Take::number2:
      case Take::number4: {
        int n = f.take == Take::number1 ? 1 : f.take == Take::number2 ? 2 : 4;
        print_number(r, f.row, read_number(r, n));
        used += n;
        break;
      }
      case Take::time4:
        print_time(r, f.row, static_cast<time_t>(read_number(r, 4)));
        used += 4;
        break;
      case Take::rest:
        print_octets(r, f.row, len < 0 ? len : clamp_len(len - used), OctetForm::hex);
        used = len;
        break;
    }
  }
}
