// Signature subpacket decoders (RFC 4880, section 5.2.3; in the modern
// listing also RFC 9580, section 5.2.3.7, and LibrePGP, section 5.2.3). The
// walker has printed the subpacket line; these print its contents one level
// deeper, each given the length of the subpacket less its type octet. In the
// modern listing the walker fences each subpacket, so that body_left() is
// what is left of it.
#include <array>
#include <span>

#include "registry.h"
#include "run.h"

namespace {

void yes_no(Run& r, string key, std::string_view label) {
  int v = Getc(r);
  field_row(r, key, label, v, v == 0 ? "No" : "Yes", v == 0 ? "No" : "Yes");
}

void preferences(Run& r, void (*printer)(Run&, unsigned int), int len) {
  for (int i = 0; i < len; ++i) {
    indent(r);
    printer(r, static_cast<unsigned int>(Getc(r)));
  }
}

// The shape shared by the additional decryption key and the revocation key
// (section 5.2.3.15): class, algorithm, fingerprint. The modern listing takes
// the fingerprint as the rest of the subpacket (the walker fences each one
// there), since LibrePGP allows the 32 octets of a version 5 key.
void key_with_class(Run& r, const NameTable& classes) {
  field_enum(r, "class", "\t\tClass - ", classes, static_cast<unsigned int>(Getc(r)));
  indent(r);
  pub_algs(r, static_cast<unsigned int>(Getc(r)));
  indent(r);
  if (r.modernflag)
    field_hex(r, "fingerprint", "\tFingerprint - ", body_left(r));
  else
    fingerprint(r);
}

int read_u16(Run& r) {
  int hi = Getc(r);
  return hi << 8 | Getc(r);
}

}  // namespace

void signature_creation_time(Run& r, int) {
  indent(r);
  sig_creation_time4(r, "creation_time", "Time");
}

void signature_expiration_time(Run& r, int) {
  indent(r);
  sig_expiration_time4(r, "expiration_time", "Time");
}

void key_expiration_time(Run& r, int) {
  indent(r);
  key_expiration_time4(r, "expiration_time", "Time");
}

void exportable_certification(Run& r, int) { yes_no(r, "exportable", "\t\tExportable - "); }

void revocable(Run& r, int) { yes_no(r, "revocable", "\t\tRevocable - "); }

void primary_user_id(Run& r, int) { yes_no(r, "primary", "\t\tPrimary - "); }

void trust_signature(Run& r, int) {
  field_hex(r, "level", "\t\tLevel - ", 1);
  field_hex(r, "amount", "\t\tAmount - ", 1);
}

void regular_expression(Run& r, int len) { field_text(r, "regex", "\t\tRegex - ", len); }

void preferred_key_server(Run& r, int len) { field_text(r, "url", "\t\tURL - ", len); }

void policy_URL(Run& r, int len) { field_text(r, "url", "\t\tURL - ", len); }

void preferred_symmetric_algorithms(Run& r, int len) { preferences(r, sym_algs, len); }

void preferred_hash_algorithms(Run& r, int len) { preferences(r, hash_algs, len); }

void preferred_compression_algorithms(Run& r, int len) { preferences(r, comp_algs, len); }

void additional_decryption_key(Run& r, int) { key_with_class(r, ADDITIONAL_DECRYPTION_KEY_CLASS_NAMES); }

void revocation_key(Run& r, int) { key_with_class(r, REVOCATION_KEY_CLASS_NAMES); }

void issuer_key_ID(Run& r, int) {
  indent(r);
  key_id(r);
}

void notation_data(Run& r, int) {
  // The label is written before the flags are read, and each flag's text
  // as it is read.
  field_begin(r, "flags", "\t\tFlag - ");
  int flag = Getc(r);
  bool text = flag == 0x80;
  field_part_enum(r, "value", NOTATION_FLAG_NAMES[0], static_cast<unsigned int>(flag));
  constexpr std::array<string, 3> OTHER_OCTETS = {"flag2", "flag3", "flag4"};
  for (size_t i = 0; i < OTHER_OCTETS.size(); ++i) {
    flag = Getc(r);
    if (flag) field_part_enum(r, OTHER_OCTETS[i], NOTATION_FLAG_NAMES[i + 1], static_cast<unsigned int>(flag));
  }
  field_end(r);
  int name_len = read_u16(r);
  int value_len = read_u16(r);
  field_text(r, "name", "\t\tName - ", name_len);
  if (text)
    field_text(r, "value", "\t\tValue - ", value_len);
  else
    field_hex(r, "value", "\t\tValue - ", value_len);
}

void key_server_preferences(Run& r, int len) {
  field_enum(r, "flags", "\t\tFlag - ", KEY_SERVER_PREFERENCE_NAMES, static_cast<unsigned int>(Getc(r)));
  skip(r, clamp_len(static_cast<long long>(len) - 1));
}

namespace {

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

// The flags of the second octet (RFC 9580, section 5.2.3.29; LibrePGP,
// section 5.2.3.22). The two give 0x04 different meanings; both name 0x08
// timestamping, which RFC 9580 reserves.
constexpr std::array<NameRow, 2> SECOND_KEY_FLAGS = {{
    {0x04, "ADSK (RFC 9580) / restricted encryption (LibrePGP)",
     "\t\tFlag - Reserved (ADSK) (RFC 9580), This key may be used for restricted encryption (LibrePGP)"},
    {0x08, "timestamping", "\t\tFlag - This key may be used for timestamping"},
}};

// Features (RFC 9580, section 5.2.3.32; LibrePGP, section 5.2.3.25): RFC 9580
// reserves 0x02 and 0x04, which LibrePGP gives meanings.
constexpr std::array<NameRow, 4> FEATURES = {{
    {0x01, "Modification detection", "\t\tFlag - Modification detection (packets 18 and 19)"},
    {0x02, "OCB encrypted data and SKESK v5 (LibrePGP)",
     "\t\tFlag - Reserved (RFC 9580), OCB Encrypted Data (packet 20) and version 5 SKESK (LibrePGP)"},
    {0x04, "v5 keys (LibrePGP)", "\t\tFlag - Reserved (RFC 9580), version 5 keys and fingerprints (LibrePGP)"},
    {0x08, "SEIPD v2 (RFC 9580)",
     "\t\tFlag - Version 2 Symmetrically Encrypted and Integrity Protected Data (packet 18) (RFC 9580)"},
}};
// clang-format on

// The modern listing of a flag octet string: a line for each set bit, named
// from `tables[i]` for octet i, or as an unknown flag. In JSON a flag's value
// is its bit shifted by 8 for each octet before its own (0x0400 is 0x04 of
// the second octet). Returns whether any bit was set.
bool flag_octets(Run& r, int len, std::span<const std::span<const NameRow>> tables) {
  bool any = false;
  for (int i = 0; i < len; ++i) {
    int octet = Getc(r);
    std::span<const NameRow> known =
        static_cast<size_t>(i) < tables.size() ? tables[static_cast<size_t>(i)] : std::span<const NameRow>{};
    for (int bit = 0x01; bit <= 0x80; bit <<= 1) {
      if (!(octet & bit)) continue;
      any = true;
      long long value = static_cast<long long>(bit) << (8 * (i < 7 ? i : 7));
      const NameRow* row = nullptr;
      for (const NameRow& f : known)
        if (static_cast<int>(f.value) == bit) row = &f;
      if (row)
        field_row(r, "flag", "", value, row->name, row->text);
      else
        field_named(r, "flag", value, nullptr, "\t\tFlag - Unknown flag(octet %d, 0x%02x)\n", i + 1, bit);
    }
  }
  return any;
}

static_assert(names_plain(KEY_FLAGS) && names_plain(SECOND_KEY_FLAGS) && names_plain(FEATURES));
constexpr std::array<std::span<const NameRow>, 2> KEY_FLAG_OCTETS = {KEY_FLAGS, SECOND_KEY_FLAGS};
constexpr std::array<std::span<const NameRow>, 1> FEATURE_OCTETS = {FEATURES};

}  // namespace

void key_flags(Run& r, int len) {
  if (r.modernflag) {
    flag_octets(r, len, KEY_FLAG_OCTETS);
    return;
  }
  int flags = Getc(r);
  for (const NameRow& f : KEY_FLAGS)
    if (flags & f.value) field_row(r, "flag", "", f.value, f.name, f.text);
  if (r.hints_on && len > 1) {
    // The second octet's flags, which the classic listing skips.
    int second = Getc(r);
    for (const NameRow& f : SECOND_KEY_FLAGS)
      if (second & static_cast<int>(f.value)) hint(r, HINT_MODERN);
    skip(r, clamp_len(static_cast<long long>(len) - 2));
    return;
  }
  skip(r, clamp_len(static_cast<long long>(len) - 1));
}

void signer_user_id(Run& r, int len) {
  indent(r);
  User_ID_Packet(r, len);
}

void reason_for_revocation(Run& r, int len) {
  field_enum(r, "reason", "\t\tReason - ", REVOCATION_REASON_NAMES, static_cast<unsigned int>(Getc(r)));
  field_text(r, "comment", "\t\tComment - ", clamp_len(static_cast<long long>(len) - 1));
}

void features(Run& r, int len) {
  if (r.modernflag) {
    if (!flag_octets(r, len, FEATURE_OCTETS)) field_row(r, "flags", "\t\tFlag - ", 0, "", "undefined");
    return;
  }
  int flags = Getc(r);
  if (flags & 0x01)
    field_row(r, "flags", "\t\tFlag - ", flags, "Modification detection", "Modification detection (packets 18 and 19)");
  else
    field_row(r, "flags", "\t\tFlag - ", flags, "", "undefined");
  // The flags after RFC 4880's one, which the classic listing leaves out.
  for (const NameRow& f : FEATURES)
    if (f.value != 0x01 && (flags & static_cast<int>(f.value))) hint(r, HINT_MODERN);
  skip(r, clamp_len(static_cast<long long>(len) - 1));
}

void signature_target(Run& r, int len) {
  indent(r);
  pub_algs(r, static_cast<unsigned int>(Getc(r)));
  indent(r);
  hash_algs(r, static_cast<unsigned int>(Getc(r)));
  int digest = clamp_len(static_cast<long long>(len) - 2);
  field_decimal(r, "digest_length", "\t\tTarget signature digest(", digest, " bytes)\n");
  skip(r, digest);
}

void embedded_signature(Run& r, int len) {
  if (signature_depth(r) >= MAX_SIGNATURE_NESTING) {
    warning(r, diagnostic::SIGNATURE_NESTED);
    skip(r, len);
    return;
  }
  nested_packet_open(r, 2, len);
  Signature_Packet(r, len);
  nested_packet_close(r);
}

// ---- the modern listing's subpackets ----

namespace {

// The shape of the issuer and intended recipient fingerprints: the key
// version, then the fingerprint (20 octets of a version 4 key, 32 of a
// version 5 or 6 one) as the rest of the subpacket.
void versioned_fingerprint(Run& r) {
  field_decimal(r, "key_version", "\t\tKey version - ", Getc(r), "\n");
  field_hex(r, "fingerprint", "\t\tFingerprint - ", body_left(r));
}

// LibrePGP's key block and literal data meta hash start with an octet that
// must be 0, kept for later formats.
void first_octet(Run& r) { field_decimal(r, "first_octet", "\t\tFirst octet - ", Getc(r), "\n"); }

}  // namespace

void issuer_fingerprint(Run& r, int) { versioned_fingerprint(r); }

// LibrePGP's preferred encryption modes share their numbers with the AEAD
// algorithms (1 EAX, 2 OCB).
void preferred_encryption_modes(Run& r, int len) { preferences(r, aead_algs, len); }

void intended_recipient_fingerprint(Run& r, int) { versioned_fingerprint(r); }

// LibrePGP: digests of certifications, each of the size of the signature's
// own hash. What does not fill a digest (all of it when the hash is not
// known) is listed as octets.
void attested_certifications(Run& r, int) {
  int size = digest_len(signature_hash(r));
  if (size > 0)
    while (body_left(r) >= size) field_hex(r, "digest", "\t\tDigest - ", size);
  if (body_left(r) > 0) field_hex(r, "octets", "\t\tOctets - ", body_left(r));
}

// LibrePGP: a transferable public key, sized as the native signature fields
// are, its octets under "-i".
void key_block(Run& r, int) {
  first_octet(r);
  field_sized(r, "key_block", "\tTransferable public key", body_left(r));
}

// RFC 9580, section 5.2.3.15: pairs of a symmetric and an AEAD algorithm.
void preferred_aead_ciphersuites(Run& r, int len) {
  for (int i = 0; i < len; ++i) {
    indent(r);
    if (i % 2 == 0)
      sym_algs(r, static_cast<unsigned int>(Getc(r)));
    else
      aead_algs(r, static_cast<unsigned int>(Getc(r)));
  }
}

// LibrePGP: the SHA-256 hash of the literal data packet's metadata.
void literal_data_meta_hash(Run& r, int) {
  first_octet(r);
  field_hex(r, "hash", "\t\tHash - ", body_left(r));
}

void trust_alias(Run& r, int len) { field_text(r, "alias", "\t\tAlias - ", len); }
