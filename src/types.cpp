// Field printers: algorithm names (RFC 4880, section 9), times (section
// 3.5), versions, key IDs, fingerprints, string-to-key specifiers (section
// 3.7) and multiprecision integers (section 3.2).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run.h"

using namespace types_state;

namespace {

// clang-format off
constexpr std::array<NameRow, 22> PUB_ALGS = {{
    { 0, "", "unknown(pub 0)"},
    { 1, "RSA Encrypt or Sign", "RSA Encrypt or Sign(pub 1)"},
    { 2, "RSA Encrypt-Only", "RSA Encrypt-Only(pub 2)"},
    { 3, "RSA Sign-Only", "RSA Sign-Only(pub 3)"},
    { 4, "", "unknown(pub 4)"},
    { 5, "", "unknown(pub 5)"},
    { 6, "", "unknown(pub 6)"},
    { 7, "", "unknown(pub 7)"},
    { 8, "", "unknown(pub 8)"},
    { 9, "", "unknown(pub 9)"},
    {10, "", "unknown(pub 10)"},
    {11, "", "unknown(pub 11)"},
    {12, "", "unknown(pub 12)"},
    {13, "", "unknown(pub 13)"},
    {14, "", "unknown(pub 14)"},
    {15, "", "unknown(pub 15)"},
    {16, "ElGamal Encrypt-Only", "ElGamal Encrypt-Only(pub 16)"},
    {17, "DSA Digital Signature Algorithm", "DSA Digital Signature Algorithm(pub 17)"},
    {18, "Reserved for Elliptic Curve", "Reserved for Elliptic Curve(pub 18)"},
    {19, "Reserved for ECDSA", "Reserved for ECDSA(pub 19)"},
    {20, "Reserved formerly ElGamal Encrypt or Sign", "Reserved formerly ElGamal Encrypt or Sign(pub 20)"},
    {21, "Reserved for Diffie-Hellman", "Reserved for Diffie-Hellman (pub 21)"},
}};

constexpr std::array<NameRow, 14> SYM_ALGS = {{
    { 0, "Plaintext or unencrypted data", "Plaintext or unencrypted data(sym 0)"},
    { 1, "IDEA", "IDEA(sym 1)"},
    { 2, "Triple-DES", "Triple-DES(sym 2)"},
    { 3, "CAST5", "CAST5(sym 3)"},
    { 4, "Blowfish", "Blowfish(sym 4)"},
    { 5, "Reserved", "Reserved(sym 5)"},
    { 6, "Reserved", "Reserved(sym 6)"},
    { 7, "AES with 128-bit key", "AES with 128-bit key(sym 7)"},
    { 8, "AES with 192-bit key", "AES with 192-bit key(sym 8)"},
    { 9, "AES with 256-bit key", "AES with 256-bit key(sym 9)"},
    {10, "Twofish with 256-bit key", "Twofish with 256-bit key(sym 10)"},
    {11, "Camellia with 128-bit key", "Camellia with 128-bit key(sym 11)"},
    {12, "Camellia with 192-bit key", "Camellia with 192-bit key(sym 12)"},
    {13, "Camellia with 256-bit key", "Camellia with 256-bit key(sym 13)"},
}};

// The block size of each cipher, which is its IV length; the reserved 5
// and 6 count as 8.
constexpr std::array<int, 14> IV_LEN = {
    /*  0 */ 0,
    /*  1 */ 8, 8, 8, 8, 8, 8,
    /*  7 */ 16, 16, 16, 16, 16, 16, 16,
};

constexpr std::array<NameRow, 4> COMP_ALGS = {{
    { 0, "Uncompressed", "Uncompressed(comp 0)"},
    { 1, "ZIP <RFC1951>", "ZIP <RFC1951>(comp 1)"},
    { 2, "ZLIB <RFC1950>", "ZLIB <RFC1950>(comp 2)"},
    { 3, "BZip2", "BZip2(comp 3)"},
}};

constexpr std::array<NameRow, 12> HASH_ALGS = {{
    { 0, "", "unknown(hash 0)"},
    { 1, "MD5", "MD5(hash 1)"},
    { 2, "SHA1", "SHA1(hash 2)"},
    { 3, "RIPEMD160", "RIPEMD160(hash 3)"},
    { 4, "Reserved", "Reserved(hash 4)"},
    { 5, "Reserved", "Reserved(hash 5)"},
    { 6, "Reserved", "Reserved(hash 6)"},
    { 7, "Reserved", "Reserved(hash 7)"},
    { 8, "SHA256", "SHA256(hash 8)"},
    { 9, "SHA384", "SHA384(hash 9)"},
    {10, "SHA512", "SHA512(hash 10)"},
    {11, "SHA224", "SHA224(hash 11)"},
}};
// clang-format on

static_assert(rows_in_order(PUB_ALGS) && rows_in_order(SYM_ALGS) && rows_in_order(COMP_ALGS) &&
              rows_in_order(HASH_ALGS));
static_assert(names_plain(PUB_ALGS) && names_plain(SYM_ALGS) && names_plain(COMP_ALGS) && names_plain(HASH_ALGS));
static_assert(IV_LEN.size() == SYM_ALGS.size());

// clang-format off
// The modern listing's public-key algorithms: RFC 9580, section 9.1, and
// RFC 9980 for the post-quantum ones.
constexpr std::array<NameRow, 37> MODERN_PUB_ALGS = {{
    { 0, "", "unknown(pub 0)"},
    { 1, "RSA Encrypt or Sign", "RSA Encrypt or Sign(pub 1)"},
    { 2, "RSA Encrypt-Only", "RSA Encrypt-Only(pub 2)"},
    { 3, "RSA Sign-Only", "RSA Sign-Only(pub 3)"},
    { 4, "", "unknown(pub 4)"},
    { 5, "", "unknown(pub 5)"},
    { 6, "", "unknown(pub 6)"},
    { 7, "", "unknown(pub 7)"},
    { 8, "Kyber (LibrePGP)", "Kyber (LibrePGP)(pub 8)"},
    { 9, "", "unknown(pub 9)"},
    {10, "", "unknown(pub 10)"},
    {11, "", "unknown(pub 11)"},
    {12, "", "unknown(pub 12)"},
    {13, "", "unknown(pub 13)"},
    {14, "", "unknown(pub 14)"},
    {15, "", "unknown(pub 15)"},
    {16, "ElGamal Encrypt-Only", "ElGamal Encrypt-Only(pub 16)"},
    {17, "DSA Digital Signature Algorithm", "DSA Digital Signature Algorithm(pub 17)"},
    {18, "ECDH", "ECDH(pub 18)"},
    {19, "ECDSA", "ECDSA(pub 19)"},
    {20, "Reserved formerly ElGamal Encrypt or Sign", "Reserved formerly ElGamal Encrypt or Sign(pub 20)"},
    {21, "Reserved for Diffie-Hellman", "Reserved for Diffie-Hellman(pub 21)"},
    {22, "EdDSALegacy", "EdDSALegacy(pub 22)"},
    {23, "Reserved (AEDH)", "Reserved (AEDH)(pub 23)"},
    {24, "Reserved (AEDSA)", "Reserved (AEDSA)(pub 24)"},
    {25, "X25519", "X25519(pub 25)"},
    {26, "X448", "X448(pub 26)"},
    {27, "Ed25519", "Ed25519(pub 27)"},
    {28, "Ed448", "Ed448(pub 28)"},
    {29, "", "unknown(pub 29)"},
    {30, "ML-DSA-65+Ed25519", "ML-DSA-65+Ed25519(pub 30)"},
    {31, "ML-DSA-87+Ed448", "ML-DSA-87+Ed448(pub 31)"},
    {32, "SLH-DSA-SHAKE-128s", "SLH-DSA-SHAKE-128s(pub 32)"},
    {33, "SLH-DSA-SHAKE-128f", "SLH-DSA-SHAKE-128f(pub 33)"},
    {34, "SLH-DSA-SHAKE-256s", "SLH-DSA-SHAKE-256s(pub 34)"},
    {35, "ML-KEM-768+X25519", "ML-KEM-768+X25519(pub 35)"},
    {36, "ML-KEM-1024+X448", "ML-KEM-1024+X448(pub 36)"},
}};

// RFC 9580, section 9.5.
constexpr std::array<NameRow, 15> MODERN_HASH_ALGS = {{
    { 0, "", "unknown(hash 0)"},
    { 1, "MD5", "MD5(hash 1)"},
    { 2, "SHA1", "SHA1(hash 2)"},
    { 3, "RIPEMD160", "RIPEMD160(hash 3)"},
    { 4, "Reserved", "Reserved(hash 4)"},
    { 5, "Reserved", "Reserved(hash 5)"},
    { 6, "Reserved", "Reserved(hash 6)"},
    { 7, "Reserved", "Reserved(hash 7)"},
    { 8, "SHA256", "SHA256(hash 8)"},
    { 9, "SHA384", "SHA384(hash 9)"},
    {10, "SHA512", "SHA512(hash 10)"},
    {11, "SHA224", "SHA224(hash 11)"},
    {12, "SHA3-256", "SHA3-256(hash 12)"},
    {13, "Reserved", "Reserved(hash 13)"},
    {14, "SHA3-512", "SHA3-512(hash 14)"},
}};

// RFC 9580, section 9.6: the AEAD modes, with their nonce lengths.
constexpr std::array<NameRow, 4> AEAD_ALGS = {{
    {0, "", "unknown(aead 0)"},
    {1, "EAX", "EAX(aead 1)"},
    {2, "OCB", "OCB(aead 2)"},
    {3, "GCM", "GCM(aead 3)"},
}};
constexpr std::array<int, 4> AEAD_NONCE_LEN = {0, 16, 15, 12};
// clang-format on

static_assert(rows_in_order(MODERN_PUB_ALGS) && rows_in_order(MODERN_HASH_ALGS) && rows_in_order(AEAD_ALGS));
static_assert(names_plain(MODERN_PUB_ALGS) && names_plain(MODERN_HASH_ALGS) && names_plain(AEAD_ALGS));

constexpr NameTable PUB_NAMES = {PUB_ALGS, "unknown(pub ", MODERN_PUB_ALGS};
constexpr NameTable AEAD_NAMES = {AEAD_ALGS, "unknown(aead "};
constexpr NameTable SYM_NAMES = {SYM_ALGS, "unknown(sym "};
constexpr NameTable COMP_NAMES = {COMP_ALGS, "unknown(comp "};
constexpr NameTable HASH_NAMES = {HASH_ALGS, "unknown(hash ", MODERN_HASH_ALGS};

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

int aead_nonce_len(unsigned int type) { return type < AEAD_NONCE_LEN.size() ? AEAD_NONCE_LEN[type] : 0; }

int iv_len(unsigned int type) { return type < IV_LEN.size() ? IV_LEN[type] : 0; }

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
  string word = "Unknown";
  string name = "unknown";
  if (new_version != -1 && new_version == version) {
    word = "New";
    name = "new";
  } else if (old_version != -1 && old_version == version) {
    word = "Old";
    name = "old";
  }
  field_named(r, "version", version, name, "\t%s version(%d)\n", word, version);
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
  field_part(r, "value", count, nullptr, "%d", count);
  field_part(r, "coded", c, nullptr, "(coded count %d)", c);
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
    field_part(r, "kib", 1LL << m, nullptr, "%lld KiB", 1LL << m);
  else
    field_part(r, "kib", -1, nullptr, "too large");
  field_part(r, "encoded", m, nullptr, "(encoded m %d)", m);
  field_end(r);
}

}  // namespace

int string_to_key(Run& r) {
  int has_iv = 1;
  int type = Getc(r);
  if (type == 4 && r.modernflag) {
    field_open(r, "s2k", type, "Argon2", "\tArgon2 string-to-key(s2k %d):\n", type);
    s2k_argon2_lines(r);
    field_close(r);
    return has_iv;
  }
  if (type == 4) hint(r, HINT_MODERN);
  switch (type) {
    case 0:
      field_open(r, "s2k", type, "Simple string-to-key", "\tSimple string-to-key(s2k %d):\n", type);
      s2k_hash_line(r);
      field_close(r);
      break;
    case 1:
      field_open(r, "s2k", type, "Salted string-to-key", "\tSalted string-to-key(s2k %d):\n", type);
      s2k_hash_line(r);
      s2k_salt_line(r);
      field_close(r);
      break;
    case 2:
      field_named_decimal(r, "s2k", type, "Reserved string-to-key", "\tReserved string-to-key(s2k ", ")\n");
      break;
    case 3:
      field_open(r, "s2k", type, "Iterated and salted string-to-key", "\tIterated and salted string-to-key(s2k %d):\n",
                 type);
      s2k_hash_line(r);
      s2k_salt_line(r);
      s2k_count_line(r);
      field_close(r);
      break;
    case 101:
      // GnuPG's private extension: secret parts kept elsewhere, no IV.
      field_named_decimal(r, "s2k", type, "GnuPG string-to-key", "\tGnuPG string-to-key(s2k ", ")\n");
      skip(r, 5);
      has_iv = 0;
      break;
    default: field_named_decimal(r, "s2k", type, nullptr, "\tUnknown string-to-key(s2k ", ")\n"); break;
  }
  return has_iv;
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
