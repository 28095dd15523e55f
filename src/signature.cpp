// Signature packets (RFC 4880, section 5.2) and one-pass signature packets
// (section 5.4); in the modern listing also the versions 5 (LibrePGP) and 6
// (RFC 9580, sections 5.2.3 and 5.4) and the signatures of the elliptic-curve,
// native and post-quantum algorithms. Signature_Packet is re-entered for
// embedded signatures, so all per-signature state lives in locals, but for
// the hash algorithm, which is kept aside while an embedded one is decoded.
#include <array>

#include "decoders.h"
#include "output.h"
#include "registry.h"
#include "run.h"
#include "source.h"

using namespace signature_state;

namespace {

struct DepthGuard {
  explicit DepthGuard(Run& run) : r(run), outer_hash(r.input.signature.hash) {
    ++r.input.signature.depth;
    r.input.signature.hash = 0;
  }
  ~DepthGuard() {
    --r.input.signature.depth;
    r.input.signature.hash = outer_hash;
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  Run& r;
  int outer_hash;
};

// Reads the hash algorithm octet, names it and keeps it.
void signature_hash_alg(Run& r) {
  r.input.signature.hash = Getc(r);
  hash_algs(r, static_cast<unsigned int>(r.input.signature.hash));
}

constexpr Field SIGNATURE_TYPE{"signature_type", "\tSig type - "};
constexpr Field HASH_LEFT{"hash_left", "\tHash left 2 bytes - "};

void signature_type(Run& r, int type) {
  print_enum(r, SIGNATURE_TYPE, SIG_TYPE_NAMES, static_cast<unsigned int>(type));
}

void hash2(Run& r) { print_octets(r, HASH_LEFT, 2, OctetForm::hex); }

// clang-format off
// The signatures that the modern listing reads as raw octets of fixed size:
// RFC 9580, sections 5.2.3.4 and 5.2.3.5, and RFC 9980 (the sizes of FIPS 204
// and 205). A composite signature has its elliptic-curve part first.
struct SizedPart {
  Field field;  // its text is the value's name
  int len;
};
struct SizedSignature {
  int pub;
  SizedPart first;
  SizedPart second;  // of a composite signature; length 0 when there is none
};
constexpr SizedPart ED25519_SIGNATURE = {{"ed25519_signature", "Ed25519 signature"}, 64};
constexpr SizedPart ED448_SIGNATURE = {{"ed448_signature", "Ed448 signature"}, 114};
constexpr SizedPart NO_PART = {{{}, {}}, 0};
constexpr std::array<SizedSignature, 7> SIZED_SIGNATURES = {{
    {27, ED25519_SIGNATURE, NO_PART},
    {28, ED448_SIGNATURE, NO_PART},
    {30, ED25519_SIGNATURE, {{"ml_dsa_signature", "ML-DSA-65 signature"}, 3309}},
    {31, ED448_SIGNATURE, {{"ml_dsa_signature", "ML-DSA-87 signature"}, 4627}},
    {32, {{"slh_dsa_signature", "SLH-DSA-SHAKE-128s signature"}, 7856}, NO_PART},
    {33, {{"slh_dsa_signature", "SLH-DSA-SHAKE-128f signature"}, 17088}, NO_PART},
    {34, {{"slh_dsa_signature", "SLH-DSA-SHAKE-256s signature"}, 29792}, NO_PART},
}};
// clang-format on

// The signature values of fixed size; false for an algorithm that has none.
bool sized_signature(Run& r, int pub) {
  for (const SizedSignature& s : SIZED_SIGNATURES) {
    if (s.pub != pub) continue;
    print_sized(r, s.first.field, s.first.len);
    if (s.second.len > 0) print_sized(r, s.second.field, s.second.len);
    return true;
  }
  return false;
}

// The integers of each family's signature (RFC 4880, section 5.2.2; RFC
// 9580, section 5.2.3.3), and the note the listing adds after them.
struct SignatureIntegers {
  KeyFamily family;
  std::array<Field, 2> integers;  // a second whose key is empty is absent
  Field note;                     // none where its key is empty
};
// clang-format off
constexpr std::array<SignatureIntegers, 5> SIGNATURE_INTEGERS = {{
    {KeyFamily::rsa, {{{"rsa_signature", "RSA m^d mod n"}}}, {"note", "\t\t-> PKCS-1"}},
    {KeyFamily::elgamal, {{{"elgamal_a", "ElGamal a = g^k mod p"},
                           {"elgamal_b", "ElGamal b = (h - a*x)/k mod p - 1"}}}, {}},
    {KeyFamily::dsa, {{{"dsa_r", "DSA r"}, {"dsa_s", "DSA s"}}}, {"note", "\t\t-> hash(DSA q bits)"}},
    {KeyFamily::ecdsa, {{{"ecdsa_r", "ECDSA r"}, {"ecdsa_s", "ECDSA s"}}}, {}},
    // R and S of the native signature, each as an integer.
    {KeyFamily::eddsa_legacy, {{{"eddsa_r", "EdDSALegacy R"}, {"eddsa_s", "EdDSALegacy S"}}}, {}},
}};
// clang-format on
constexpr Field UNKNOWN_SIGNATURE{"unknown_signature", "\tUnknown signature(pub ", ")\n"};

void signature_multi_precision_integer(Run& r, int pub, int len) {
  KeyFamily family = key_family(r, pub);
  for (const SignatureIntegers& s : SIGNATURE_INTEGERS) {
    if (s.family != family) continue;
    for (const Field& integer : s.integers)
      if (!integer.key.empty()) print_mpi(r, integer);
    if (!s.note.key.empty()) print_line(r, s.note);
    return;
  }
  if (family == KeyFamily::native && sized_signature(r, pub)) return;
  print_number(r, UNKNOWN_SIGNATURE, pub);
  skip(r, len);
}

long long read_u32(Run& r) {
  long long v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | Getc(r);
  return v;
}

constexpr Field HASH_MATERIAL_LENGTH{"hash_material_length", "\tHash material(", " bytes):\n"};
constexpr Field CREATION_TIME{"creation_time", "Creation time"};

// Versions 2 and 3 (RFC 4880, section 5.2.2); `n` is the body length less
// the version octet.
void old_Signature_Packet(Run& r, int n) {
  int material = Getc(r);
  print_number(r, HASH_MATERIAL_LENGTH, material);
  indent(r);
  signature_type(r, Getc(r));
  indent(r);
  print_time(r, CREATION_TIME, static_cast<time_t>(read_u32(r)));
  key_id(r);
  int pub = Getc(r);
  pub_algs(r, static_cast<unsigned int>(pub));
  signature_hash_alg(r);
  hash2(r);
  signature_multi_precision_integer(r, pub, clamp_len(static_cast<long long>(n) - 18));
}

// Version 4 (RFC 4880, section 5.2.3), and version 5, which LibrePGP lays out
// the same way (it differs only in what is hashed). What is left for the
// signature value is counted from the declared area lengths, not from what
// the walks read.
void new_Signature_Packet(Run& r, int n) {
  signature_type(r, Getc(r));
  int pub = Getc(r);
  pub_algs(r, static_cast<unsigned int>(pub));
  signature_hash_alg(r);
  int hi = Getc(r);
  int hsplen = hi << 8 | Getc(r);
  parse_signature_subpacket(r, "Hashed Sub", hsplen);
  hi = Getc(r);
  int usplen = hi << 8 | Getc(r);
  parse_signature_subpacket(r, "Sub", usplen);
  hash2(r);
  signature_multi_precision_integer(r, pub, clamp_len(static_cast<long long>(n) - 9 - hsplen - usplen));
}

constexpr Field SALT_LENGTH{"salt_length", "\tSalt length - "};
constexpr Field SALT{"salt", "\tSalt - "};

// The salt of a version 6 signature or one-pass signature (RFC 9580,
// sections 5.2.3 and 5.4): its length octet, then the salt.
void salt(Run& r) {
  int len = Getc(r);
  print_number(r, SALT_LENGTH, len);
  print_octets(r, SALT, len, OctetForm::hex);
}

// Version 6 (RFC 9580, section 5.2.3): the areas have 4-octet lengths, and
// a salt comes before the signature value. Only the modern listing reads it,
// where the framing fences the body: the value of an unknown algorithm is
// what the fence leaves.
void v6_Signature_Packet(Run& r) {
  signature_type(r, Getc(r));
  int pub = Getc(r);
  pub_algs(r, static_cast<unsigned int>(pub));
  signature_hash_alg(r);
  long long hsplen = read_u32(r);
  parse_signature_subpacket(r, "Hashed Sub", clamp_len(hsplen));
  long long usplen = read_u32(r);
  parse_signature_subpacket(r, "Sub", clamp_len(usplen));
  hash2(r);
  salt(r);
  signature_multi_precision_integer(r, pub, body_left(r));
}

constexpr Field NEXT_PACKET{"next_packet", "\tNext packet - "};
constexpr Field SIGNER_FINGERPRINT{"fingerprint", "\tFingerprint - "};

// RFC 4880, section 5.4: the one-pass signature's "nested" octet; 0 when
// another one-pass signature follows.
void next_packet(Run& r) {
  Parts line(r, NEXT_PACKET);
  int nested = Getc(r);
  std::string_view name = nested == 0 ? "another one pass signature" : "other than one pass signature";
  line.part("value", nested, name, name);
}

// ---- the versions of the one-pass signature packet ----

// The version line, the signature type and the algorithms, alike in every
// version.
void ops_version_and_algorithms(Run& r, int version, int known) {
  ver(r, -1, known, version);
  signature_type(r, Getc(r));
  hash_algs(r, static_cast<unsigned int>(Getc(r)));
  pub_algs(r, static_cast<unsigned int>(Getc(r)));
}

// RFC 4880's version 3, which the classic listing applies to every version.
void ops_v3(Run& r, int, int version) {
  ops_version_and_algorithms(r, version, 3);
  key_id(r);
  next_packet(r);
}

// RFC 9580, section 5.4: the salt and the signer's fingerprint take the
// place of the key ID.
void ops_v6(Run& r, int, int version) {
  ops_version_and_algorithms(r, version, 6);
  salt(r);
  print_octets(r, SIGNER_FINGERPRINT, 32, OctetForm::hex);
  next_packet(r);
}

void ops_unknown(Run& r, int, int version) {
  ver(r, -1, 3, version);
  skip_named(r, UNDECODED_BODY, body_left(r));
}

// clang-format off
constexpr std::array<VersionRow, 1> OPS_CLASSIC = {{
    {3, "new", Since::rfc4880, ops_v3},
}};
constexpr auto OPS_MODERN = versions_added(OPS_CLASSIC, std::array<VersionRow, 1>{{
    {6, "new", Since::rfc9580, ops_v6},
}});
// clang-format on
constexpr VersionTable OPS_VERSIONS = {{OPS_CLASSIC, ops_v3}, {OPS_MODERN, ops_unknown}};

// ---- the versions of the signature packet ----
// `len` is the body's length less its version octet.

constexpr Field VERSION_OLD{"version", "\tVer ", " - old\n", Digits::decimal, FieldKind::bare};
constexpr Field VERSION_NEW{"version", "\tVer ", " - new\n", Digits::decimal, FieldKind::bare};
constexpr Field VERSION_LIBREPGP{"version", "\tVer ", " - new (LibrePGP)\n", Digits::decimal, FieldKind::bare};
constexpr Field VERSION_RFC9580{"version", "\tVer ", " - new (RFC 9580)\n", Digits::decimal, FieldKind::bare};
constexpr Field VERSION_UNKNOWN{"version", "\tVer ", " - unknown\n", Digits::decimal, FieldKind::bare};

void old_signature(Run& r, int len, int version) {
  print_number(r, VERSION_OLD, version, "old");
  old_Signature_Packet(r, len);
}

void new_signature(Run& r, int len, int version) {
  print_number(r, VERSION_NEW, version, "new");
  new_Signature_Packet(r, len);
}

void librepgp_signature(Run& r, int len, int version) {
  print_number(r, VERSION_LIBREPGP, version, "new (LibrePGP)");
  new_Signature_Packet(r, len);
}

void rfc9580_signature(Run& r, int, int version) {
  print_number(r, VERSION_RFC9580, version, "new (RFC 9580)");
  v6_Signature_Packet(r);
}

void unknown_signature(Run& r, int len, int version) {
  print_number(r, VERSION_UNKNOWN, version, "unknown");
  skip_named(r, UNDECODED_BODY, len);
}

// clang-format off
constexpr std::array<VersionRow, 3> SIGNATURE_CLASSIC = {{
    {2, "old", Since::rfc4880, old_signature},
    {3, "old", Since::rfc4880, old_signature},
    {4, "new", Since::rfc4880, new_signature},
}};
constexpr auto SIGNATURE_MODERN = versions_added(SIGNATURE_CLASSIC, std::array<VersionRow, 2>{{
    {5, "new (LibrePGP)", Since::librepgp, librepgp_signature},
    {6, "new (RFC 9580)", Since::rfc9580, rfc9580_signature},
}});
// clang-format on
constexpr VersionTable SIGNATURE_VERSIONS = {{SIGNATURE_CLASSIC, unknown_signature},
                                             {SIGNATURE_MODERN, unknown_signature}};

}  // namespace

int signature_depth(Run& r) { return r.input.signature.depth; }

int signature_hash(Run& r) { return r.input.signature.hash; }

void One_Pass_Signature_Packet(Run& r, int len) {
  int version = Getc(r);
  version_decoder(r, OPS_VERSIONS, version)(r, len, version);
}

void Signature_Packet(Run& r, int len) {
  DepthGuard nested(r);
  // An expiration counts from the creation time of its own signature (an
  // embedded one has its own).
  types_state::CreationTime outer = r.input.types.signature;
  r.input.types.signature.known = false;
  int version = Getc(r);
  version_decoder(r, SIGNATURE_VERSIONS, version)(r, clamp_len(static_cast<long long>(len) - 1), version);
  if (outer.known)
    r.input.types.signature = outer;
  else
    r.input.types.signature.known = false;
}
