// The byte source (RFC 4880, section 4.2 and 6): the input as binary or
// radix-64 armor, the nested streams of compressed data, the tap that keeps
// what a key's fingerprint is computed over, and the fences that bound the
// modern listing's decoding. Its hot paths (Getc) are inline in run.h.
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

// ---- buffer: the byte source ----

int peek_input(Run& r);  // the first octet of the input, left in place (-1: empty)
// What the input was found to be, and the label of the armor's opening
// line ("PGP PUBLIC KEY BLOCK") once the armor has been found.
enum class InputKind { unknown, binary, armored };
InputKind input_kind(Run& r);
std::string_view armor_label(Run& r);
// The octets delivered so far by the stream being read (the input, or the
// contents of a compressed packet), skipped ones included.
inline unsigned long long stream_offset(Run& r);
inline int Getc1(Run& r);
inline int Getc(Run& r);
void Getc_resetlen(Run& r);
int Getc_getlen(Run& r);
void set_binary(Run& r);
template <bool Modern>
void set_armor(Run& r);
// The modern listing lists every armored block of the input, each as a
// stream of its own. Once the stream of a block has ended, this finds the
// next block and starts its stream, offsets from 0; false when the input
// holds no further block.
bool armor_next_block(Run& r);
int armor_block(Run& r);  // the number of the block being listed, from 1

// The framing of a clear-signed message (RFC 9580, section 7), read by the
// modern listing's armor search and handed to list_cleartext before the
// packets of the signature's block. The texts live until the next search.
struct CleartextHeader {
  std::string_view name;   // "Hash"
  std::string_view value;  // "SHA256" or "SHA256,SHA512"
  bool cut;                // the value was longer than what is kept
};
struct CleartextFraming {
  int block;  // the number of the armored block that follows, from 1
  std::span<const CleartextHeader> headers;
  long long headers_dropped;     // headers beyond the ones kept
  long long lines;               // lines of the signed text
  long long octets;              // its octets, dash-escapes removed, the final line end not counted
  long long hashed_octets;       // the same with trailing blanks removed and CR LF line ends
  long long dash_escaped;        // lines that were dash-escaped
  long long first_dash_escaped;  // the number of the first of them, from 1; 0 if none
  bool signature;                // an armored block follows the text
};
void list_cleartext(Run& r, const CleartextFraming& f);
// Takes up to `want` (> 0) octets at once: sets `*p` to them and returns
// their number (at least 1); the end of input is fatal as for Getc.
int Getc_run(Run& r, const byte** p, unsigned int want);
// The next octet, left in place (the block is refilled if need be); -1 when
// none comes before the innermost fence or the end of input, where the read
// that follows stops as it would have.
int Getc_peek(Run& r);
// Takes `len` octets and drops them, as that many calls of Getc would (none
// when `len` is 0 or less); on a regular file, octets behind the block may
// be passed over with a seek instead of being read.
inline void Getc_skip(Run& r, int len);
// What Getc_skip takes behind the block.
void Getc_skip_rest(Run& r, unsigned int n);

// The tap: keeps the octets that the stream being read delivers from
// tap_begin to tap_end, skipped ones included (while it is on, nothing is
// passed over with a seek). tap_end stops it and returns them; none when
// they were more than 64 KiB, or when the stream read at tap_end is not the
// one tapped.
void tap_begin(Run& r);
std::span<const byte> tap_end(Run& r);

namespace source_state {
struct HexCapture;
}
// The hex listing's capture (--hex, run.h; hex.cpp): the octets that the
// stream being read delivers, skipped ones included, from where it last
// restarted to where the stream stands.
void hex_capture_on(Run& r);
void hex_restart(Run& r);  // from where the stream stands

// ---- bounded decoding (the modern listing) ----
//
// In the modern listing the framing fences each packet body of a known
// length and the walkers each subpacket: a decoder that would read past the
// innermost fence stops there (FenceReached is thrown), a warning says so,
// and the listing resumes at the fence. The classic listing sets no fence.
struct FenceReached {};
void fence_push(Run& r, long long len);  // a fence `len` octets on (none when negative)
void fence_pop(Run& r);                  // takes the innermost fence away
// Skips what is left before the innermost fence and takes it away: as
// skip(body_left()) and fence_pop(), for the end of every fenced body.
void fence_end(Run& r);
// The octets before the innermost fence; -1 when there is none (the body
// runs to the end of the input), so that skip(body_left()) reads nothing.
int body_left(Run& r);

// As Getc_run, but the end of input returns 0 instead of ending the run.
int Getc1_run(Run& r, const byte** p, unsigned int want);

// The state of the byte source: its top reader, the block buffer that the
// reader refills, the octets of the block not yet delivered, and the octet
// counter. A stream's state is kept aside while a nested stream (the body of
// a compressed data packet) is read through the byte source, and a nested
// stream has a block buffer of its own, so that nothing needs copying.
struct ByteSource {
  reader top;
  byte* block;
  unsigned int size;
  byte* next;
  unsigned int avail;
  unsigned int count;
  unsigned long long block_offset;
  unsigned long long next_block_offset;
  int level;             // of nesting: 0 for the input
  unsigned int clipped;  // octets of the block behind a fence
};
void source_save(Run& r, ByteSource& s);
void source_restore(Run& r, const ByteSource& s);
// Starts a nested stream: the empty block buffer `block` of `size` octets,
// refilled by `top`, and the counter at 0. The stream that it replaces must
// have been saved first.
void source_open(Run& r, reader top, byte* block, unsigned int size);
