// Field printers: algorithm names (RFC 4880, section 9), times (section
// 3.5), versions, key IDs, fingerprints, string-to-key specifiers (section
// 3.7) and multiprecision integers (section 3.2).
#include <array>
#include <cstdint>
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

constexpr Field PUB_ALG{"public_key_algorithm", "\tPub alg - "};
constexpr Field SYM_ALG{"symmetric_algorithm", "\tSym alg - "};
constexpr Field COMP_ALG{"compression_algorithm", "\tComp alg - "};
constexpr Field HASH_ALG{"hash_algorithm", "\tHash alg - "};
constexpr Field AEAD_ALG{"aead_algorithm", "\tAEAD alg - "};

// JSON names every version as the key and signature packets do: "new",
// "old" or "unknown".
constexpr Field NEW_VERSION{"version", "\tNew version(", ")\n", Digits::decimal, FieldKind::bare};
constexpr Field OLD_VERSION{"version", "\tOld version(", ")\n", Digits::decimal, FieldKind::bare};
constexpr Field UNKNOWN_VERSION{"version", "\tUnknown version(", ")\n", Digits::decimal, FieldKind::bare};

constexpr Field KEY_ID{"key_id", "\tKey ID - "};
constexpr Field FINGERPRINT{"fingerprint", "\tFingerprint - "};

}  // namespace

void pub_algs(Run& r, unsigned int type) { print_enum(r, PUB_ALG, PUB_NAMES, type); }

void sym_algs(Run& r, unsigned int type) { print_enum(r, SYM_ALG, SYM_NAMES, type); }

void sym_algs2(Run& r, unsigned int type) { print_name(r, SYM_NAMES, type); }

void comp_algs(Run& r, unsigned int type) { print_enum(r, COMP_ALG, COMP_NAMES, type); }

void hash_algs(Run& r, unsigned int type) { print_enum(r, HASH_ALG, HASH_NAMES, type); }

void aead_algs(Run& r, unsigned int type) { print_enum(r, AEAD_ALG, AEAD_NAMES, type); }

void time4(Run& r, const Field& f) { print_time(r, f, read_time4(r)); }

namespace {

void creation_time4(Run& r, const Field& f, types_state::CreationTime& c) {
  c.time = read_time4(r);
  c.known = true;
  print_time(r, f, c.time);
}

void expiration_time4(Run& r, const Field& f, const types_state::CreationTime& c) {
  time_t seconds = read_time4(r);
  print_expiration(r, f, c.time, c.known, seconds);
}

}  // namespace

void sig_creation_time4(Run& r, const Field& f) { creation_time4(r, f, r.input.types.signature); }

void sig_expiration_time4(Run& r, const Field& f) { expiration_time4(r, f, r.input.types.signature); }

void key_creation_time4(Run& r, const Field& f) { creation_time4(r, f, r.input.types.key); }

void key_expiration_time4(Run& r, const Field& f) { expiration_time4(r, f, r.input.types.key); }

void ver(Run& r, int old_version, int new_version, int version) {
  if (new_version != -1 && new_version == version)
    print_number(r, NEW_VERSION, version, "new");
  else if (old_version != -1 && old_version == version)
    print_number(r, OLD_VERSION, version, "old");
  else
    print_number(r, UNKNOWN_VERSION, version, "unknown");
}

void key_id(Run& r) { print_key_id(r, KEY_ID); }

void fingerprint(Run& r) { print_octets(r, FINGERPRINT, 20, OctetForm::hex); }

namespace {

constexpr Field S2K{"s2k", "\t"};
// A specifier whose fields follow on lines of their own.
constexpr Field S2K_OPEN{"s2k", "\t", ":\n"};
constexpr Field SALT{"salt", "\t\tSalt - "};
constexpr Field COUNT{"count", "\t\tCount - "};
constexpr Field PASSES{"passes", "\t\tPasses - "};
constexpr Field PARALLELISM{"parallelism", "\t\tParallelism - "};
constexpr Field MEMORY{"memory", "\t\tMemory - "};

void s2k_hash_line(Run& r) {
  indent(r);
  hash_algs(r, static_cast<unsigned int>(Getc(r)));
}

void s2k_salt_line(Run& r) { print_octets(r, SALT, 8, OctetForm::hex); }

// RFC 4880, section 3.7.1.3: the coded count.
void s2k_count_line(Run& r) {
  int c = Getc(r);
  int count = (16 + (c & 15)) << ((c >> 4) + 6);
  Parts line(r, COUNT);
  line.part_decimal("value", count, "", "");
  line.part_decimal("coded", c, "(coded count ", ")");
}

// RFC 9580, section 3.7.1.4: a 16-octet salt, the number of passes t, the
// degree of parallelism p and the memory size as an exponent: 2^m KiB.
void s2k_argon2_lines(Run& r) {
  print_octets(r, SALT, 16, OctetForm::hex);
  print_number(r, PASSES, Getc(r));
  print_number(r, PARALLELISM, Getc(r));
  int m = Getc(r);
  Parts line(r, MEMORY);
  // The RFC allows exponents up to 31; a larger one is shown but not
  // raised, so that it cannot overflow.
  if (m < 63)
    line.part_decimal("kib", 1LL << m, "", " KiB");
  else
    line.part("kib", -1, {}, "too large");
  line.part_decimal("encoded", m, "(encoded m ", ")");
}

}  // namespace

// The hash octet, "GNU" and the mode of GnuPG's S2K extension 101.
constexpr Field GNU_EXTENSION{"gnu_extension", {}};

int string_to_key(Run& r) {
  int type = Getc(r);
  unsigned int value = static_cast<unsigned int>(type);
  S2kLayout layout = s2k_layout(r, type);
  if (layout == S2kLayout::line_only || layout == S2kLayout::gnupg) {
    print_enum(r, S2K, S2K_TYPE_NAMES, value);
    if (layout == S2kLayout::line_only) return 1;
    // GnuPG's private extension: secret parts kept elsewhere, no IV.
    skip_named(r, GNU_EXTENSION, 5);
    return 0;
  }
  Scope specifier(r, S2K_OPEN, S2K_TYPE_NAMES, value);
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
  return 1;
}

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

constexpr Field CURVE{"curve", "\tCurve - "};
// The lengths 0 and 0xFF, reserved: the length is given, named "reserved".
constexpr Field CURVE_RESERVED{"curve", "\tCurve - reserved(OID length ", ")\n"};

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
    print_number(r, CURVE_RESERVED, octets, "reserved");
    return false;
  }
  size_t len = static_cast<size_t>(octets);
  std::array<byte, MAX_OID> oid{};
  for (size_t i = 0; i < len; ++i) oid[i] = static_cast<byte>(Getc(r));

  std::array<char, 4 * MAX_OID + 8> dotted{};
  std::array<char, sizeof dotted + 64> text{};
  std::string_view name;
  char* d = text.data();
  if (dotted_oid(oid.data(), octets, dotted.data(), dotted.size())) {
    for (const Curve& c : CURVES)
      if (c.oid == dotted.data()) name = c.name;
    // The name (or "unknown") and the dotted form in parentheses.
    std::string_view shown_name = name.empty() ? std::string_view("unknown") : name;
    std::string_view arcs(dotted.data());
    std::memcpy(d, shown_name.data(), shown_name.size());
    d += shown_name.size();
    *d++ = '(';
    std::memcpy(d, arcs.data(), arcs.size());
    d += arcs.size();
    *d++ = ')';
  } else {
    // Not arcs: the octets in hex.
    constexpr char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < len; ++i) {
      dotted[2 * i] = digits[oid[i] >> 4];
      dotted[2 * i + 1] = digits[oid[i] & 15];
    }
    dotted[2 * len] = '\0';
    // "unknown(hex " and the digits, which are at most 2 * MAX_OID.
    constexpr std::string_view unknown = "unknown(hex ";
    std::memcpy(d, unknown.data(), unknown.size());
    d += unknown.size();
    std::memcpy(d, dotted.data(), 2 * len);
    d += 2 * len;
    *d++ = ')';
  }
  std::string_view shown(text.data(), static_cast<size_t>(d - text.data()));
  print_string(r, CURVE, dotted.data(), name, shown);
  return true;
}
