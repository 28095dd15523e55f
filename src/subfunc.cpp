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

// The fields of the subpackets of RFC 4880.
// The times: "\t" and the indent's tab come before the label.
constexpr Field SUBPACKET_CREATION_TIME{"creation_time", "Time"};
constexpr Field SUBPACKET_EXPIRATION_TIME{"expiration_time", "Time"};
constexpr Field EXPORTABLE{"exportable", "\t\tExportable - "};
constexpr Field REVOCABLE{"revocable", "\t\tRevocable - "};
constexpr Field PRIMARY{"primary", "\t\tPrimary - "};
constexpr Field TRUST_LEVEL{"level", "\t\tLevel - "};
constexpr Field TRUST_AMOUNT{"amount", "\t\tAmount - "};
constexpr Field REGEX{"regex", "\t\tRegex - "};
constexpr Field URL{"url", "\t\tURL - "};
constexpr Field KEY_CLASS{"class", "\t\tClass - "};
// After the indent that key_with_class leaves.
constexpr Field KEY_FINGERPRINT{"fingerprint", "\tFingerprint - "};
constexpr Field NOTATION_FLAGS{"flags", "\t\tFlag - "};
constexpr Field NOTATION_NAME{"name", "\t\tName - "};
// Text or octets, as the notation's first flag says.
constexpr Field NOTATION_VALUE{"value", "\t\tValue - "};
constexpr Field KEY_SERVER_FLAGS{"flags", "\t\tFlag - "};
// A set bit of a flag octet string: its line is the text of its row.
constexpr Field FLAG{"flag", ""};
constexpr Field UNKNOWN_FLAG{"flag", "\t\tFlag - "};
// The line of a flag octet string none of whose bits was listed.
constexpr Field NO_FLAGS{"flags", "\t\tFlag - "};
// The strings of flag octets, each one member in JSON.
constexpr Field KEY_FLAGS_SET{"key_flags", {}};
constexpr Field FEATURES_SET{"features", {}};
// The preference lists, their lines as the algorithm fields' are.
constexpr Field PREFERRED_SYMMETRIC{"preferred_symmetric_algorithms", "\tSym alg - ", "\n", Digits::decimal,
                                    FieldKind::list};
constexpr Field PREFERRED_HASH{"preferred_hash_algorithms", "\tHash alg - ", "\n", Digits::decimal, FieldKind::list};
constexpr Field PREFERRED_COMPRESSION{"preferred_compression_algorithms", "\tComp alg - ", "\n", Digits::decimal,
                                      FieldKind::list};
constexpr Field PREFERRED_AEAD{"preferred_aead_algorithms", "\tAEAD alg - ", "\n", Digits::decimal, FieldKind::list};
constexpr Field CIPHERSUITE{"preferred_aead_ciphersuites", {}, {}, Digits::decimal, FieldKind::list};
constexpr Field REVOCATION_REASON{"reason", "\t\tReason - "};
constexpr Field REVOCATION_COMMENT{"comment", "\t\tComment - "};
constexpr Field TARGET_DIGEST_LENGTH{"digest_length", "\t\tTarget signature digest(", " bytes)\n"};

// The fields of the modern listing's subpackets.
constexpr Field KEY_VERSION{"key_version", "\t\tKey version - "};
constexpr Field VERSIONED_FINGERPRINT{"fingerprint", "\t\tFingerprint - "};
constexpr Field FIRST_OCTET{"first_octet", "\t\tFirst octet - "};
constexpr Field DIGEST{"digests", "\t\tDigest - ", "\n", Digits::decimal, FieldKind::list};
constexpr Field DIGEST_REST{"octets", "\t\tOctets - "};
constexpr Field KEY_BLOCK{"key_block", "\tTransferable public key"};
constexpr Field META_HASH{"hash", "\t\tHash - "};
constexpr Field TRUST_ALIAS{"alias", "\t\tAlias - "};

void yes_no(Run& r, const Field& f) {
  int v = Getc(r);
  std::string_view answer = v == 0 ? "No" : "Yes";
  print_named(r, f, v, answer, answer);
}

// A list of algorithm octets, the most preferred first.
void preferences(Run& r, const Field& f, const NameTable& names, int len) {
  for (int i = 0; i < len; ++i) {
    indent(r);
    print_enum(r, f, names, static_cast<unsigned int>(Getc(r)));
  }
}

// The shape shared by the additional decryption key and the revocation key
// (section 5.2.3.15): class, algorithm, then the fingerprint.
void key_with_class(Run& r, const NameTable& classes) {
  print_enum(r, KEY_CLASS, classes, static_cast<unsigned int>(Getc(r)));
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
  sig_creation_time4(r, SUBPACKET_CREATION_TIME);
}

void signature_expiration_time(Run& r, int) {
  indent(r);
  sig_expiration_time4(r, SUBPACKET_EXPIRATION_TIME);
}

void key_expiration_time(Run& r, int) {
  indent(r);
  key_expiration_time4(r, SUBPACKET_EXPIRATION_TIME);
}

void exportable_certification(Run& r, int) { yes_no(r, EXPORTABLE); }

void revocable(Run& r, int) { yes_no(r, REVOCABLE); }

void primary_user_id(Run& r, int) { yes_no(r, PRIMARY); }

void trust_signature(Run& r, int) {
  print_octet_number(r, TRUST_LEVEL);
  print_octet_number(r, TRUST_AMOUNT);
}

void regular_expression(Run& r, int len) { print_text(r, REGEX, len); }

void preferred_key_server(Run& r, int len) { print_text(r, URL, len); }

void policy_URL(Run& r, int len) { print_text(r, URL, len); }

void preferred_symmetric_algorithms(Run& r, int len) { preferences(r, PREFERRED_SYMMETRIC, SYM_NAMES, len); }

void preferred_hash_algorithms(Run& r, int len) { preferences(r, PREFERRED_HASH, HASH_NAMES, len); }

void preferred_compression_algorithms(Run& r, int len) { preferences(r, PREFERRED_COMPRESSION, COMP_NAMES, len); }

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
  print_octets(r, KEY_FINGERPRINT, body_left(r), OctetForm::hex);
}

void revocation_key_any_version(Run& r, int) {
  key_with_class(r, REVOCATION_KEY_CLASS_NAMES);
  print_octets(r, KEY_FINGERPRINT, body_left(r), OctetForm::hex);
}

void issuer_key_ID(Run& r, int) {
  indent(r);
  key_id(r);
}

void notation_data(Run& r, int) {
  // The label is written before the flags are read, and each flag's text
  // as it is read.
  bool text = false;
  {
    Parts flags(r, NOTATION_FLAGS);
    int flag = Getc(r);
    text = flag == 0x80;
    flags.part_enum("value", NOTATION_FLAG_NAMES[0], static_cast<unsigned int>(flag));
    constexpr std::array<std::string_view, 3> OTHER_OCTETS = {"flag2", "flag3", "flag4"};
    for (size_t i = 0; i < OTHER_OCTETS.size(); ++i) {
      flag = Getc(r);
      if (flag) flags.part_enum(OTHER_OCTETS[i], NOTATION_FLAG_NAMES[i + 1], static_cast<unsigned int>(flag));
    }
  }
  int name_len = read_u16(r);
  int value_len = read_u16(r);
  print_text(r, NOTATION_NAME, name_len);
  if (text)
    print_text(r, NOTATION_VALUE, value_len);
  else
    print_octets(r, NOTATION_VALUE, value_len, OctetForm::hex);
}

void key_server_preferences(Run& r, int len) {
  print_enum(r, KEY_SERVER_FLAGS, KEY_SERVER_PREFERENCE_NAMES, static_cast<unsigned int>(Getc(r)));
  skip(r, clamp_len(static_cast<long long>(len) - 1));
}

namespace {

// The line of a set bit that no row names: "Unknown flag(octet N, 0xHH)".
void unknown_flag(FlagsScope& set, int octet, int bit, long long value) {
  LineText text;
  (text << "Unknown flag(octet ").decimal(octet) << ", 0x";
  text.hex2(static_cast<unsigned int>(bit)) << ")";
  set.flag(UNKNOWN_FLAG, value, {}, text.view());
}

// A flag octet string (sections 5.2.3.21 and 5.2.3.24; RFC 9580, sections
// 5.2.3.29 and 5.2.3.32): a line for each set bit that the run's view of
// `flags` names, in JSON with its bit shifted by 8 for each octet before its
// own (0x0400 is 0x04 of the second octet). The modern view lists every
// octet and the bits no row names; the classic one reads the first octet,
// and the second only to hint at flags it does not name. Where no line was
// listed, `none` is, when given, before the octets not read are passed over.
void flag_octets(Run& r, const Field& f, int len, std::span<const NamedValue> flags, std::string_view none) {
  View view = listing_view(r);
  int octets = len;
  if (view == View::classic) {
    bool second_named = false;
    for (const NamedValue& f : flags) second_named |= f.value >= 0x100 && f.value < 0x10000;
    octets = r.hints_on && second_named && len > 1 ? 2 : 1;
  }
  bool listed = false;
  FlagsScope set(r, f);
  for (int i = 0; i < octets; ++i) {
    int octet = Getc(r);
    set.octet(i, octet);
    for (int bit = 0x01; bit <= 0x80; bit <<= 1) {
      if (!(octet & bit)) continue;
      long long value = static_cast<long long>(bit) << (8 * (i < 7 ? i : 7));
      const NamedValue* row = i < 4 ? registry_row(flags, static_cast<unsigned int>(value)) : nullptr;
      if (row && seen_in(*row, view)) {
        set.flag(FLAG, value, row->name, row->text);
        listed = true;
      } else if (row) {
        hint(r, HINT_MODERN);
      } else if (view == View::modern) {
        unknown_flag(set, i + 1, bit, value);
        listed = true;
      }
    }
  }
  if (!listed && !none.empty()) set.flag(NO_FLAGS, 0, {}, none);
  if (octets < len) skip(r, clamp_len(static_cast<long long>(len) - octets));
}

}  // namespace

void key_flags(Run& r, int len) { flag_octets(r, KEY_FLAGS_SET, len, key_flag_rows(), {}); }

void signer_user_id(Run& r, int len) {
  indent(r);
  User_ID_Packet(r, len);
}

void reason_for_revocation(Run& r, int len) {
  print_enum(r, REVOCATION_REASON, REVOCATION_REASON_NAMES, static_cast<unsigned int>(Getc(r)));
  print_text(r, REVOCATION_COMMENT, clamp_len(static_cast<long long>(len) - 1));
}

void features(Run& r, int len) { flag_octets(r, FEATURES_SET, len, feature_rows(), "undefined"); }

void signature_target(Run& r, int len) {
  indent(r);
  pub_algs(r, static_cast<unsigned int>(Getc(r)));
  indent(r);
  hash_algs(r, static_cast<unsigned int>(Getc(r)));
  int digest = clamp_len(static_cast<long long>(len) - 2);
  print_number(r, TARGET_DIGEST_LENGTH, digest);
  skip(r, digest);
}

void embedded_signature(Run& r, int len) {
  if (signature_depth(r) >= MAX_SIGNATURE_NESTING) {
    warning(r, diagnostic::SIGNATURE_NESTED);
    skip(r, len);
    return;
  }
  NestedPacketScope packet(r, 2, len);
  Signature_Packet(r, len);
}

// ---- the modern listing's subpackets ----

namespace {

// The shape of the issuer and intended recipient fingerprints: the key
// version, then the fingerprint (20 octets of a version 4 key, 32 of a
// version 5 or 6 one) as the rest of the subpacket.
void versioned_fingerprint(Run& r) {
  print_number(r, KEY_VERSION, Getc(r));
  print_octets(r, VERSIONED_FINGERPRINT, body_left(r), OctetForm::hex);
}

// LibrePGP's key block and literal data meta hash start with an octet that
// must be 0, kept for later formats.
void first_octet(Run& r) { print_number(r, FIRST_OCTET, Getc(r)); }

}  // namespace

void issuer_fingerprint(Run& r, int) { versioned_fingerprint(r); }

// LibrePGP's preferred encryption modes share their numbers with the AEAD
// algorithms (1 EAX, 2 OCB).
void preferred_encryption_modes(Run& r, int len) { preferences(r, PREFERRED_AEAD, AEAD_NAMES, len); }

void intended_recipient_fingerprint(Run& r, int) { versioned_fingerprint(r); }

// LibrePGP: digests of certifications, each of the size of the signature's
// own hash. What does not fill a digest (all of it when the hash is not
// known) is listed as octets.
void attested_certifications(Run& r, int) {
  int size = digest_len(signature_hash(r));
  if (size > 0)
    while (body_left(r) >= size) print_octets(r, DIGEST, size, OctetForm::hex);
  if (body_left(r) > 0) print_octets(r, DIGEST_REST, body_left(r), OctetForm::hex);
}

// LibrePGP: a transferable public key, sized as the native signature fields
// are, its octets under "-i".
void key_block(Run& r, int) {
  first_octet(r);
  print_sized(r, KEY_BLOCK, body_left(r));
}

// RFC 9580, section 5.2.3.15: pairs of a symmetric and an AEAD algorithm.
// In JSON each pair is an element of the list, its two algorithms nested.
void preferred_aead_ciphersuites(Run& r, int len) {
  for (int i = 0; i + 1 < len; i += 2) {
    Scope pair(r, CIPHERSUITE);
    indent(r);
    sym_algs(r, static_cast<unsigned int>(Getc(r)));
    indent(r);
    aead_algs(r, static_cast<unsigned int>(Getc(r)));
  }
  if (len % 2 != 0) {
    indent(r);
    sym_algs(r, static_cast<unsigned int>(Getc(r)));
  }
}

// LibrePGP: the SHA-256 hash of the literal data packet's metadata.
void literal_data_meta_hash(Run& r, int) {
  first_octet(r);
  print_octets(r, META_HASH, body_left(r), OctetForm::hex);
}

void trust_alias(Run& r, int len) { print_text(r, TRUST_ALIAS, len); }
