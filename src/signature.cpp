// Signature packets (RFC 4880, section 5.2) and one-pass signature packets
// (section 5.4). Signature_Packet is re-entered for embedded signatures, so
// all per-signature state lives in locals.
#include "vorpex.h"

namespace {

int depth;  // signatures being decoded one inside the other

struct DepthGuard {
  DepthGuard() { ++depth; }
  ~DepthGuard() { --depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

void signature_type(int type) {
  print_text("\tSig type - ");
  string text = nullptr;
  switch (type) {
    case 0x00: text = "Signature of a binary document(0x00)."; break;
    case 0x01: text = "Signature of a canonical text document(0x01)."; break;
    case 0x02: text = "Standalone signature(0x02)."; break;
    case 0x10: text = "Generic certification of a User ID and Public Key packet(0x10)."; break;
    case 0x11: text = "Persona certification of a User ID and Public Key packet.(0x11)"; break;
    case 0x12: text = "Casual certification of a User ID and Public Key packet(0x12)."; break;
    case 0x13: text = "Positive certification of a User ID and Public Key packet(0x13)."; break;
    case 0x18: text = "Subkey Binding Signature(0x18)."; break;
    case 0x19: text = "Primary Key Binding Signature(0x19)."; break;
    case 0x1f: text = "Signature directly on a key(0x1f)."; break;
    case 0x20: text = "Key revocation signature(0x20)."; break;
    case 0x28: text = "Subkey revocation signature(0x28)."; break;
    case 0x30: text = "Certification revocation signature(0x30)."; break;
    case 0x40: text = "Timestamp signature(0x40)."; break;
    case 0x50: text = "Third-Party Confirmation signature(0x50)."; break;
    default: break;
  }
  if (text)
    print_text(text);
  else
    print("unknown(%02x)", type);
  print_char('\n');
}

void hash2() {
  print_text("\tHash left 2 bytes - ");
  dump(2);
  print_char('\n');
}

void signature_multi_precision_integer(int pub, int len) {
  switch (pub) {
    case 1:
    case 2:
    case 3:
      multi_precision_integer("RSA m^d mod n");
      put("\t\t-> PKCS-1");
      break;
    case 16:
    case 20:
      multi_precision_integer("ElGamal a = g^k mod p");
      multi_precision_integer("ElGamal b = (h - a*x)/k mod p - 1");
      break;
    case 17:
      multi_precision_integer("DSA r");
      multi_precision_integer("DSA s");
      put("\t\t-> hash(DSA q bits)");
      break;
    default:
      print("\tUnknown signature(pub %d)\n", pub);
      skip(len);
      break;
  }
}

// Versions 2 and 3 (RFC 4880, section 5.2.2); `n` is the body length less
// the version octet.
void old_Signature_Packet(int n) {
  int material = Getc();
  print("\tHash material(%d bytes):\n", material);
  print_char('\t');
  signature_type(Getc());
  print_char('\t');
  time4("Creation time");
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
  print_text("\tNext packet - ");
  print_text(Getc() == 0 ? "another one pass signature" : "other than one pass signature");
  print_char('\n');
}

void Signature_Packet(int len) {
  DepthGuard nested;
  int version = Getc();
  print("\tVer %d - ", version);
  int rest = clamp_len(static_cast<long long>(len) - 1);
  if (version == 2 || version == 3) {
    put("old");
    old_Signature_Packet(rest);
  } else if (version == 4) {
    put("new");
    new_Signature_Packet(rest);
  } else {
    put("unknown");
    skip(rest);
  }
}
