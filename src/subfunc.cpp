// Signature subpacket decoders (RFC 4880, section 5.2.3; in the modern
// listing also RFC 9580, section 5.2.3.7, and LibrePGP, section 5.2.3). The
// walker has printed the subpacket line; these print its contents one level
// deeper, each given the length of the subpacket less its type octet. In the
// modern listing the walker fences each subpacket, so that body_left() is
// what is left of it.
#include <array>
#include <span>

#include "decoders.h"
#include "output.h"
#include "registry.h"
#include "run.h"
#include "source.h"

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
// (section 5.2.3.15): class, algorithm, then the fingerprint.
void key_with_class(Run& r, const NameTable& classes) {
  field_enum(r, "class", "\t\tClass - ", classes, static_cast<unsigned int>(Getc(r)));
  indent(r);
  pub_algs(r, static_cast<unsigned int>(Getc(r)));
  indent(r);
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

void additional_decryption_key(Run& r, int) {
  key_with_class(r, ADDITIONAL_DECRYPTION_KEY_CLASS_NAMES);
  fingerprint(r);
}

void revocation_key(Run& r, int) {
  key_with_class(r, REVOCATION_KEY_CLASS_NAMES);
  fingerprint(r);
}

// The modern listing's: the fingerprint is the rest of the subpacket (the
// walker fences each one there), since LibrePGP allows the 32 octets of a
// version 5 key.
void additional_decryption_key_any_version(Run& r, int) {
  key_with_class(r, ADDITIONAL_DECRYPTION_KEY_CLASS_NAMES);
  field_hex(r, "fingerprint", "\tFingerprint - ", body_left(r));
}

void revocation_key_any_version(Run& r, int) {
  key_with_class(r, REVOCATION_KEY_CLASS_NAMES);
  field_hex(r, "fingerprint", "\tFingerprint - ", body_left(r));
}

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

// The line of a set bit that no row names: "Unknown flag(octet N, 0xHH)".
void unknown_flag(Run& r, int octet, int bit, long long value) {
  // Room for put_view's copy of a text of up to 64 octets in two blocks.
  std::array<char, 128> line{};
  char* d = put_view(line.data(), "\t\tFlag - Unknown flag(octet ");
  d = put_decimal(d, octet);
  d = put_view(d, ", 0x");
  constexpr std::string_view HEX = "0123456789abcdef";
  *d++ = HEX[static_cast<size_t>(bit) >> 4 & 15];
  *d++ = HEX[static_cast<size_t>(bit) & 15];
  *d++ = ')';
  field_row(r, "flag", "", value, "", std::string_view(line.data(), static_cast<size_t>(d - line.data())));
}

// A flag octet string (sections 5.2.3.21 and 5.2.3.24; RFC 9580, sections
// 5.2.3.29 and 5.2.3.32): a line for each set bit that the run's view of
// `flags` names, in JSON with its bit shifted by 8 for each octet before its
// own (0x0400 is 0x04 of the second octet). The modern view lists every
// octet and the bits no row names; the classic one reads the first octet,
// and the second only to hint at flags it does not name. Where no line was
// listed, `none` is, when given, before the octets not read are passed over.
void flag_octets(Run& r, int len, std::span<const NamedValue> flags, std::string_view none) {
  View view = listing_view(r);
  int octets = len;
  if (view == View::classic) {
    bool second_named = false;
    for (const NamedValue& f : flags) second_named |= f.value >= 0x100 && f.value < 0x10000;
    octets = r.hints_on && second_named && len > 1 ? 2 : 1;
  }
  bool listed = false;
  for (int i = 0; i < octets; ++i) {
    int octet = Getc(r);
    for (int bit = 0x01; bit <= 0x80; bit <<= 1) {
      if (!(octet & bit)) continue;
      long long value = static_cast<long long>(bit) << (8 * (i < 7 ? i : 7));
      const NamedValue* row = i < 4 ? registry_row(flags, static_cast<unsigned int>(value)) : nullptr;
      if (row && seen_in(*row, view)) {
        field_row(r, "flag", "", value, row->name, row->text);
        listed = true;
      } else if (row) {
        hint(r, HINT_MODERN);
      } else if (view == View::modern) {
        unknown_flag(r, i + 1, bit, value);
        listed = true;
      }
    }
  }
  if (!listed && !none.empty()) field_row(r, "flags", "\t\tFlag - ", 0, "", none);
  if (octets < len) skip(r, clamp_len(static_cast<long long>(len) - octets));
}

}  // namespace

void key_flags(Run& r, int len) { flag_octets(r, len, key_flag_rows(), {}); }

void signer_user_id(Run& r, int len) {
  indent(r);
  User_ID_Packet(r, len);
}

void reason_for_revocation(Run& r, int len) {
  field_enum(r, "reason", "\t\tReason - ", REVOCATION_REASON_NAMES, static_cast<unsigned int>(Getc(r)));
  field_text(r, "comment", "\t\tComment - ", clamp_len(static_cast<long long>(len) - 1));
}

void features(Run& r, int len) { flag_octets(r, len, feature_rows(), "undefined"); }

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
