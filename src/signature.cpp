// Signature packets (RFC 4880, section 5.2) and one-pass signature packets
// (section 5.4). Signature_Packet is re-entered for embedded signatures, so
// all per-signature state lives in locals.
#include <array>

#include "vorpex.h"

namespace {

int depth;  // signatures being decoded one inside the other

struct DepthGuard {
  DepthGuard() { ++depth; }
  ~DepthGuard() { --depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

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

void signature_type(int type) {
  const SigTypeRow* row = nullptr;
  for (const SigTypeRow& r : SIG_TYPES)
    if (r.type == type) row = &r;
  if (row)
    field_row("signature_type", "\tSig type - ", type, row->name, row->text);
  else
    field_named("signature_type", type, nullptr, "\tSig type - unknown(%02x)\n", type);
}

void hash2() { field_hex("hash_left", "\tHash left 2 bytes - ", 2); }

void signature_multi_precision_integer(int pub, int len) {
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
      field_number("unknown_signature", "\tUnknown signature(pub %d)\n", pub);
      skip(len);
      break;
  }
}

// Versions 2 and 3 (RFC 4880, section 5.2.2); `n` is the body length less
// the version octet.
void old_Signature_Packet(int n) {
  int material = Getc();
  field_number("hash_material_length", "\tHash material(%d bytes):\n", material);
  indent();
  signature_type(Getc());
  indent();
  time4("creation_time", "Creation time");
  key_id();
  int pub = Getc();
  pub_algs(static_cast<unsigned int>(pub));
  hash_algs(static_cast<unsigned int>(Getc()));
  hash2();
  signature_multi_precision_integer(pub, clamp_len(static_cast<long long>(n) - 18));
}

// Version 4 (RFC 4880, section 5.2.3). What is left for the signature value
// is counted from the declared area lengths, not from what the walks read.
void new_Signature_Packet(int n) {
  signature_type(Getc());
  int pub = Getc();
  pub_algs(static_cast<unsigned int>(pub));
  hash_algs(static_cast<unsigned int>(Getc()));
  int hi = Getc();
  int hsplen = hi << 8 | Getc();
  parse_signature_subpacket("Hashed Sub", hsplen);
  hi = Getc();
  int usplen = hi << 8 | Getc();
  parse_signature_subpacket("Sub", usplen);
  hash2();
  signature_multi_precision_integer(pub, clamp_len(static_cast<long long>(n) - 9 - hsplen - usplen));
}

}  // namespace

void signature_reset() { depth = 0; }

int signature_depth() { return depth; }

void One_Pass_Signature_Packet(int) {
  ver(-1, 3, Getc());
  signature_type(Getc());
  hash_algs(static_cast<unsigned int>(Getc()));
  pub_algs(static_cast<unsigned int>(Getc()));
  key_id();
  field_begin("next_packet", "\tNext packet - ");
  int nested = Getc();
  field_part("value", nested, nested == 0 ? "another one pass signature" : "other than one pass signature", "%s",
             nested == 0 ? "another one pass signature" : "other than one pass signature");
  field_end();
}

void Signature_Packet(int len) {
  DepthGuard nested;
  int version = Getc();
  int rest = clamp_len(static_cast<long long>(len) - 1);
  if (version == 2 || version == 3) {
    field_named("version", version, "old", "\tVer %d - old\n", version);
    old_Signature_Packet(rest);
  } else if (version == 4) {
    field_named("version", version, "new", "\tVer %d - new\n", version);
    new_Signature_Packet(rest);
  } else {
    field_named("version", version, "unknown", "\tVer %d - unknown\n", version);
    skip(rest);
  }
}
