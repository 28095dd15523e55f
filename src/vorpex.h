// vorpex: an inspector for OpenPGP packet streams (RFC 4880).
//
// Declarations shared by the modules: the option flags, the byte source,
// the output layer, the diagnostics, the body byte printers, the field
// printers and every packet decoder reached through a dispatch table.
#pragma once

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "diagnostics.h"

using string = const char*;
using byte = unsigned char;

// A body decoder: takes the body length (-1 when the body runs to the end
// of the input) and returns nothing.
using funcptr = void (*)(int len);

// A reader of the byte source's chain: stores at most `max` items at `p` and
// returns their number; 0 means that the input has ended.
using reader = int (*)(byte* p, unsigned int max);

// ---- vorpex: the run, options, diagnostics, output, body byte printers ----

// One complete run of the program, callable in-process: parses `argv`, lists
// the stream read from `in` (or from the file operand) to `out`, writes
// diagnostics to `err`, and returns the exit status. All module state is
// reset at the start of each run.
int vorpex_run(int argc, char** argv, FILE* in, FILE* out, FILE* err);

extern int aflag, gflag, iflag, lflag, mflag, pflag, uflag;

[[gnu::format(printf, 1, 2)]] void warning(string fmt, ...);
[[noreturn, gnu::format(printf, 1, 2)]] void warn_exit(string fmt, ...);

// Output layer over the run's output stream. `fmt` is a literal (the build's
// -Wformat-nonliteral makes anything else an error): its parsed form is kept
// by its address.
[[gnu::format(printf, 1, 2)]] void print(string fmt, ...);
void print_char(char c);    // writes one character
void print_decimal(int v);  // writes `v` as "%d" does, for the hottest lines
void print_bytes(const char* p, size_t n);
// Inline, so that the length of a constant text is known when compiling.
inline void print_text(string s) { print_bytes(s, std::strlen(s)); }  // writes `s` unchanged
inline void put(string s) {                                           // writes `s` and a newline
  print_text(s);
  print_char('\n');
}

// Body byte printers: each takes exactly `len` octets through the byte source
// when `len` is positive and none otherwise; none prints a newline.
void skip(int len);
void dump(int len);
void pdump(int len);
void kdump(int len);
void gdump(int len);

// Remaining lengths come from wire values and may be far out of range; they
// are formed in 64 bits and clamped to int, so a negative result stays
// negative (and reads nothing) instead of overflowing.
constexpr int clamp_len(long long v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// ---- buffer: the byte source and the compressed data packet ----

void buffer_reset(FILE* in);
int peek_input();  // the first octet of the input, left in place (-1: empty)
int Getc1();
int Getc();
void Getc_resetlen();
int Getc_getlen();
void set_binary();
void set_armor();
// Takes up to `want` (> 0) octets at once: sets `*p` to them and returns
// their number (at least 1); the end of input is fatal as for Getc.
int Getc_run(const byte** p, unsigned int want);
// Takes `len` octets and drops them, as that many calls of Getc would (none
// when `len` is 0 or less); on a regular file, octets behind the block may
// be passed over with a seek instead of being read.
void Getc_skip(int len);

void Compressed_Data_Packet(int len);

// As Getc_run, but the end of input returns 0 instead of ending the run.
int Getc1_run(const byte** p, unsigned int want);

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
};
void source_save(ByteSource& s);
void source_restore(const ByteSource& s);
// Starts a nested stream: the empty block buffer `block` of `size` octets,
// refilled by `top`, and the counter at 0. The stream that it replaces must
// have been saved first.
void source_open(reader top, byte* block, unsigned int size);

// ---- inflate: listing inside compressed data (built with zlib and libbz2) ----

#ifdef VORPEX_COMPRESSION
constexpr bool compression_built = true;
#else
constexpr bool compression_built = false;
#endif

// Compressed data inside compressed data is listed while fewer compressed
// packets than this are open one inside the other; a deeper one is named and
// skipped, so that crafted input (a compression quine among it) cannot
// recurse without end.
constexpr int MAX_COMPRESSION_NESTING = 8;

void inflate_reset();
// Lists the packets inside a compressed data packet of algorithm `alg` (0 to
// 3), whose algorithm octet has been read from a body of length `len`, then
// takes the rest of the body, so that the listing goes on after the packet.
void list_compressed(int alg, int len);

// ---- packet: framing and subpacket walkers ----

void parse_packet();
// The packet loop on the stream that the byte source delivers: lists packets
// up to the end of the stream at a header position, or up to a packet whose
// body runs to the end; returns whether it listed any packet.
bool list_packets();

// How the framing read the length of the body being decoded (RFC 4880,
// 4.2): a length, partial chunks, or to the end of the stream (the old
// format's indeterminate length, or a length of 0xFFFFFFFF).
enum class BodyLength { fixed, partial, to_end };
BodyLength body_length();
// Called by a decoder that has read the whole body, further chunks
// included: the framing then reads no chunk of its own.
void body_taken();
// The length of the next chunk of a partial body, read without listing it;
// sets `*more` when another chunk follows this one.
int read_chunk_len(bool* more);

void parse_signature_subpacket(string prefix, int tlen);
void parse_userattr_subpacket(string prefix, int tlen);

// ---- types: field printers ----

void types_reset();
void pub_algs(unsigned int type);
void sym_algs(unsigned int type);
void sym_algs2(unsigned int type);
void comp_algs(unsigned int type);
void hash_algs(unsigned int type);
int iv_len(unsigned int type);

void time4(string str);
void sig_creation_time4(string str);
void sig_expiration_time4(string str);
void key_creation_time4(string str);
void key_expiration_time4(string str);

void ver(int old_version, int new_version, int version);
void key_id();
void fingerprint();
int string_to_key();
void multi_precision_integer(string str);

// ---- keys ----

void keys_reset();
void Public_Key_Packet(int len);
void Public_Subkey_Packet(int len);
void Secret_Key_Packet(int len);
void Secret_Subkey_Packet(int len);

// ---- signature ----

void signature_reset();
// How many signatures are being decoded one inside the other right now.
int signature_depth();
void One_Pass_Signature_Packet(int len);
void Signature_Packet(int len);

// ---- subfunc: signature subpacket decoders ----

void signature_creation_time(int len);
void signature_expiration_time(int len);
void exportable_certification(int len);
void trust_signature(int len);
void regular_expression(int len);
void revocable(int len);
void key_expiration_time(int len);
void additional_decryption_key(int len);
void preferred_symmetric_algorithms(int len);
void revocation_key(int len);
void issuer_key_ID(int len);
void notation_data(int len);
void preferred_hash_algorithms(int len);
void preferred_compression_algorithms(int len);
void key_server_preferences(int len);
void preferred_key_server(int len);
void primary_user_id(int len);
void policy_URL(int len);
void key_flags(int len);
void signer_user_id(int len);
void reason_for_revocation(int len);
void features(int len);
void signature_target(int len);
void embedded_signature(int len);

// An embedded signature is decoded only while fewer signatures than this are
// being decoded one inside the other (the top-level one counts); deeper ones
// are skipped, so crafted input cannot exhaust the stack.
constexpr int MAX_SIGNATURE_NESTING = 32;

// ---- uatfunc: user attribute subpacket decoders ----

void image_attribute(int len);

// ---- tagfuncs: session-key, data and plain packets ----

void tagfuncs_reset();
void Reserved(int len);
void Public_Key_Encrypted_Session_Key_Packet(int len);
void Symmetric_Key_Encrypted_Session_Key_Packet(int len);
void Symmetrically_Encrypted_Data_Packet(int len);
void Marker_Packet(int len);
void Literal_Data_Packet(int len);
void Trust_Packet(int len);
void User_ID_Packet(int len);
void User_Attribute_Packet(int len);
void Symmetrically_Encrypted_and_MDC_Packet(int len);
void Modification_Detection_Code_Packet(int len);
void Private_Packet(int len);
