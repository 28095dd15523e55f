// The decoders: the packet framing and the subpacket walkers, the field
// printers of the types module, the computed fingerprints, the listing
// inside compressed data, and every packet and subpacket decoder reached
// through a registry.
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

// ---- inflate: listing inside compressed data (built with zlib and libbz2) ----

// Compressed data inside compressed data is listed while fewer compressed
// packets than this are open one inside the other; a deeper one is named and
// skipped, so that crafted input (a compression quine among it) cannot
// recurse without end.
constexpr int MAX_COMPRESSION_NESTING = 8;

// Lists the packets inside a compressed data packet of algorithm `alg` (0 to
// 3), whose algorithm octet has been read from a body of length `len`, then
// takes the rest of the body, so that the listing goes on after the packet.
// Closes the packet's record (packet_close_early) before the first packet
// inside.
void list_compressed(Run& r, int alg, int len);

void Compressed_Data_Packet(Run& r, int len);

// ---- packet: framing and subpacket walkers ----

void parse_packet(Run& r);
// The packet loop on the stream that the byte source delivers: lists packets
// up to the end of the stream at a header position, or up to a packet whose
// body runs to the end; returns whether it listed any packet.
bool list_packets(Run& r);

// How the framing read the length of the body being decoded (RFC 4880,
// 4.2): a length, partial chunks, or to the end of the stream (the old
// format's indeterminate length, or a length of 0xFFFFFFFF).
enum class BodyLength { fixed, partial, to_end };
BodyLength body_length(Run& r);
// The modern listing's length of the body being decoded, when fixed: the
// decoder is handed at most INT_MAX, this is the whole of it (up to
// 0xFFFFFFFF).
unsigned long long body_octets(Run& r);
// Called by a decoder that has read the whole body, further chunks
// included: the framing then reads no chunk of its own.
void body_taken(Run& r);
// The length of the next chunk of a partial body, read without listing it;
// sets `*more` when another chunk follows this one. A five-octet length is
// signed in the classic listing (0xFFFFFFFF is -1) and unsigned in the
// modern one.
long long read_chunk_len(Run& r, bool* more);

// How many compressed packets are open around the stream being listed.
int stream_depth(Run& r);
// The listing's texts of the header line: "%s(tag %d)" of a tag, and
// "(%d bytes)\n", written in place (line_begin); the name of a tag alone.
void print_tag(Run& r, int tag);
char* put_tag(Run& r, char* d, int tag);
char* put_length(char* d, int len);
string tag_name(Run& r, int tag);
funcptr tag_decoder(Run& r, int tag);

void parse_signature_subpacket(Run& r, std::string_view prefix, int tlen);
void parse_userattr_subpacket(Run& r, std::string_view prefix, int tlen);

// ---- types: field printers ----

void pub_algs(Run& r, unsigned int type);
void sym_algs(Run& r, unsigned int type);
void sym_algs2(Run& r, unsigned int type);
void comp_algs(Run& r, unsigned int type);
void hash_algs(Run& r, unsigned int type);
// The modern listing's AEAD algorithms (RFC 9580, section 9.6), and the
// nonce length of each (0 for an unknown one).
void aead_algs(Run& r, unsigned int type);
int aead_nonce_len(unsigned int type);
int iv_len(unsigned int type);

// Each reads a 4-octet time and writes it as the field row `f` (printer.h).
struct Field;
void time4(Run& r, const Field& f);
void sig_creation_time4(Run& r, const Field& f);
void sig_expiration_time4(Run& r, const Field& f);
void key_creation_time4(Run& r, const Field& f);
void key_expiration_time4(Run& r, const Field& f);

void ver(Run& r, int old_version, int new_version, int version);
void key_id(Run& r);
void fingerprint(Run& r);
int string_to_key(Run& r);
// An elliptic curve's object identifier (RFC 9580, section 9.2): its
// length octet and octets, as the field "curve" with the curve's name and the
// dotted form. False for the reserved lengths 0 and 0xFF, after which the
// key's layout is not known.
bool curve_oid(Run& r);

// ---- fingerprint: computed fingerprints and key IDs (the modern listing) ----

// Called by the modern listing's key decoders around the public part of a
// key packet: before its version octet is read, and once its last public
// field has been read. The second writes the fingerprint and key ID
// computed from the octets in between (in a build with Nettle).
void key_public_begin(Run& r);
void key_public_end(Run& r, int version);

// ---- keys ----

void Public_Key_Packet(Run& r, int len);
void Public_Subkey_Packet(Run& r, int len);
void Secret_Key_Packet(Run& r, int len);
void Secret_Subkey_Packet(Run& r, int len);
// The modern listing's key packets, which compute fingerprints.
void modern_Public_Key_Packet(Run& r, int len);
void modern_Secret_Key_Packet(Run& r, int len);

// ---- signature ----

// How many signatures are being decoded one inside the other right now.
int signature_depth(Run& r);
// The hash algorithm of the signature being decoded, once its octet has been
// read (0 before).
int signature_hash(Run& r);
void One_Pass_Signature_Packet(Run& r, int len);
void Signature_Packet(Run& r, int len);

// ---- subfunc: signature subpacket decoders ----

void signature_creation_time(Run& r, int len);
void signature_expiration_time(Run& r, int len);
void exportable_certification(Run& r, int len);
void trust_signature(Run& r, int len);
void regular_expression(Run& r, int len);
void revocable(Run& r, int len);
void key_expiration_time(Run& r, int len);
void additional_decryption_key(Run& r, int len);
void additional_decryption_key_any_version(Run& r, int len);
void preferred_symmetric_algorithms(Run& r, int len);
void revocation_key(Run& r, int len);
void revocation_key_any_version(Run& r, int len);
void issuer_key_ID(Run& r, int len);
void notation_data(Run& r, int len);
void preferred_hash_algorithms(Run& r, int len);
void preferred_compression_algorithms(Run& r, int len);
void key_server_preferences(Run& r, int len);
void preferred_key_server(Run& r, int len);
void primary_user_id(Run& r, int len);
void policy_URL(Run& r, int len);
void key_flags(Run& r, int len);
void signer_user_id(Run& r, int len);
void reason_for_revocation(Run& r, int len);
void features(Run& r, int len);
void signature_target(Run& r, int len);
void embedded_signature(Run& r, int len);
// The modern listing's subpackets (RFC 9580, section 5.2.3.7; LibrePGP,
// section 5.2.3).
void issuer_fingerprint(Run& r, int len);
void preferred_encryption_modes(Run& r, int len);
void intended_recipient_fingerprint(Run& r, int len);
void attested_certifications(Run& r, int len);
void key_block(Run& r, int len);
void preferred_aead_ciphersuites(Run& r, int len);
void literal_data_meta_hash(Run& r, int len);
void trust_alias(Run& r, int len);

// An embedded signature is decoded only while fewer signatures than this are
// being decoded one inside the other (the top-level one counts); deeper ones
// are skipped, so crafted input cannot exhaust the stack.
constexpr int MAX_SIGNATURE_NESTING = 32;

// ---- uatfunc: user attribute subpacket decoders ----

void image_attribute(Run& r, int len);

// ---- tagfuncs: session-key, data and plain packets ----

void Reserved(Run& r, int len);
void Public_Key_Encrypted_Session_Key_Packet(Run& r, int len);
void Symmetric_Key_Encrypted_Session_Key_Packet(Run& r, int len);
void Symmetrically_Encrypted_Data_Packet(Run& r, int len);
void Marker_Packet(Run& r, int len);
void Literal_Data_Packet(Run& r, int len);
void Trust_Packet(Run& r, int len);
void User_ID_Packet(Run& r, int len);
void User_Attribute_Packet(Run& r, int len);
void Symmetrically_Encrypted_and_MDC_Packet(Run& r, int len);
void Modification_Detection_Code_Packet(Run& r, int len);
void Private_Packet(Run& r, int len);
// The modern listing's packets: LibrePGP's OCB encrypted data (tag 20) and
// RFC 9580's padding (tag 21).
void OCB_Encrypted_Data_Packet(Run& r, int len);
void Padding_Packet(Run& r, int len);
