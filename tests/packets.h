// Builders for the packets and fields that tests compute instead of
// spelling out in hex: lengths, headers, fillers of a given size, and the
// listing of the version 4 signature that several tests wrap fields in.
#pragma once

#include <cstddef>
#include <string>

// A big-endian two- or four-octet number.
inline std::string be16(size_t n) { return {static_cast<char>(n >> 8 & 0xff), static_cast<char>(n & 0xff)}; }
inline std::string be32(size_t n) { return be16(n >> 16 & 0xffff) + be16(n & 0xffff); }

// A one-, two- or five-octet length, as in new-format packet headers
// (RFC 4880, 4.2.2) and signature subpackets (5.2.3.1).
inline std::string new_length(size_t n) {
  if (n < 192) return std::string(1, static_cast<char>(n));
  if (n < 8384) return {static_cast<char>(((n - 192) >> 8) + 192), static_cast<char>((n - 192) & 0xff)};
  return '\xff' + be32(n);
}

// A signature subpacket (RFC 4880, 5.2.3.1): the length counts the type
// octet. The five-octet form is used when the length needs it or when asked
// for.
inline std::string subpacket(int type, const std::string& body, bool five_octet = false) {
  size_t n = body.size() + 1;
  std::string h = five_octet ? '\xff' + be32(n) : new_length(n);
  return h + static_cast<char>(type) + body;
}

// A new-format packet header for a body of `n` octets.
inline std::string packet_header(int tag, size_t n) { return static_cast<char>(0xc0 | tag) + new_length(n); }

// A new-format packet around `body`.
inline std::string packet(int tag, const std::string& body) { return packet_header(tag, body.size()) + body; }

// An old-format reserved packet with a two-octet length: `total` octets in
// all, header included, so that what follows starts at octet `total`.
inline std::string filler(int total) {
  int body = total - 3;
  std::string s(static_cast<size_t>(total), '\xee');
  s[0] = '\x81';
  s[1] = static_cast<char>(body >> 8);
  s[2] = static_cast<char>(body & 0xff);
  return s;
}

inline std::string filler_out(int total) { return "Old: Reserved(tag 0)(" + std::to_string(total - 3) + " bytes)\n"; }

// The listing of the fixed parts of a version 4 binary-document RSA/SHA1
// signature:
//   04 00 01 02 | hashed length, area | unhashed length, area | ab cd | 00 00
// (the two octets ab cd are the hash prefix, 00 00 an RSA integer of 0 bits).
const std::string SIG_HEAD =
    "\tVer 4 - new\n"
    "\tSig type - Signature of a binary document(0x00).\n"
    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
    "\tHash alg - SHA1(hash 2)\n";
const std::string SIG_TAIL =
    "\tHash left 2 bytes - ab cd \n"
    "\tRSA m^d mod n(0 bits) - ...\n"
    "\t\t-> PKCS-1\n";
