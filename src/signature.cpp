// Signature packets (RFC 4880, section 5.2) and one-pass signature packets
// (section 5.4); in the modern listing also the versions 5 (LibrePGP) and 6
// (RFC 9580, sections 5.2.3 and 5.4) and the signatures of the elliptic-curve,
// native and post-quantum algorithms. Signature_Packet is re-entered for
// embedded signatures, so all per-signature state lives in locals, but for
// the hash algorithm, which is kept aside while an embedded one is decoded.
#include <array>

#include "run.h"

using namespace signature_state;

namespace {

struct DepthGuard {
  DepthGuard() : outer_hash(the_run().input.signature.hash) {
    ++the_run().input.signature.depth;
    the_run().input.signature.hash = 0;
  }
  ~DepthGuard() {
    --the_run().input.signature.depth;
    the_run().input.signature.hash = outer_hash;
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  int outer_hash;
};

// Reads the hash algorithm octet, names it and keeps it.
void signature_hash_alg() {
  the_run().input.signature.hash = Getc();
  hash_algs(static_cast<unsigned int>(the_run().input.signature.hash));
}

// clang-format off
// RFC 4880, section 5.2.1; the listing's texts end with a full stop, and
// that of 0x11 before its number.
struct SigTypeRow {
  int type;
  std::string_view name;
  std::string_view text;
};
constexpr std::array<SigTypeRow, 15> SIG_TYPES = {{
    {0x00, "Signature of a binary document", "Signature of a binary document(0x00)."},
    {0x01, "Signature of a canonical text document", "Signature of a canonical text document(0x01)."},
    {0x02, "Standalone signature", "Standalone signature(0x02)."},
    {0x10, "Generic certification of a User ID and Public Key packet",
     "Generic certification of a User ID and Public Key packet(0x10)."},
    {0x11, "Persona certification of a User ID and Public Key packet",
     "Persona certification of a User ID and Public Key packet.(0x11)"},
    {0x12, "Casual certification of a User ID and Public Key packet",
     "Casual certification of a User ID and Public Key packet(0x12)."},
    {0x13, "Positive certification of a User ID and Public Key packet",
     "Positive certification of a User ID and Public Key packet(0x13)."},
    {0x18, "Subkey Binding Signature", "Subkey Binding Signature(0x18)."},
    {0x19, "Primary Key Binding Signature", "Primary Key Binding Signature(0x19)."},
    {0x1f, "Signature directly on a key", "Signature directly on a key(0x1f)."},
    {0x20, "Key revocation signature", "Key revocation signature(0x20)."},
    {0x28, "Subkey revocation signature", "Subkey revocation signature(0x28)."},
    {0x30, "Certification revocation signature", "Certification revocation signature(0x30)."},
    {0x40, "Timestamp signature", "Timestamp signature(0x40)."},
    {0x50, "Third-Party Confirmation signature", "Third-Party Confirmation signature(0x50)."},
}};
// clang-format on

// The modern listing's further type: LibrePGP's (section 5.2.1); RFC 9580
// adds none.
constexpr SigTypeRow ATTESTATION = {0x16, "Attested key signature (LibrePGP)",
                                    "Attested key signature (LibrePGP)(0x16)."};
static_assert(names_plain(SIG_TYPES) && json_plain(ATTESTATION.name));

void signature_type(int type) {
  const SigTypeRow* row = nullptr;
  for (const SigTypeRow& r : SIG_TYPES)
    if (r.type == type) row = &r;
  if (type == ATTESTATION.type) {
    if (the_run().modernflag)
      row = &ATTESTATION;
    else
      hint(HINT_MODERN);
  }
  if (row)
    field_row("signature_type", "\tSig type - ", type, row->name, row->text);
  else
    field_named("signature_type", type, nullptr, "\tSig type - unknown(%02x)\n", type);
}

void hash2() { field_hex("hash_left", "\tHash left 2 bytes - ", 2); }

// clang-format off
// The signatures that the modern listing reads as raw octets of fixed size:
// RFC 9580, sections 5.2.3.4 and 5.2.3.5, and RFC 9980 (the sizes of FIPS 204
// and 205). A composite signature has its elliptic-curve part first.
struct SizedPart {
  string key;
  std::string_view name;
  int len;
};
struct SizedSignature {
  int pub;
  SizedPart first;
  SizedPart second;  // of a composite signature; length 0 when there is none
};
constexpr SizedPart ED25519_SIGNATURE = {"ed25519_signature", "Ed25519 signature", 64};
constexpr SizedPart ED448_SIGNATURE = {"ed448_signature", "Ed448 signature", 114};
constexpr SizedPart NO_PART = {nullptr, {}, 0};
constexpr std::array<SizedSignature, 7> SIZED_SIGNATURES = {{
    {27, ED25519_SIGNATURE, NO_PART},
    {28, ED448_SIGNATURE, NO_PART},
    {30, ED25519_SIGNATURE, {"ml_dsa_signature", "ML-DSA-65 signature", 3309}},
    {31, ED448_SIGNATURE, {"ml_dsa_signature", "ML-DSA-87 signature", 4627}},
    {32, {"slh_dsa_signature", "SLH-DSA-SHAKE-128s signature", 7856}, NO_PART},
    {33, {"slh_dsa_signature", "SLH-DSA-SHAKE-128f signature", 17088}, NO_PART},
    {34, {"slh_dsa_signature", "SLH-DSA-SHAKE-256s signature", 29792}, NO_PART},
}};
// clang-format on

// The modern listing's signature values beyond RFC 4880's; false for an
// algorithm that has none here.
bool modern_signature_material(int pub) {
  switch (pub) {
    case 19:
      multi_precision_integer("ecdsa_r", "ECDSA r");
      multi_precision_integer("ecdsa_s", "ECDSA s");
      return true;
    case 22:
      // RFC 9580, section 5.2.3.3: R and S of the native signature, each as
      // an integer.
      multi_precision_integer("eddsa_r", "EdDSALegacy R");
      multi_precision_integer("eddsa_s", "EdDSALegacy S");
      return true;
    default: break;
  }
  for (const SizedSignature& s : SIZED_SIGNATURES) {
    if (s.pub != pub) continue;
    field_sized(s.first.key, s.first.name, s.first.len);
    if (s.second.len > 0) field_sized(s.second.key, s.second.name, s.second.len);
    return true;
  }
  return false;
}

void signature_multi_precision_integer(int pub, int len) {
  if (the_run().modernflag && modern_signature_material(pub)) return;
  switch (pub) {
    case 1:
    case 2:
    case 3:
      multi_precision_integer("rsa_signature", "RSA m^d mod n");
      field_line("note", "\t\t-> PKCS-1");
      break;
    case 16:
    case 20:
      multi_precision_integer("elgamal_a", "ElGamal a = g^k mod p");
      multi_precision_integer("elgamal_b", "ElGamal b = (h - a*x)/k mod p - 1");
      break;
    case 17:
      multi_precision_integer("dsa_r", "DSA r");
      multi_precision_integer("dsa_s", "DSA s");
      field_line("note", "\t\t-> hash(DSA q bits)");
      break;
    default:
      field_decimal("unknown_signature", "\tUnknown signature(pub ", pub, ")\n");
      skip(len);
      break;
  }
}

// Versions 2 and 3 (RFC 4880, section 5.2.2); `n` is the body length less
// the version octet.
void old_Signature_Packet(int n) {
  int material = Getc();
  field_decimal("hash_material_length", "\tHash material(", material, " bytes):\n");
  indent();
  signature_type(Getc());
  indent();
  time4("creation_time", "Creation time");
  key_id();
  int pub = Getc();
  pub_algs(static_cast<unsigned int>(pub));
  signature_hash_alg();
  hash2();
  signature_multi_precision_integer(pub, clamp_len(static_cast<long long>(n) - 18));
}

// Version 4 (RFC 4880, section 5.2.3), and version 5, which LibrePGP lays out
// the same way (it differs only in what is hashed). What is left for the
// signature value is counted from the declared area lengths, not from what
// the walks read.
void new_Signature_Packet(int n) {
  signature_type(Getc());
  int pub = Getc();
  pub_algs(static_cast<unsigned int>(pub));
  signature_hash_alg();
  int hi = Getc();
  int hsplen = hi << 8 | Getc();
  parse_signature_subpacket("Hashed Sub", hsplen);
  hi = Getc();
  int usplen = hi << 8 | Getc();
  parse_signature_subpacket("Sub", usplen);
  hash2();
  signature_multi_precision_integer(pub, clamp_len(static_cast<long long>(n) - 9 - hsplen - usplen));
}

long long read_u32() {
  long long v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | Getc();
  return v;
}

// The salt of a version 6 signature or one-pass signature (RFC 9580,
// sections 5.2.3 and 5.4): its length octet, then the salt.
void salt() {
  int len = Getc();
  field_decimal("salt_length", "\tSalt length - ", len, "\n");
  field_hex("salt", "\tSalt - ", len);
}

// Version 6 (RFC 9580, section 5.2.3): the areas have 4-octet lengths, and
// a salt comes before the signature value. Only the modern listing reads it,
// where the framing fences the body: the value of an unknown algorithm is
// what the fence leaves.
void v6_Signature_Packet() {
  signature_type(Getc());
  int pub = Getc();
  pub_algs(static_cast<unsigned int>(pub));
  signature_hash_alg();
  long long hsplen = read_u32();
  parse_signature_subpacket("Hashed Sub", clamp_len(hsplen));
  long long usplen = read_u32();
  parse_signature_subpacket("Sub", clamp_len(usplen));
  hash2();
  salt();
  signature_multi_precision_integer(pub, body_left());
}

void next_packet() {
  field_begin("next_packet", "\tNext packet - ");
  int nested = Getc();
  field_part("value", nested, nested == 0 ? "another one pass signature" : "other than one pass signature", "%s",
             nested == 0 ? "another one pass signature" : "other than one pass signature");
  field_end();
}

}  // namespace

int signature_depth() { return the_run().input.signature.depth; }

int signature_hash() { return the_run().input.signature.hash; }

void One_Pass_Signature_Packet(int) {
  int version = Getc();
  if (the_run().modernflag && version == 6) {
    // RFC 9580, section 5.4: the salt and the signer's fingerprint take the
    // place of the key ID.
    ver(-1, 6, version);
    signature_type(Getc());
    hash_algs(static_cast<unsigned int>(Getc()));
    pub_algs(static_cast<unsigned int>(Getc()));
    salt();
    field_hex("fingerprint", "\tFingerprint - ", 32);
    next_packet();
    return;
  }
  if (version == 6) hint(HINT_MODERN);
  ver(-1, 3, version);
  if (the_run().modernflag && version != 3) {
    skip(body_left());
    return;
  }
  signature_type(Getc());
  hash_algs(static_cast<unsigned int>(Getc()));
  pub_algs(static_cast<unsigned int>(Getc()));
  key_id();
  next_packet();
}

void Signature_Packet(int len) {
  DepthGuard nested;
  int version = Getc();
  int rest = clamp_len(static_cast<long long>(len) - 1);
  if (version == 2 || version == 3) {
    field_named_decimal("version", version, "old", "\tVer ", " - old\n");
    old_Signature_Packet(rest);
  } else if (version == 4) {
    field_named_decimal("version", version, "new", "\tVer ", " - new\n");
    new_Signature_Packet(rest);
  } else if (the_run().modernflag && version == 5) {
    field_named_decimal("version", version, "new (LibrePGP)", "\tVer ", " - new (LibrePGP)\n");
    new_Signature_Packet(rest);
  } else if (the_run().modernflag && version == 6) {
    field_named_decimal("version", version, "new (RFC 9580)", "\tVer ", " - new (RFC 9580)\n");
    v6_Signature_Packet();
  } else {
    if (version == 5 || version == 6) hint(HINT_MODERN);
    field_named_decimal("version", version, "unknown", "\tVer ", " - unknown\n");
    skip(rest);
  }
}
