// Signature subpacket decoders (RFC 4880, section 5.2.3). The walker has
// printed the subpacket line; these print its contents one level deeper.
#include "vorpex.h"

namespace {

void yes_no(string label) {
  print_text(label);
  print_text(Getc() == 0 ? "No" : "Yes");
  print_char('\n');
}

void text_line(string label, int len) {
  print_text(label);
  pdump(len);
  print_char('\n');
}

void preferences(void (*printer)(unsigned int), int len) {
  for (int i = 0; i < len; ++i) {
    print_char('\t');
    printer(static_cast<unsigned int>(Getc()));
  }
}

// The shape shared by the additional decryption key and the revocation key
// (section 5.2.3.15): class, algorithm, fingerprint.
void key_with_class(int normal_class, string normal, int other_class, string other) {
  int cls = Getc();
  print_text("\t\tClass - ");
  if (cls == normal_class)
    print_text(normal);
  else if (cls == other_class)
    print_text(other);
  else
    print("Unknown class(%02x)", cls);
  print_char('\n');
  print_char('\t');
  pub_algs(static_cast<unsigned int>(Getc()));
  print_char('\t');
  fingerprint();
}

int read_u16() {
  int hi = Getc();
  return hi << 8 | Getc();
}

}  // namespace

void signature_creation_time(int) {
  print_char('\t');
  sig_creation_time4("Time");
}

void signature_expiration_time(int) {
  print_char('\t');
  sig_expiration_time4("Time");
}

void key_expiration_time(int) {
  print_char('\t');
  key_expiration_time4("Time");
}

void exportable_certification(int) { yes_no("\t\tExportable - "); }

void revocable(int) { yes_no("\t\tRevocable - "); }

void primary_user_id(int) { yes_no("\t\tPrimary - "); }

void trust_signature(int) {
  print_text("\t\tLevel - ");
  dump(1);
  print_char('\n');
  print_text("\t\tAmount - ");
  dump(1);
  print_char('\n');
}

void regular_expression(int len) { text_line("\t\tRegex - ", len); }

void preferred_key_server(int len) { text_line("\t\tURL - ", len); }

void policy_URL(int len) { text_line("\t\tURL - ", len); }

void preferred_symmetric_algorithms(int len) { preferences(sym_algs, len); }

void preferred_hash_algorithms(int len) { preferences(hash_algs, len); }

void preferred_compression_algorithms(int len) { preferences(comp_algs, len); }

void additional_decryption_key(int) { key_with_class(0x00, "Normal", 0x80, "Strong request"); }

void revocation_key(int) { key_with_class(0x80, "Normal", 0xc0, "Sensitive"); }

void issuer_key_ID(int) {
  print_char('\t');
  key_id();
}

void notation_data(int) {
  print_text("\t\tFlag - ");
  int flag = Getc();
  bool text = false;
  if (flag == 0x00) {
    print_text("Normal");
  } else if (flag == 0x80) {
    print_text("Human-readable");
    text = true;
  } else {
    print("Unknown flag1(%02x)", flag);
  }
  flag = Getc();
  if (flag) print("Unknown flag2(%02x)", flag);
  flag = Getc();
  if (flag) print("Unknown flag3(%02x)", flag);
  flag = Getc();
  if (flag) print("Unknown flag4(%02x)", flag);
  print_char('\n');
  int name_len = read_u16();
  int value_len = read_u16();
  print_text("\t\tName - ");
  pdump(name_len);
  print_char('\n');
  print_text("\t\tValue - ");
  if (text)
    pdump(value_len);
  else
    dump(value_len);
  print_char('\n');
}

void key_server_preferences(int len) {
  int flag = Getc();
  print_text("\t\tFlag - ");
  if (flag == 0x00)
    print_text("Normal");
  else if (flag == 0x80)
    print_text("No-modify");
  else
    print("Unknown flag(%02x)", flag);
  print_char('\n');
  skip(clamp_len(static_cast<long long>(len) - 1));
}

void key_flags(int len) {
  int flags = Getc();
  if (flags & 0x01) put("\t\tFlag - This key may be used to certify other keys");
  if (flags & 0x02) put("\t\tFlag - This key may be used to sign data");
  if (flags & 0x04) put("\t\tFlag - This key may be used to encrypt communications");
  if (flags & 0x08) put("\t\tFlag - This key may be used to encrypt storage");
  if (flags & 0x10)
    put("\t\tFlag - The private component of this key may have been split by a secret-sharing mechanism");
  if (flags & 0x20) put("\t\tFlag - This key may be used for authentication");
  if (flags & 0x80)
    put("\t\tFlag - The private component of this key may be in the possession of more than one person");
  skip(clamp_len(static_cast<long long>(len) - 1));
}

void signer_user_id(int len) {
  print_char('\t');
  User_ID_Packet(len);
}

void reason_for_revocation(int len) {
  int code = Getc();
  print_text("\t\tReason - ");
  switch (code) {
    case 0: print_text("No reason specified"); break;
    case 1: print_text("Key is superceded"); break;
    case 2: print_text("Key material has been compromised"); break;
    case 3: print_text("Key is retired and no longer used"); break;
    case 32: print_text("User ID information is no longer valid"); break;
    default: print("Unknown reason(%2d)", code); break;
  }
  print_char('\n');
  text_line("\t\tComment - ", clamp_len(static_cast<long long>(len) - 1));
}

void features(int len) {
  int flags = Getc();
  put(flags & 0x01 ? "\t\tFlag - Modification detection (packets 18 and 19)" : "\t\tFlag - undefined");
  skip(clamp_len(static_cast<long long>(len) - 1));
}

void signature_target(int len) {
  print_char('\t');
  pub_algs(static_cast<unsigned int>(Getc()));
  print_char('\t');
  hash_algs(static_cast<unsigned int>(Getc()));
  int digest = clamp_len(static_cast<long long>(len) - 2);
  print("\t\tTarget signature digest(%d bytes)\n", digest);
  skip(digest);
}

void embedded_signature(int len) {
  if (signature_depth() >= MAX_SIGNATURE_NESTING) {
    warning(diagnostic::SIGNATURE_NESTED);
    skip(len);
    return;
  }
  Signature_Packet(len);
}
