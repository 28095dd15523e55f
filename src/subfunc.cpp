// Signature subpacket decoders (RFC 4880, section 5.2.3). The walker has
// printed the subpacket line; these print its contents one level deeper.
#include <array>

#include "vorpex.h"

namespace {

void yes_no(string key, std::string_view label) {
  int v = Getc();
  field_row(key, label, v, v == 0 ? "No" : "Yes", v == 0 ? "No" : "Yes");
}

void preferences(void (*printer)(unsigned int), int len) {
  for (int i = 0; i < len; ++i) {
    indent();
    printer(static_cast<unsigned int>(Getc()));
  }
}

// The shape shared by the additional decryption key and the revocation key
// (section 5.2.3.15): class, algorithm, fingerprint.
void key_with_class(int normal_class, string normal, int other_class, string other) {
  int cls = Getc();
  if (cls == normal_class)
    field_named("class", cls, normal, "\t\tClass - %s\n", normal);
  else if (cls == other_class)
    field_named("class", cls, other, "\t\tClass - %s\n", other);
  else
    field_named("class", cls, nullptr, "\t\tClass - Unknown class(%02x)\n", cls);
  indent();
  pub_algs(static_cast<unsigned int>(Getc()));
  indent();
  fingerprint();
}

int read_u16() {
  int hi = Getc();
  return hi << 8 | Getc();
}

}  // namespace

void signature_creation_time(int) {
  indent();
  sig_creation_time4("creation_time", "Time");
}

void signature_expiration_time(int) {
  indent();
  sig_expiration_time4("expiration_time", "Time");
}

void key_expiration_time(int) {
  indent();
  key_expiration_time4("expiration_time", "Time");
}

void exportable_certification(int) { yes_no("exportable", "\t\tExportable - "); }

void revocable(int) { yes_no("revocable", "\t\tRevocable - "); }

void primary_user_id(int) { yes_no("primary", "\t\tPrimary - "); }

void trust_signature(int) {
  field_hex("level", "\t\tLevel - ", 1);
  field_hex("amount", "\t\tAmount - ", 1);
}

void regular_expression(int len) { field_text("regex", "\t\tRegex - ", len); }

void preferred_key_server(int len) { field_text("url", "\t\tURL - ", len); }

void policy_URL(int len) { field_text("url", "\t\tURL - ", len); }

void preferred_symmetric_algorithms(int len) { preferences(sym_algs, len); }

void preferred_hash_algorithms(int len) { preferences(hash_algs, len); }

void preferred_compression_algorithms(int len) { preferences(comp_algs, len); }

void additional_decryption_key(int) { key_with_class(0x00, "Normal", 0x80, "Strong request"); }

void revocation_key(int) { key_with_class(0x80, "Normal", 0xc0, "Sensitive"); }

void issuer_key_ID(int) {
  indent();
  key_id();
}

void notation_data(int) {
  // The label is written before the flags are read, and each flag's text
  // as it is read.
  field_begin("flags", "\t\tFlag - ");
  int flag = Getc();
  bool text = false;
  if (flag == 0x00) {
    field_part("value", flag, "Normal", "Normal");
  } else if (flag == 0x80) {
    field_part("value", flag, "Human-readable", "Human-readable");
    text = true;
  } else {
    field_part("value", flag, nullptr, "Unknown flag1(%02x)", flag);
  }
  flag = Getc();
  if (flag) field_part("flag2", flag, nullptr, "Unknown flag2(%02x)", flag);
  flag = Getc();
  if (flag) field_part("flag3", flag, nullptr, "Unknown flag3(%02x)", flag);
  flag = Getc();
  if (flag) field_part("flag4", flag, nullptr, "Unknown flag4(%02x)", flag);
  field_end();
  int name_len = read_u16();
  int value_len = read_u16();
  field_text("name", "\t\tName - ", name_len);
  if (text)
    field_text("value", "\t\tValue - ", value_len);
  else
    field_hex("value", "\t\tValue - ", value_len);
}

void key_server_preferences(int len) {
  int flag = Getc();
  if (flag == 0x00)
    field_named("flags", flag, "Normal", "\t\tFlag - Normal\n");
  else if (flag == 0x80)
    field_named("flags", flag, "No-modify", "\t\tFlag - No-modify\n");
  else
    field_named("flags", flag, nullptr, "\t\tFlag - Unknown flag(%02x)\n", flag);
  skip(clamp_len(static_cast<long long>(len) - 1));
}

// clang-format off
// Section 5.2.3.21: the flags of the first octet, in the order listed.
constexpr std::array<NameRow, 7> KEY_FLAGS = {{
    {0x01, "certify", "\t\tFlag - This key may be used to certify other keys"},
    {0x02, "sign", "\t\tFlag - This key may be used to sign data"},
    {0x04, "encrypt communications", "\t\tFlag - This key may be used to encrypt communications"},
    {0x08, "encrypt storage", "\t\tFlag - This key may be used to encrypt storage"},
    {0x10, "split", "\t\tFlag - The private component of this key may have been split by a secret-sharing mechanism"},
    {0x20, "authentication", "\t\tFlag - This key may be used for authentication"},
    {0x80, "group", "\t\tFlag - The private component of this key may be in the possession of more than one person"},
}};
// clang-format on

void key_flags(int len) {
  int flags = Getc();
  for (const NameRow& f : KEY_FLAGS)
    if (flags & f.value) field_row("flag", "", f.value, f.name, f.text);
  skip(clamp_len(static_cast<long long>(len) - 1));
}

void signer_user_id(int len) {
  indent();
  User_ID_Packet(len);
}

void reason_for_revocation(int len) {
  int code = Getc();
  string reason = nullptr;
  switch (code) {
    case 0: reason = "No reason specified"; break;
    case 1: reason = "Key is superceded"; break;
    case 2: reason = "Key material has been compromised"; break;
    case 3: reason = "Key is retired and no longer used"; break;
    case 32: reason = "User ID information is no longer valid"; break;
    default: break;
  }
  if (reason)
    field_named("reason", code, reason, "\t\tReason - %s\n", reason);
  else
    field_named("reason", code, nullptr, "\t\tReason - Unknown reason(%2d)\n", code);
  field_text("comment", "\t\tComment - ", clamp_len(static_cast<long long>(len) - 1));
}

void features(int len) {
  int flags = Getc();
  if (flags & 0x01)
    field_named("flags", flags, "Modification detection", "\t\tFlag - Modification detection (packets 18 and 19)\n");
  else
    field_named("flags", flags, nullptr, "\t\tFlag - undefined\n");
  skip(clamp_len(static_cast<long long>(len) - 1));
}

void signature_target(int len) {
  indent();
  pub_algs(static_cast<unsigned int>(Getc()));
  indent();
  hash_algs(static_cast<unsigned int>(Getc()));
  int digest = clamp_len(static_cast<long long>(len) - 2);
  field_number("digest_length", "\t\tTarget signature digest(%d bytes)\n", digest);
  skip(digest);
}

void embedded_signature(int len) {
  if (signature_depth() >= MAX_SIGNATURE_NESTING) {
    warning(diagnostic::SIGNATURE_NESTED);
    skip(len);
    return;
  }
  nested_packet_open(2, len);
  Signature_Packet(len);
  nested_packet_close();
}
