// Key packets: public keys and subkeys (RFC 4880, section 5.5.2) and
// secret keys and subkeys (section 5.5.3). The modern listing adds the
// version 5 keys of LibrePGP and the version 6 keys of RFC 9580 (sections
// 5.5.2 and 5.5.3), the elliptic-curve keys (section 5.5.5), the native keys
// of algorithms 25 to 28 and the post-quantum keys of RFC 9980.
#include <array>

#include "decoders.h"
#include "output.h"
#include "registry.h"
#include "run.h"
#include "source.h"

using namespace keys_state;

namespace {

// The octets read since `start`.
long long read_since(Run& r, unsigned long long start) { return static_cast<long long>(stream_offset(r) - start); }

// A four-octet count, clamped: 2^31 and up reads as INT_MAX.
int count4(Run& r) {
  long long v = 0;
  for (int i = 0; i < 4; ++i) v = v * 256 + Getc(r);
  return clamp_len(v);
}

// ---- the algorithm-specific fields of the modern listing ----

// A field of a key's material: a multiprecision integer (len MPI), or raw
// octets of a fixed size, its row naming it as print_mpi and print_sized
// write it. `encrypted` is its line in an encrypted secret part, where only
// its name is listed.
constexpr int MPI = 0;
struct KeyField {
  Field field;
  int len;
  Field encrypted = {};
};

// The fields of one algorithm, public or secret; a second field whose row
// has a null key is absent.
struct KeyLayout {
  int alg;
  std::array<KeyField, 2> fields;
};

// clang-format off
// The public fields of the keys whose material is raw octets: RFC 9580,
// sections 5.5.5.7 to 5.5.5.10, and RFC 9980 (the traditional key first,
// then the post-quantum one).
constexpr std::array<KeyLayout, 11> NATIVE_PUBLIC = {{
    {25, {{{{"x25519_public_key", "X25519 public key"}, 32}, {}}}},
    {26, {{{{"x448_public_key", "X448 public key"}, 56}, {}}}},
    {27, {{{{"ed25519_public_key", "Ed25519 public key"}, 32}, {}}}},
    {28, {{{{"ed448_public_key", "Ed448 public key"}, 57}, {}}}},
    {30, {{{{"ed25519_public_key", "Ed25519 public key"}, 32},
           {{"ml_dsa_65_public_key", "ML-DSA-65 public key"}, 1952}}}},
    {31, {{{{"ed448_public_key", "Ed448 public key"}, 57},
           {{"ml_dsa_87_public_key", "ML-DSA-87 public key"}, 2592}}}},
    {32, {{{{"slh_dsa_public_key", "SLH-DSA-SHAKE-128s public key"}, 32}, {}}}},
    {33, {{{{"slh_dsa_public_key", "SLH-DSA-SHAKE-128f public key"}, 32}, {}}}},
    {34, {{{{"slh_dsa_public_key", "SLH-DSA-SHAKE-256s public key"}, 64}, {}}}},
    {35, {{{{"x25519_public_key", "X25519 public key"}, 32},
           {{"ml_kem_768_public_key", "ML-KEM-768 public key"}, 1184}}}},
    {36, {{{{"x448_public_key", "X448 public key"}, 56},
           {{"ml_kem_1024_public_key", "ML-KEM-1024 public key"}, 1568}}}},
}};

// The secret fields of the algorithms that the modern listing adds. RFC 9980
// keeps the seeds of ML-DSA (32 octets) and ML-KEM (64 octets), and the
// whole secret key of SLH-DSA (four times its 16- or 32-octet parameter).
constexpr std::array<KeyLayout, 14> MODERN_SECRET = {{
    {18, {{{{"ecdh_secret_key", "ECDH secret key"}, MPI, {"encrypted_ecdh_secret_key", "\tEncrypted ECDH secret key"}},
           {}}}},
    {19, {{{{"ecdsa_secret_key", "ECDSA secret key"}, MPI, {"encrypted_ecdsa_secret_key",
            "\tEncrypted ECDSA secret key"}}, {}}}},
    {22, {{{{"eddsa_secret_key", "EdDSALegacy secret key"}, MPI, {"encrypted_eddsa_secret_key",
            "\tEncrypted EdDSALegacy secret key"}}, {}}}},
    {25, {{{{"x25519_secret_key", "X25519 secret key"}, 32, {"encrypted_x25519_secret_key",
            "\tEncrypted X25519 secret key"}}, {}}}},
    {26, {{{{"x448_secret_key", "X448 secret key"}, 56, {"encrypted_x448_secret_key", "\tEncrypted X448 secret key"}},
           {}}}},
    {27, {{{{"ed25519_secret_key", "Ed25519 secret key"}, 32, {"encrypted_ed25519_secret_key",
            "\tEncrypted Ed25519 secret key"}}, {}}}},
    {28, {{{{"ed448_secret_key", "Ed448 secret key"}, 57, {"encrypted_ed448_secret_key",
            "\tEncrypted Ed448 secret key"}}, {}}}},
    {30, {{{{"ed25519_secret_key", "Ed25519 secret key"}, 32, {"encrypted_ed25519_secret_key",
            "\tEncrypted Ed25519 secret key"}},
           {{"ml_dsa_65_secret_seed", "ML-DSA-65 secret key seed"}, 32, {"encrypted_ml_dsa_65_secret_seed",
            "\tEncrypted ML-DSA-65 secret key seed"}}}}},
    {31, {{{{"ed448_secret_key", "Ed448 secret key"}, 57, {"encrypted_ed448_secret_key",
            "\tEncrypted Ed448 secret key"}},
           {{"ml_dsa_87_secret_seed", "ML-DSA-87 secret key seed"}, 32, {"encrypted_ml_dsa_87_secret_seed",
            "\tEncrypted ML-DSA-87 secret key seed"}}}}},
    {32, {{{{"slh_dsa_secret_key", "SLH-DSA-SHAKE-128s secret key"}, 64, {"encrypted_slh_dsa_secret_key",
            "\tEncrypted SLH-DSA-SHAKE-128s secret key"}}, {}}}},
    {33, {{{{"slh_dsa_secret_key", "SLH-DSA-SHAKE-128f secret key"}, 64, {"encrypted_slh_dsa_secret_key",
            "\tEncrypted SLH-DSA-SHAKE-128f secret key"}}, {}}}},
    {34, {{{{"slh_dsa_secret_key", "SLH-DSA-SHAKE-256s secret key"}, 128, {"encrypted_slh_dsa_secret_key",
            "\tEncrypted SLH-DSA-SHAKE-256s secret key"}}, {}}}},
    {35, {{{{"x25519_secret_key", "X25519 secret key"}, 32, {"encrypted_x25519_secret_key",
            "\tEncrypted X25519 secret key"}},
           {{"ml_kem_768_secret_seed", "ML-KEM-768 secret key seed"}, 64, {"encrypted_ml_kem_768_secret_seed",
            "\tEncrypted ML-KEM-768 secret key seed"}}}}},
    {36, {{{{"x448_secret_key", "X448 secret key"}, 56, {"encrypted_x448_secret_key", "\tEncrypted X448 secret key"}},
           {{"ml_kem_1024_secret_seed", "ML-KEM-1024 secret key seed"}, 64, {"encrypted_ml_kem_1024_secret_seed",
            "\tEncrypted ML-KEM-1024 secret key seed"}}}}},
}};
// clang-format on

template <size_t N>
const KeyLayout* layout_of(const std::array<KeyLayout, N>& table, int alg) {
  for (const KeyLayout& l : table)
    if (l.alg == alg) return &l;
  return nullptr;
}

template <size_t N>
void layout_fields(Run& r, const std::array<KeyField, N>& fields) {
  for (const KeyField& f : fields) {
    if (f.field.key.empty()) break;
    if (f.len == MPI)
      print_mpi(r, f.field);
    else
      print_sized(r, f.field, f.len);
  }
}

// Their lines in an encrypted secret part.
template <size_t N>
void encrypted_lines(Run& r, const std::array<KeyField, N>& fields) {
  for (const KeyField& f : fields)
    if (!f.field.key.empty()) print_line(r, f.encrypted);
}

// The integers of RFC 4880's keys (sections 5.5.2 and 5.5.3), by family:
// the public ones, then the secret ones.
struct ClassicLayout {
  KeyFamily family;
  std::array<KeyField, 4> public_integers;
  std::array<KeyField, 4> secret_integers;
};

// clang-format off
constexpr std::array<ClassicLayout, 3> CLASSIC_LAYOUTS = {{
    {KeyFamily::rsa,
     {{{{"rsa_n", "RSA n"}, MPI}, {{"rsa_e", "RSA e"}, MPI}}},
     {{{{"rsa_d", "RSA d"}, MPI, {"encrypted_rsa_d", "\tEncrypted RSA d"}},
       {{"rsa_p", "RSA p"}, MPI, {"encrypted_rsa_p", "\tEncrypted RSA p"}},
       {{"rsa_q", "RSA q"}, MPI, {"encrypted_rsa_q", "\tEncrypted RSA q"}},
       {{"rsa_u", "RSA u"}, MPI, {"encrypted_rsa_u", "\tEncrypted RSA u"}}}}},
    {KeyFamily::elgamal,
     {{{{"elgamal_p", "ElGamal p"}, MPI}, {{"elgamal_g", "ElGamal g"}, MPI}, {{"elgamal_y", "ElGamal y"}, MPI}}},
     {{{{"elgamal_x", "ElGamal x"}, MPI, {"encrypted_elgamal_x", "\tEncrypted ElGamal x"}}}}},
    {KeyFamily::dsa,
     {{{{"dsa_p", "DSA p"}, MPI}, {{"dsa_q", "DSA q"}, MPI}, {{"dsa_g", "DSA g"}, MPI}, {{"dsa_y", "DSA y"}, MPI}}},
     {{{{"dsa_x", "DSA x"}, MPI, {"encrypted_dsa_x", "\tEncrypted DSA x"}}}}},
}};
// clang-format on

// Versions 2 and 3 carry RSA integers whatever the algorithm octet says.
constexpr const ClassicLayout& RSA_LAYOUT = CLASSIC_LAYOUTS[0];

// The layout of an algorithm of RFC 4880; null for any other.
const ClassicLayout* classic_layout(KeyFamily family) {
  for (const ClassicLayout& l : CLASSIC_LAYOUTS)
    if (l.family == family) return &l;
  return nullptr;
}

// The fields of an ECDH key's KDF parameters: their line, whose value is
// their length and in which the fields below nest, or the line of a
// reserved length.
constexpr Field KDF_PARAMETERS{"kdf_parameters", "\tKDF parameters(", " bytes):\n"};
constexpr Field KDF_PARAMETERS_RESERVED{"kdf_parameters", "\tKDF parameters - reserved(length ", ")\n"};
constexpr Field KDF_RESERVED{"reserved", "\t\tReserved - "};
constexpr Field KDF_EXTENSION{"extension", "\t\tExtension - "};
constexpr Field KDF_OCTETS{"octets", "\t\tOctets - "};

// The KDF parameters of an ECDH key (RFC 9580, section 5.5.5.6): their
// length, an octet reserved as 1, the hash and the key-wrap cipher. False
// for the reserved lengths 0 and 0xFF, after which the layout is not known.
bool kdf_parameters(Run& r) {
  int len = Getc(r);
  if (len == 0 || len == 0xff) {
    print_number(r, KDF_PARAMETERS_RESERVED, len, "reserved");
    return false;
  }
  LineText length;
  length.decimal(len);
  Scope kdf(r, KDF_PARAMETERS, len, {}, length.view());
  if (len >= 3) {
    print_number(r, KDF_RESERVED, Getc(r));
    indent(r);
    hash_algs(r, static_cast<unsigned int>(Getc(r)));
    indent(r);
    sym_algs(r, static_cast<unsigned int>(Getc(r)));
    if (len > 3) print_octets(r, KDF_EXTENSION, len - 3, OctetForm::hex);
  } else {
    print_octets(r, KDF_OCTETS, len, OctetForm::hex);
  }
  return true;
}

// What the public part of a key made of: its fields, an algorithm not known
// here (nothing read), or a layout not known after the fields listed.
enum class Material { decoded, unknown_algorithm, unknown_layout };

// The public integers of the elliptic-curve keys, and the post-quantum part
// of LibrePGP's composite key.
constexpr Field ECC_PUBLIC_KEY{"ecc_public_key", "ECC public key"};
constexpr Field ML_KEM_PUBLIC_KEY{"ml_kem_public_key", "ML-KEM public key"};
constexpr Field ECDH_PUBLIC_KEY{"ecdh_public_key", "ECDH public key"};
constexpr Field ECDSA_PUBLIC_KEY{"ecdsa_public_key", "ECDSA public key"};
constexpr Field EDDSA_PUBLIC_KEY{"eddsa_public_key", "EdDSALegacy public key"};

Material public_material(Run& r) {
  KeyFamily family = key_family(r, r.input.keys.PUBLIC);
  switch (family) {
    case KeyFamily::rsa:
    case KeyFamily::elgamal:
    case KeyFamily::dsa: layout_fields(r, classic_layout(family)->public_integers); return Material::decoded;
    case KeyFamily::kyber_librepgp:
      // LibrePGP's composite of ML-KEM and an ECC key: the curve, the ECC
      // point, then the ML-KEM key after a four-octet count.
      if (!curve_oid(r)) return Material::unknown_layout;
      print_mpi(r, ECC_PUBLIC_KEY);
      print_sized(r, ML_KEM_PUBLIC_KEY, count4(r));
      return Material::decoded;
    case KeyFamily::ecdh:
      if (!curve_oid(r)) return Material::unknown_layout;
      print_mpi(r, ECDH_PUBLIC_KEY);
      return kdf_parameters(r) ? Material::decoded : Material::unknown_layout;
    case KeyFamily::ecdsa:
      if (!curve_oid(r)) return Material::unknown_layout;
      print_mpi(r, ECDSA_PUBLIC_KEY);
      return Material::decoded;
    case KeyFamily::eddsa_legacy:
      if (!curve_oid(r)) return Material::unknown_layout;
      print_mpi(r, EDDSA_PUBLIC_KEY);
      return Material::decoded;
    case KeyFamily::native:
      if (const KeyLayout* layout = layout_of(NATIVE_PUBLIC, r.input.keys.PUBLIC)) {
        layout_fields(r, layout->fields);
        return Material::decoded;
      }
      return Material::unknown_algorithm;
    case KeyFamily::none: break;
  }
  return Material::unknown_algorithm;
}

// The secret layout of an algorithm that the modern listing adds; null for
// one the run's listing does not decode.
const KeyLayout* secret_layout(Run& r) {
  KeyFamily family = key_family(r, r.input.keys.PUBLIC);
  return family == KeyFamily::none || classic_family(family) ? nullptr : layout_of(MODERN_SECRET, r.input.keys.PUBLIC);
}

constexpr Field UNKNOWN_PUBLIC_KEY{"unknown_public_key", "\tUnknown public key(pub ", ")\n"};

// The material of an algorithm whose fields are not known here.
constexpr Field UNDECODED_MATERIAL{"undecoded_material", {}};
constexpr Field UNDECODED_SECRET_MATERIAL{"undecoded_secret_material", {}};

void unknown_public_key(Run& r) { print_number(r, UNKNOWN_PUBLIC_KEY, r.input.keys.PUBLIC); }

// The public part's fields before its material. The creation time is
// written by the time readers (types.cpp), which take its key and text.
constexpr Field CREATION_TIME{"creation_time", "Public key creation time"};
constexpr Field VALID_DAYS{"valid_days", "\tValid days - ", "[0 is forever]\n"};
constexpr Field MATERIAL_LENGTH{"material_length", "\tPublic key material length - "};

void old_Public_Key_Packet(Run& r) {
  time4(r, CREATION_TIME);
  int hi = Getc(r);
  int days = hi * 256 + Getc(r);
  print_number(r, VALID_DAYS, days);
  r.input.keys.PUBLIC = Getc(r);
  pub_algs(r, static_cast<unsigned int>(r.input.keys.PUBLIC));
  layout_fields(r, RSA_LAYOUT.public_integers);
}

// What the two listings do differently with a key's body: the classic
// listing counts what is left of a body from its length in the header, as
// RFC 4880's listing does; the modern listing decodes each body within its
// fence and computes the fingerprint of the public part from the octets read.
struct ClassicKeys {
  static void public_begin(Run&) {}
  static void public_end(Run&, int) {}
  // The public part of a key whose material is not known here.
  static void unknown_public_end(Run&) {}
  static int rest(Run&, int len, long long read) { return clamp_len(static_cast<long long>(len) - read); }
  // RFC 4880 has no AEAD protection: usage 253 names a cipher.
  static constexpr bool aead_usage = false;
};

struct ModernKeys {
  static void public_begin(Run& r) { key_public_begin(r); }
  static void public_end(Run& r, int version) { key_public_end(r, version); }
  // The body of a public key packet is all public part, whatever its
  // algorithm, so its fingerprint can still be computed.
  static void unknown_public_end(Run& r) {
    if (!r.input.keys.IN_SECRET_PACKET) key_public_end(r, r.input.keys.VERSION);
  }
  static int rest(Run& r, int, long long) { return body_left(r); }
  static constexpr bool aead_usage = true;
};

template <class View>
void new_Public_Key_Packet(Run& r, int len) {
  key_creation_time4(r, CREATION_TIME);
  r.input.keys.PUBLIC = Getc(r);
  pub_algs(r, static_cast<unsigned int>(r.input.keys.PUBLIC));
  Material m = public_material(r);
  if (m == Material::decoded) {
    View::public_end(r, r.input.keys.VERSION);
    return;
  }
  if (m == Material::unknown_algorithm) unknown_public_key(r);
  // The version, the four time octets and the algorithm have been read.
  skip_named(r, UNDECODED_MATERIAL, View::rest(r, len, 6));
  r.input.keys.SECRET_FOLLOWS = false;
  View::unknown_public_end(r);
}

// Versions 5 (LibrePGP) and 6 (RFC 9580): as version 4, with a four-octet
// count of the public key material after the algorithm.
void counted_Public_Key_Packet(Run& r) {
  key_creation_time4(r, CREATION_TIME);
  r.input.keys.PUBLIC = Getc(r);
  pub_algs(r, static_cast<unsigned int>(r.input.keys.PUBLIC));
  int count = count4(r);
  print_number(r, MATERIAL_LENGTH, count);
  unsigned long long start = stream_offset(r);
  Material m = public_material(r);
  if (m == Material::unknown_layout) {
    skip_named(r, UNDECODED_MATERIAL, body_left(r));
    r.input.keys.SECRET_FOLLOWS = false;
    return;
  }
  if (m == Material::unknown_algorithm) {
    // The count passes over material not known here, and the secret part
    // can still be listed.
    unknown_public_key(r);
    skip_named(r, UNDECODED_MATERIAL, count);
  }
  long long used = read_since(r, start);
  if (used != count) {
    warning(r, diagnostic::MATERIAL_MISCOUNTED, used, count);
    if (used < count) skip(r, clamp_len(count - used));
  }
  key_public_end(r, r.input.keys.VERSION);
}

// ---- the secret part ----

constexpr Field IV_OCTETS{"iv", "\tIV - "};
constexpr Field CHECKSUM{"checksum", "\tChecksum - "};
constexpr Field S2K_USAGE{"s2k_usage", "\tS2K usage - "};
constexpr Field S2K_PARAMETERS_LENGTH{"s2k_parameters_length", "\tS2K parameters length - "};
constexpr Field S2K_LENGTH{"s2k_length", "\tS2K specifier length - "};
constexpr Field S2K_PARAMETERS{"s2k_parameters", "\t\tParameters - "};
// The line of a usage octet that names the cipher (RFC 4880, section 5.5.3).
constexpr Field SIMPLE_S2K{"s2k", "\tSimple string-to-key for IDEA"};
constexpr Field SECRET_LENGTH{"secret_length", "\tSecret key material length - "};

void IV(Run& r, int len) { print_octets(r, IV_OCTETS, len, OctetForm::hex); }

void checksum(Run& r) { print_octets(r, CHECKSUM, 2, OctetForm::hex); }

// RFC 9580, section 3.7.2.1: the S2K usage octet, in the modern listing.
void usage_line(Run& r, int usage) { print_enum(r, S2K_USAGE, S2K_USAGE_NAMES, static_cast<unsigned int>(usage)); }

// The line of a secret part whose algorithm is not known here.
constexpr Field UNKNOWN_ENCRYPTED_KEY{"unknown_encrypted_key", "\tUnknown encrypted key(pub ", ")\n"};
constexpr Field UNKNOWN_SECRET_KEY{"unknown_secret_key", "\tUnknown secret key(pub ", ")\n"};
// What follows the encrypted material, by the S2K usage octet.
constexpr Field ENCRYPTED_SHA1_HASH{"encrypted_sha1_hash", "\tEncrypted SHA1 hash"};
constexpr Field AEAD_TAG{"aead_tag", "\tAEAD authentication tag"};
constexpr Field ENCRYPTED_CHECKSUM{"encrypted_checksum", "\tEncrypted checksum"};
constexpr Field ENCRYPTED_SECRET_KEY{"encrypted_secret_key", {}};

// The secret key material in the clear; false, with nothing read, for an
// algorithm not known here.
bool plain_material(Run& r) {
  bool old = r.input.keys.VERSION == 2 || r.input.keys.VERSION == 3;
  if (const ClassicLayout* classic = old ? &RSA_LAYOUT : classic_layout(key_family(r, r.input.keys.PUBLIC))) {
    layout_fields(r, classic->secret_integers);
  } else if (const KeyLayout* layout = secret_layout(r)) {
    layout_fields(r, layout->fields);
  } else {
    return false;
  }
  return true;
}

void unknown_secret_key(Run& r) { print_number(r, UNKNOWN_SECRET_KEY, r.input.keys.PUBLIC); }

void plain_Secret_Key(Run& r, int len) {
  if (!plain_material(r)) {
    unknown_secret_key(r);
    skip(r, clamp_len(static_cast<long long>(len) - 2));
  }
  checksum(r);
}

// The names of an encrypted secret part, then the line of what protects it
// (by the S2K usage octet), then the rest of the body is taken.
void encrypted_Secret_Key(Run& r, int len, int usage) {
  if (r.input.keys.VERSION == 2 || r.input.keys.VERSION == 3) {
    // Version 3 encrypts only the integers' octets; their bit counts are
    // in the clear, and each is named as its line is (without its tab).
    for (const KeyField& f : RSA_LAYOUT.secret_integers)
      print_encrypted_mpi(r, {f.encrypted.key, f.encrypted.before.substr(1)});
    checksum(r);
    return;
  }
  if (const ClassicLayout* classic = classic_layout(key_family(r, r.input.keys.PUBLIC))) {
    encrypted_lines(r, classic->secret_integers);
  } else if (const KeyLayout* layout = secret_layout(r)) {
    encrypted_lines(r, layout->fields);
  } else {
    print_number(r, UNKNOWN_ENCRYPTED_KEY, r.input.keys.PUBLIC);
  }
  if (usage == 254)
    print_line(r, ENCRYPTED_SHA1_HASH);
  else if (usage == 253)
    print_line(r, AEAD_TAG);
  else
    print_line(r, ENCRYPTED_CHECKSUM);
  // The encrypted integers and their check, one range: only their key can
  // tell them apart.
  skip_named(r, ENCRYPTED_SECRET_KEY, len);
}

// The secret part of a version 5 or 6 key (LibrePGP, section 5.5.3; RFC
// 9580, section 5.5.3). Version 5 counts the S2K parameters whatever the
// usage, and the secret material; version 6 counts the S2K parameters of a
// protected key, and the S2K specifier of usage 253 and 254, and has no
// checksum.
void counted_secret_part(Run& r) {
  int usage = Getc(r);
  usage_line(r, usage);
  bool counted = r.input.keys.VERSION == 5 || usage != 0;
  int count = 0;
  if (counted) {
    count = Getc(r);
    print_number(r, S2K_PARAMETERS_LENGTH, count);
  }
  unsigned long long start = stream_offset(r);
  bool has_iv = usage != 0;
  int iv = 0;
  if (usage >= 253) {
    int sym = Getc(r);
    sym_algs(r, static_cast<unsigned int>(sym));
    iv = iv_len(static_cast<unsigned int>(sym));
    if (usage == 253) {
      int aead = Getc(r);
      aead_algs(r, static_cast<unsigned int>(aead));
      iv = aead_nonce_len(static_cast<unsigned int>(aead));
    }
    int s2k_len = -1;
    if (r.input.keys.VERSION == 6 && usage != 255) {
      s2k_len = Getc(r);
      print_number(r, S2K_LENGTH, s2k_len);
    }
    unsigned long long s2k_start = stream_offset(r);
    has_iv = string_to_key(r) != 0;
    // The parameters of a specifier type not known here.
    if (s2k_len > read_since(r, s2k_start))
      print_octets(r, S2K_PARAMETERS, clamp_len(s2k_len - read_since(r, s2k_start)), OctetForm::hex);
  } else if (usage != 0) {
    // The usage octet names the cipher (RFC 4880, section 5.5.3).
    sym_algs(r, static_cast<unsigned int>(usage));
    print_line(r, SIMPLE_S2K);
    iv = iv_len(static_cast<unsigned int>(usage));
  }
  // Version 5 sizes the IV by what its count leaves (the block size, or the
  // AEAD nonce); so does version 6 when the algorithm is not known here.
  if (counted && (r.input.keys.VERSION == 5 || iv == 0)) iv = clamp_len(count - read_since(r, start));
  if (has_iv && iv > 0) IV(r, iv);
  if (counted && read_since(r, start) != count) {
    warning(r, diagnostic::S2K_MISCOUNTED, read_since(r, start), count);
    if (read_since(r, start) < count) skip(r, clamp_len(count - read_since(r, start)));
  }
  if (r.input.keys.VERSION == 5) print_number(r, SECRET_LENGTH, count4(r));
  if (usage != 0) {
    encrypted_Secret_Key(r, body_left(r), usage);
  } else if (!plain_material(r)) {
    unknown_secret_key(r);
    skip_named(r, UNDECODED_SECRET_MATERIAL, body_left(r));
  } else if (r.input.keys.VERSION == 5) {
    checksum(r);
  }
}

// ---- the versions ----

// The version line, its text naming the version as the version row does.
constexpr Field VERSION_OLD{"version", "\tVer ", " - old\n", Digits::decimal, FieldKind::bare};
constexpr Field VERSION_NEW{"version", "\tVer ", " - new\n", Digits::decimal, FieldKind::bare};
constexpr Field VERSION_LIBREPGP{"version", "\tVer ", " - LibrePGP\n", Digits::decimal, FieldKind::bare};
constexpr Field VERSION_RFC9580{"version", "\tVer ", " - RFC 9580\n", Digits::decimal, FieldKind::bare};
constexpr Field VERSION_UNKNOWN{"version", "\tVer ", " - unknown\n", Digits::decimal, FieldKind::bare};
// The classic listing's diagnostic ends the line.
constexpr Field VERSION_UNKNOWN_CLASSIC{"version", "\tVer ", " - ", Digits::decimal, FieldKind::bare};

template <class View>
void old_key(Run& r, int, int version) {
  print_number(r, VERSION_OLD, version, "old");
  old_Public_Key_Packet(r);
  View::public_end(r, version);
}

template <class View>
void new_key(Run& r, int len, int version) {
  print_number(r, VERSION_NEW, version, "new");
  new_Public_Key_Packet<View>(r, len);
}

void librepgp_key(Run& r, int, int version) {
  print_number(r, VERSION_LIBREPGP, version, "LibrePGP");
  counted_Public_Key_Packet(r);
}

void rfc9580_key(Run& r, int, int version) {
  print_number(r, VERSION_RFC9580, version, "RFC 9580");
  counted_Public_Key_Packet(r);
}

// The classic listing stops at a version it does not know.
void unknown_key_classic(Run& r, int, int version) {
  print_number(r, VERSION_UNKNOWN_CLASSIC, version, "unknown");
  warn_exit(r, diagnostic::UNKNOWN_VERSION, version);
}

void unknown_key(Run& r, int, int version) {
  print_number(r, VERSION_UNKNOWN, version, "unknown");
  skip_named(r, UNDECODED_BODY, body_left(r));
  r.input.keys.SECRET_FOLLOWS = false;
}

// clang-format off
constexpr std::array<VersionRow, 3> KEY_CLASSIC = {{
    {2, "old", Since::rfc4880, old_key<ClassicKeys>},
    {3, "old", Since::rfc4880, old_key<ClassicKeys>},
    {4, "new", Since::rfc4880, new_key<ClassicKeys>},
}};
constexpr std::array<VersionRow, 5> KEY_MODERN = {{
    {2, "old", Since::rfc4880, old_key<ModernKeys>},
    {3, "old", Since::rfc4880, old_key<ModernKeys>},
    {4, "new", Since::rfc4880, new_key<ModernKeys>},
    {5, "LibrePGP", Since::librepgp, librepgp_key},
    {6, "RFC 9580", Since::rfc9580, rfc9580_key},
}};
// clang-format on
constexpr VersionTable KEY_VERSIONS = {{KEY_CLASSIC, unknown_key_classic}, {KEY_MODERN, unknown_key}};

template <class View>
void public_key_packet(Run& r, int len) {
  View::public_begin(r);
  r.input.keys.SECRET_FOLLOWS = true;
  r.input.keys.VERSION = Getc(r);
  version_decoder(r, KEY_VERSIONS, r.input.keys.VERSION)(r, len, r.input.keys.VERSION);
}

template <class View>
void secret_key_packet(Run& r, int len) {
  Getc_resetlen(r);
  struct InSecretPacket {
    explicit InSecretPacket(Run& run) : r(run) { r.input.keys.IN_SECRET_PACKET = true; }
    ~InSecretPacket() { r.input.keys.IN_SECRET_PACKET = false; }
    Run& r;
    InSecretPacket(const InSecretPacket&) = delete;
    InSecretPacket& operator=(const InSecretPacket&) = delete;
  };
  {
    InSecretPacket secret(r);
    public_key_packet<View>(r, len);
  }
  // A public part that has taken the rest of the body, secret part included.
  if (!r.input.keys.SECRET_FOLLOWS) return;
  if (r.input.keys.VERSION == 5 || r.input.keys.VERSION == 6) {
    counted_secret_part(r);
    return;
  }
  auto rest = [&r, len] { return View::rest(r, len, Getc_getlen(r)); };
  int usage = Getc(r);
  if (usage != 253 || !View::aead_usage)
    print_unlisted_enum(r, S2K_USAGE, S2K_USAGE_NAMES, static_cast<unsigned int>(usage));
  if (usage == 0) {
    plain_Secret_Key(r, rest());
  } else if (usage == 254 || usage == 255) {
    int sym = Getc(r);
    sym_algs(r, static_cast<unsigned int>(sym));
    if (string_to_key(r)) IV(r, iv_len(static_cast<unsigned int>(sym)));
    encrypted_Secret_Key(r, rest(), usage);
  } else if (usage == 253 && View::aead_usage) {
    // RFC 9580, section 5.5.3: AEAD protection of a version 4 key.
    usage_line(r, usage);
    int sym = Getc(r);
    sym_algs(r, static_cast<unsigned int>(sym));
    int aead = Getc(r);
    aead_algs(r, static_cast<unsigned int>(aead));
    if (string_to_key(r)) IV(r, aead_nonce_len(static_cast<unsigned int>(aead)));
    encrypted_Secret_Key(r, rest(), usage);
  } else {
    if (usage == 253) hint(r, HINT_MODERN);
    // The usage octet itself names the cipher (RFC 4880, section 5.5.3).
    sym_algs(r, static_cast<unsigned int>(usage));
    print_line(r, SIMPLE_S2K);
    IV(r, iv_len(static_cast<unsigned int>(usage)));
    encrypted_Secret_Key(r, rest(), 0);
  }
}

}  // namespace

void Public_Key_Packet(Run& r, int len) { public_key_packet<ClassicKeys>(r, len); }

void Public_Subkey_Packet(Run& r, int len) { public_key_packet<ClassicKeys>(r, len); }

void Secret_Key_Packet(Run& r, int len) { secret_key_packet<ClassicKeys>(r, len); }

void Secret_Subkey_Packet(Run& r, int len) { secret_key_packet<ClassicKeys>(r, len); }

void modern_Public_Key_Packet(Run& r, int len) { public_key_packet<ModernKeys>(r, len); }

void modern_Secret_Key_Packet(Run& r, int len) { secret_key_packet<ModernKeys>(r, len); }
