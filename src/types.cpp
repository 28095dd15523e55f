// Field printers: algorithm names (RFC 4880, section 9), times (section
// 3.5), versions, key IDs, fingerprints, string-to-key specifiers (section
// 3.7) and multiprecision integers (section 3.2).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calendar.h"
#include "decoders.h"
#include "output.h"
#include "printer.h"
#include "registry.h"
#include "run.h"
#include "source.h"

using namespace types_state;

namespace {

inline time_t read_time4(Run& r) {
  time_t t = 0;
  for (int i = 0; i < 4; ++i) t = t * 256 + Getc(r);
  return t;
}

}  // namespace

void pub_algs(Run& r, unsigned int type) { field_enum(r, "public_key_algorithm", "\tPub alg - ", PUB_NAMES, type); }

void sym_algs(Run& r, unsigned int type) { field_enum(r, "symmetric_algorithm", "\tSym alg - ", SYM_NAMES, type); }

void sym_algs2(Run& r, unsigned int type) { print_name(r, SYM_NAMES, type); }

void comp_algs(Run& r, unsigned int type) { field_enum(r, "compression_algorithm", "\tComp alg - ", COMP_NAMES, type); }

void hash_algs(Run& r, unsigned int type) { field_enum(r, "hash_algorithm", "\tHash alg - ", HASH_NAMES, type); }

void aead_algs(Run& r, unsigned int type) { field_enum(r, "aead_algorithm", "\tAEAD alg - ", AEAD_NAMES, type); }

void time4(Run& r, string key, std::string_view str) { field_time(r, key, str, read_time4(r)); }

void sig_creation_time4(Run& r, string key, std::string_view str) {
  r.input.types.sig_creation_time = read_time4(r);
  field_time(r, key, str, r.input.types.sig_creation_time);
}

void sig_expiration_time4(Run& r, string key, std::string_view str) {
  field_time(r, key, str, r.input.types.sig_creation_time + read_time4(r));
}

void key_creation_time4(Run& r, string key, std::string_view str) {
  r.input.types.key_creation_time = read_time4(r);
  field_time(r, key, str, r.input.types.key_creation_time);
}

void key_expiration_time4(Run& r, string key, std::string_view str) {
  field_time(r, key, str, r.input.types.key_creation_time + read_time4(r));
}

void ver(Run& r, int old_version, int new_version, int version) {
  // JSON names every version as the key and signature packets do: "new",
  // "old" or "unknown".
  std::string_view before = "\tUnknown version(";
  string name = "unknown";
  if (new_version != -1 && new_version == version) {
    before = "\tNew version(";
    name = "new";
  } else if (old_version != -1 && old_version == version) {
    before = "\tOld version(";
    name = "old";
  }
  field_named_decimal(r, "version", version, name, before, ")\n");
}

void key_id(Run& r) { field_key_id(r, "key_id", "\tKey ID - "); }

void fingerprint(Run& r) { field_hex(r, "fingerprint", "\tFingerprint - ", 20); }

namespace {

void s2k_hash_line(Run& r) {
  indent(r);
  hash_algs(r, static_cast<unsigned int>(Getc(r)));
}

void s2k_salt_line(Run& r) { field_hex(r, "salt", "\t\tSalt - ", 8); }

// RFC 4880, section 3.7.1.3: the coded count.
void s2k_count_line(Run& r) {
  int c = Getc(r);
  int count = (16 + (c & 15)) << ((c >> 4) + 6);
  field_begin(r, "count", "\t\tCount - ");
  field_part_decimal(r, "value", count, "", "");
  field_part_decimal(r, "coded", c, "(coded count ", ")");
  field_end(r);
}

// RFC 9580, section 3.7.1.4: a 16-octet salt, the number of passes t, the
// degree of parallelism p and the memory size as an exponent: 2^m KiB.
void s2k_argon2_lines(Run& r) {
  field_hex(r, "salt", "\t\tSalt - ", 16);
  field_decimal(r, "passes", "\t\tPasses - ", Getc(r), "\n");
  field_decimal(r, "parallelism", "\t\tParallelism - ", Getc(r), "\n");
  int m = Getc(r);
  field_begin(r, "memory", "\t\tMemory - ");
  // The RFC allows exponents up to 31; a larger one is shown but not
  // raised, so that it cannot overflow.
  if (m < 63)
    field_part_decimal(r, "kib", 1LL << m, "", " KiB");
  else
    field_part_text(r, "kib", -1, "too large");
  field_part_decimal(r, "encoded", m, "(encoded m ", ")");
  field_end(r);
}

}  // namespace

int string_to_key(Run& r) {
  int type = Getc(r);
  unsigned int value = static_cast<unsigned int>(type);
  S2kLayout layout = s2k_layout(r, type);
  if (layout == S2kLayout::line_only || layout == S2kLayout::gnupg) {
    field_enum(r, "s2k", "\t", S2K_TYPE_NAMES, value);
    if (layout == S2kLayout::line_only) return 1;
    // GnuPG's private extension: secret parts kept elsewhere, no IV.
    skip(r, 5);
    return 0;
  }
  field_enum_open(r, "s2k", "\t", S2K_TYPE_NAMES, value, ":\n");
  switch (layout) {
    case S2kLayout::argon2: s2k_argon2_lines(r); break;
    case S2kLayout::simple: s2k_hash_line(r); break;
    case S2kLayout::salted:
      s2k_hash_line(r);
      s2k_salt_line(r);
      break;
    case S2kLayout::iterated:
      s2k_hash_line(r);
      s2k_salt_line(r);
      s2k_count_line(r);
      break;
    case S2kLayout::line_only:
    case S2kLayout::gnupg: break;
  }
  field_close(r);
  return 1;
}

void multi_precision_integer(Run& r, string key, std::string_view str) { field_mpi(r, key, str); }

namespace {

// The curves of RFC 9580, section 9.2, and those that LibrePGP and others
// use in keys of algorithms 18, 19 and 22, by their dotted object identifier.
struct Curve {
  std::string_view oid;
  std::string_view name;
};

// clang-format off
constexpr std::array<Curve, 14> CURVES = {{
    {"1.2.840.10045.3.1.7", "NIST P-256"},
    {"1.3.132.0.34", "NIST P-384"},
    {"1.3.132.0.35", "NIST P-521"},
    {"1.3.36.3.3.2.8.1.1.7", "brainpoolP256r1"},
    {"1.3.36.3.3.2.8.1.1.11", "brainpoolP384r1"},
    {"1.3.36.3.3.2.8.1.1.13", "brainpoolP512r1"},
    {"1.3.6.1.4.1.11591.15.1", "Ed25519Legacy"},
    {"1.3.6.1.4.1.3029.1.5.1", "Curve25519Legacy"},
    // LibrePGP's: the identifiers of RFC 8410, for version 5 keys.
    {"1.3.101.110", "LibrePGP Curve25519"},
    {"1.3.101.111", "LibrePGP X448"},
    {"1.3.101.112", "LibrePGP Ed25519"},
    {"1.3.101.113", "LibrePGP Ed448"},
    // In neither document, but found in keys.
    {"1.3.132.0.10", "secp256k1"},
    {"1.2.156.10197.1.301", "SM2"},
}};
// clang-format on

// The longest object identifier: its length octet is 1 to 254.
constexpr int MAX_OID = 254;

// Writes the dotted form of the DER contents `oid` into `out` (room for 4
// characters an octet and 2 more, which the longest form needs); false when
// the octets are not a minimal encoding of arcs that fit in 64 bits.
// Appends `v` in decimal, after `dot` when it is not NUL, to the text of
// `at` characters in `out`, keeping it NUL-terminated; false when `room`
// does not hold it.
bool append_arc(char* out, size_t room, size_t* at, char dot, uint64_t v) {
  char digits[21];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  size_t need = n + (dot ? 1 : 0);
  if (need >= room - *at) return false;
  char* d = out + *at;
  if (dot) *d++ = dot;
  while (n > 0) *d++ = digits[--n];
  *d = '\0';
  *at += need;
  return true;
}

bool dotted_oid(const byte* oid, int len, char* out, size_t room) {
  size_t at = 0;
  uint64_t arc = 0;
  bool first = true;
  for (int i = 0; i < len; ++i) {
    if (arc == 0 && oid[i] == 0x80) return false;  // a leading zero septet
    if (arc >> 57 != 0) return false;
    arc = arc << 7 | (oid[i] & 0x7f);
    if (oid[i] & 0x80) continue;
    if (first) {
      // The first subidentifier holds two arcs: 40 * X + Y, X of 0 to 2.
      uint64_t top = arc < 80 ? arc / 40 : 2;
      if (!append_arc(out, room, &at, '\0', top) || !append_arc(out, room, &at, '.', arc - top * 40)) return false;
      first = false;
    } else if (!append_arc(out, room, &at, '.', arc)) {
      return false;
    }
    arc = 0;
  }
  // The last octet must end an arc.
  return !first && (oid[len - 1] & 0x80) == 0;
}

}  // namespace

bool curve_oid(Run& r) {
  int octets = Getc(r);
  if (octets == 0 || octets == 0xff) {
    field_named_decimal(r, "curve", octets, "reserved", "\tCurve - reserved(OID length ", ")\n");
    return false;
  }
  size_t len = static_cast<size_t>(octets);
  std::array<byte, MAX_OID> oid{};
  for (size_t i = 0; i < len; ++i) oid[i] = static_cast<byte>(Getc(r));

  std::array<char, 4 * MAX_OID + 8> dotted{};
  std::array<char, sizeof dotted + 64> text{};
  std::string_view name;
  int n;
  if (dotted_oid(oid.data(), octets, dotted.data(), dotted.size())) {
    for (const Curve& c : CURVES)
      if (c.oid == dotted.data()) name = c.name;
    // "%s(%s)": the name (or "unknown") and the dotted form.
    std::string_view shown_name = name.empty() ? std::string_view("unknown") : name;
    std::string_view arcs(dotted.data());
    char* d = text.data();
    std::memcpy(d, shown_name.data(), shown_name.size());
    d += shown_name.size();
    *d++ = '(';
    std::memcpy(d, arcs.data(), arcs.size());
    d += arcs.size();
    *d++ = ')';
    n = static_cast<int>(d - text.data());
  } else {
    // Not arcs: the octets in hex.
    constexpr char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < len; ++i) {
      dotted[2 * i] = digits[oid[i] >> 4];
      dotted[2 * i + 1] = digits[oid[i] & 15];
    }
    dotted[2 * len] = '\0';
    n = std::snprintf(text.data(), text.size(), "unknown(hex %s)", dotted.data());
  }
  std::string_view shown(text.data(), n > 0 ? static_cast<size_t>(n) : 0);
  field_string(r, "curve", "\tCurve - ", dotted.data(), name, shown);
  return true;
}
