// Radix-64 text for armored test inputs (RFC 4880, section 6), so that a
// case states its octets in hex and wraps them in armor as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline const std::string ARMOR_BEGIN = "-----BEGIN PGP MESSAGE-----\n";
inline const std::string ARMOR_END = "-----END PGP MESSAGE-----\n";

// The RFC 4648 encoding of `octets`; a last group of one or two octets is
// padded with '=' when `pad` is set and left short otherwise.
inline std::string radix64(std::string_view octets, bool pad = true) {
  static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (size_t i = 0; i < octets.size(); i += 3) {
    size_t n = octets.size() - i < 3 ? octets.size() - i : 3;
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(octets[i + k]) : 0u);
    for (size_t k = 0; k < n + 1; ++k) s += DIGITS[(v >> (18 - 6 * k)) & 63];
    if (pad) s.append(3 - n, '=');
  }
  return s;
}

// The encoding of `octets` in data lines of 64 characters, each ending in
// `eol`.
inline std::string radix64_lines(std::string_view octets, bool pad = true, const std::string& eol = "\n") {
  std::string text = radix64(octets, pad);
  std::string s;
  for (size_t i = 0; i < text.size(); i += 64) s += text.substr(i, 64) + eol;
  return s;
}

// The checksum line: '=' and the encoding of the CRC-24 of RFC 4880, 6.1.
inline std::string checksum_line(std::string_view octets) {
  uint32_t crc = 0xB704CE;
  for (unsigned char c : octets) {
    crc ^= static_cast<uint32_t>(c) << 16;
    for (int i = 0; i < 8; ++i) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  std::string v{static_cast<char>(crc >> 16 & 0xff), static_cast<char>(crc >> 8 & 0xff), static_cast<char>(crc & 0xff)};
  std::string line = "=";
  line += radix64(v);
  line += '\n';
  return line;
}

// A whole armored message as gpg writes one: the opening line, a header
// line, the blank line, the data, the checksum line and the tail line.
inline std::string armor(std::string_view octets) {
  return ARMOR_BEGIN + "Comment: test\n\n" + radix64_lines(octets) + checksum_line(octets) + ARMOR_END;
}
