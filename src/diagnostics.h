// The diagnostics: every message that vorpex writes to standard error after
// the program name and ": ". Each is the printf format that the source hands
// to warning or warn_exit, named here so that the compiler still checks it
// against its arguments; DIAGNOSTICS lists them all, for the fuzz target and
// the tests, which match messages against it and check that the README, the
// man page and docs/compression.md document each one.
#pragma once

#include <array>
#include <string_view>

namespace diagnostic {

// Fatal: the run ends with status 1.
inline constexpr char CANT_OPEN[] = "can't open %s.";
inline constexpr char CANT_OPEN_WHY[] = "can't open %s: %s.";
inline constexpr char BINARY_NOT_ALLOWED[] = "binary input is not allowed.";
inline constexpr char UNEXPECTED_EOF[] = "unexpected end of file.";
inline constexpr char NO_ARMOR_BOUNDARY[] = "can't find PGP armor boundary.";
inline constexpr char NO_ARMOR[] = "can't find PGP armor.";
inline constexpr char UNKNOWN_VERSION[] = "unknown version (%d).";
inline constexpr char CANT_UNCOMPRESS[] = "can't uncompress without zlib/bzip2.";
inline constexpr char READ_ERROR[] = "read error: %s.";
inline constexpr char WRITE_ERROR[] = "write error: %s.";
inline constexpr char CORRUPT_COMPRESSED[] = "corrupt compressed data.";
inline constexpr char TRUNCATED_COMPRESSED[] = "truncated compressed data.";
inline constexpr char FENCES_NESTED[] = "fences nested too deeply.";
inline constexpr char JSON_NESTED[] = "JSON nesting too deep.";

// Warnings: the listing goes on.
inline constexpr char ILLEGAL_RADIX64_CHARACTER[] = "illegal radix64 character.";
inline constexpr char ILLEGAL_RADIX64_LENGTH[] = "illegal radix64 length.";
inline constexpr char SIGNATURE_NESTED[] = "embedded signature nested too deeply.";
inline constexpr char COMPRESSION_NESTED[] = "compressed data nested too deeply.";
inline constexpr char PACKET_TOO_SHORT[] = "packet body too short for its fields.";
inline constexpr char SUBPACKET_TOO_SHORT[] = "subpacket too short for its fields.";
inline constexpr char SUBPACKET_PAST_AREA[] = "subpacket runs past the end of its area.";
inline constexpr char MATERIAL_MISCOUNTED[] = "public key material of %lld octets, not the %d of its count.";
inline constexpr char ILLEGAL_ARMOR_CHECKSUM[] = "illegal armor checksum.";
inline constexpr char ARMOR_CHECKSUM_MISMATCH[] = "armor checksum mismatch.";
inline constexpr char S2K_MISCOUNTED[] = "S2K parameters of %lld octets, not the %d of their count.";
inline constexpr char MPI_NOT_CANONICAL[] = "non-canonical MPI: %d bits given, %d in its integer.";
inline constexpr char MPI_LEADING_ZERO[] = "non-canonical MPI: %d bits given, its first octet zero.";
inline constexpr char CLEARTEXT_UNKNOWN_HEADER[] = "unknown armor header in a clear-signed message.";
inline constexpr char CLEARTEXT_HEADER_CUT[] = "armor header of a clear-signed message cut after 256 octets.";
inline constexpr char CLEARTEXT_NO_BLANK_LINE[] = "no blank line after the armor headers of a clear-signed message.";
inline constexpr char CLEARTEXT_NOT_ESCAPED[] =
    "line of a clear-signed message starts with a dash but is not dash-escaped.";
inline constexpr char CLEARTEXT_NOT_SIGNATURE[] = "clear-signed message followed by an armor that is not a signature.";
inline constexpr char CLEARTEXT_NO_SIGNATURE[] = "clear-signed message without its signature.";

}  // namespace diagnostic

enum class Severity { fatal, warning };

struct Diagnostic {
  const char* format;
  Severity severity;
  bool compression_only;  // given only by a build with zlib and libbz2
  bool modern_only;       // given only by the modern listing (--modern, --json)
};

inline constexpr std::array<Diagnostic, 33> DIAGNOSTICS = {{
    {diagnostic::CANT_OPEN, Severity::fatal, false, false},
    {diagnostic::CANT_OPEN_WHY, Severity::fatal, false, true},
    {diagnostic::BINARY_NOT_ALLOWED, Severity::fatal, false, false},
    {diagnostic::UNEXPECTED_EOF, Severity::fatal, false, false},
    {diagnostic::NO_ARMOR_BOUNDARY, Severity::fatal, false, false},
    {diagnostic::NO_ARMOR, Severity::fatal, false, false},
    {diagnostic::UNKNOWN_VERSION, Severity::fatal, false, false},
    {diagnostic::CANT_UNCOMPRESS, Severity::fatal, false, false},
    {diagnostic::READ_ERROR, Severity::fatal, false, false},
    {diagnostic::WRITE_ERROR, Severity::fatal, false, false},
    {diagnostic::CORRUPT_COMPRESSED, Severity::fatal, true, false},
    {diagnostic::TRUNCATED_COMPRESSED, Severity::fatal, true, false},
    {diagnostic::FENCES_NESTED, Severity::fatal, false, true},
    {diagnostic::JSON_NESTED, Severity::fatal, false, true},
    {diagnostic::ILLEGAL_RADIX64_CHARACTER, Severity::warning, false, false},
    {diagnostic::ILLEGAL_RADIX64_LENGTH, Severity::warning, false, false},
    {diagnostic::SIGNATURE_NESTED, Severity::warning, false, false},
    {diagnostic::COMPRESSION_NESTED, Severity::warning, true, false},
    {diagnostic::PACKET_TOO_SHORT, Severity::warning, false, true},
    {diagnostic::SUBPACKET_TOO_SHORT, Severity::warning, false, true},
    {diagnostic::SUBPACKET_PAST_AREA, Severity::warning, false, true},
    {diagnostic::MATERIAL_MISCOUNTED, Severity::warning, false, true},
    {diagnostic::S2K_MISCOUNTED, Severity::warning, false, true},
    {diagnostic::MPI_NOT_CANONICAL, Severity::warning, false, true},
    {diagnostic::MPI_LEADING_ZERO, Severity::warning, false, true},
    {diagnostic::CLEARTEXT_UNKNOWN_HEADER, Severity::warning, false, true},
    {diagnostic::CLEARTEXT_HEADER_CUT, Severity::warning, false, true},
    {diagnostic::CLEARTEXT_NO_BLANK_LINE, Severity::warning, false, true},
    {diagnostic::CLEARTEXT_NOT_ESCAPED, Severity::warning, false, true},
    {diagnostic::CLEARTEXT_NOT_SIGNATURE, Severity::warning, false, true},
    {diagnostic::CLEARTEXT_NO_SIGNATURE, Severity::warning, false, true},
    {diagnostic::ILLEGAL_ARMOR_CHECKSUM, Severity::warning, false, true},
    {diagnostic::ARMOR_CHECKSUM_MISMATCH, Severity::warning, false, true},
}};

// Whether `message` is what `format` gives for some arguments: "%d" and
// "%lld" stand for a decimal number, "%s" for any text of at least one
// character.
constexpr bool diagnostic_matches(std::string_view format, std::string_view message) {
  while (!format.empty()) {
    if (format.substr(0, 2) == "%d" || format.substr(0, 4) == "%lld") {
      size_t n = !message.empty() && message[0] == '-' ? 1 : 0;
      const size_t digits = n;
      while (n < message.size() && message[n] >= '0' && message[n] <= '9') ++n;
      if (n == digits) return false;
      format.remove_prefix(format[1] == 'd' ? 2 : 4);
      message.remove_prefix(n);
    } else if (format.substr(0, 2) == "%s") {
      format.remove_prefix(2);
      for (size_t n = 1; n <= message.size(); ++n)
        if (diagnostic_matches(format, message.substr(n))) return true;
      return false;
    } else {
      if (message.empty() || message[0] != format[0]) return false;
      format.remove_prefix(1);
      message.remove_prefix(1);
    }
  }
  return message.empty();
}
