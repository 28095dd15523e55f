// Session-key packets (RFC 4880, sections 5.1 and 5.3), encrypted data
// (5.7, 5.13, 5.14) and the plain packets: marker (5.8), literal data
// (5.9), trust (5.10), user ID (5.11), user attribute (5.12), private.
// The modern listing adds the versions and algorithms of RFC 9580, LibrePGP
// and RFC 9980: PKESK v6, SKESK v5 and v6, SEIPD v2, the OCB encrypted data
// packet (tag 20) and the padding packet (tag 21).
#include "run.h"

using namespace tagfuncs_state;

namespace {

void set_sym_alg_mode(int mode) { the_run().input.tagfuncs.sym_alg_mode = mode; }
int get_sym_alg_mode() { return the_run().input.tagfuncs.sym_alg_mode; }
void reset_sym_alg_mode() { the_run().input.tagfuncs.sym_alg_mode = MODE_NONE; }

string encrypted_data_line(int mode) {
  switch (mode) {
    case MODE_SYMMETRIC: return "\tEncrypted data [sym alg is specified in sym-key encrypted session key]";
    case MODE_PUBLIC_KEY: return "\tEncrypted data [sym alg is specified in pub-key encrypted session key]";
    default: return "\tEncrypted data [sym alg is IDEA, simple string-to-key]";
  }
}

// ---- the modern listing ----

// The count, the cipher in clear where there is one, and the wrapped key
// that end the fields of X25519, X448, ML-KEM and ECDH (RFC 9580, sections
// 5.1.5 to 5.1.7). X25519, X448 and ML-KEM put the cipher in clear in a v3
// PKESK only, and the count covers it.
void wrapped_session_key(bool cipher_in_clear) {
  int n = Getc();
  if (cipher_in_clear && n > 0) {
    sym_algs(static_cast<unsigned int>(Getc()));
    --n;
  }
  field_sized("wrapped_session_key", "Wrapped session key", n);
}

// The fields of a public-key algorithm that RFC 4880 does not define, in a
// PKESK of `version` (RFC 9580, section 5.1; RFC 9980 for ML-KEM; LibrePGP
// for its Kyber, algorithm 8); false when `pub` has none known here.
bool modern_session_key_fields(int pub, int version) {
  switch (pub) {
    case 18:
      multi_precision_integer("ephemeral_public_key", "ECDH ephemeral public key");
      // The cipher is inside the wrapped key here, never in clear.
      wrapped_session_key(false);
      return true;
    case 25:
      field_sized("ephemeral_public_key", "X25519 ephemeral public key", 32);
      wrapped_session_key(version == 3);
      return true;
    case 26:
      field_sized("ephemeral_public_key", "X448 ephemeral public key", 56);
      wrapped_session_key(version == 3);
      return true;
    case 35:
      field_sized("ephemeral_public_key", "X25519 ephemeral public key", 32);
      field_sized("mlkem_ciphertext", "ML-KEM-768 ciphertext", 1088);
      wrapped_session_key(version == 3);
      return true;
    case 36:
      field_sized("ephemeral_public_key", "X448 ephemeral public key", 56);
      field_sized("mlkem_ciphertext", "ML-KEM-1024 ciphertext", 1568);
      wrapped_session_key(version == 3);
      return true;
    case 8: {
      // LibrePGP's Kyber: the ECC ephemeral key as an integer, the ML-KEM
      // ciphertext after a four-octet count, the cipher, the wrapped key.
      multi_precision_integer("ephemeral_public_key", "ECC ephemeral public key");
      long long count = 0;
      for (int i = 0; i < 4; ++i) count = count << 8 | Getc();
      field_sized("mlkem_ciphertext", "ML-KEM ciphertext", clamp_len(count));
      sym_algs(static_cast<unsigned int>(Getc()));
      wrapped_session_key(false);
      return true;
    }
    default: return false;
  }
}

// The integers of RSA and ElGamal (RFC 4880, section 5.1); false for
// another algorithm.
bool rsa_elgamal_fields(int pub) {
  switch (pub) {
    case 1:
    case 2:
    case 3: multi_precision_integer("rsa_encrypted_key", "RSA m^e mod n"); return true;
    case 16:
    case 20:
      multi_precision_integer("elgamal_g_k", "ElGamal g^k mod p");
      multi_precision_integer("elgamal_m_y_k", "ElGamal m * y^k mod p");
      return true;
    default: return false;
  }
}

constexpr string PKCS1_NOTE = "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02";
// In v6, m has no cipher octet (RFC 9580, section 5.1.3).
constexpr string PKCS1_NOTE_V6 = "\t\t-> m = session key + checksum(2 bytes) + PKCS-1 block type 02";

void modern_session_key(int pub, int version) {
  pub_algs(static_cast<unsigned int>(pub));
  if (rsa_elgamal_fields(pub)) {
    field_line("note", version == 6 ? PKCS1_NOTE_V6 : PKCS1_NOTE);
    return;
  }
  if (modern_session_key_fields(pub, version)) return;
  // An algorithm that encrypts nothing, or one not known here.
  field_line("encrypted_session_key", "\tEncrypted session key");
  skip(body_left());
}

// RFC 9580, section 5.1.2: the recipient by key version and fingerprint,
// none for an anonymous recipient.
void pkesk_v6() {
  int n = Getc();
  if (n == 0) {
    field_line("anonymous_recipient", "\tAnonymous recipient");
  } else {
    field_decimal("key_version", "\tKey version - ", Getc(), "\n");
    field_hex("fingerprint", "\tFingerprint - ", n - 1);
  }
  modern_session_key(Getc(), 6);
}

// The chunk size octet of AEAD encrypted data: chunks of 2^(c+6) octets
// (RFC 9580, section 5.13.2; LibrePGP, section 5.16).
void chunk_size() {
  int c = Getc();
  field_begin("chunk_size", "\tChunk size - ");
  if (c <= 24)
    field_part("value", 1 << (c + 6), nullptr, "%d bytes", 1 << (c + 6));
  else
    field_part("exponent", c + 6, nullptr, "2^%d bytes", c + 6);
  field_part("coded", c, nullptr, "(coded %d)", c);
  field_end();
}

// The chunks, each with its AEAD tag, and the final tag: the rest of the body.
void aead_chunks() {
  field_line("encrypted_data", "\tEncrypted data [chunks + AEAD tag(16 bytes) each + final AEAD tag(16 bytes)]");
  skip(body_left());
}

void unknown_version(int version) {
  field_named_decimal("version", version, "unknown", "\tVer ", " - unknown\n");
  skip(body_left());
}

// The encrypted session key and the 16-octet tag of every AEAD mode, the
// rest of a SKESK v5 or v6 body.
void aead_session_key() {
  int left = body_left();
  field_sized("encrypted_session_key", "Encrypted session key", left > 16 ? left - 16 : 0);
  field_hex("aead_tag", "\tAEAD tag - ", 16);
}

// LibrePGP, section 5.3: no counts, so an S2K specifier of a type not known
// here leaves the rest unframed.
void skesk_v5() {
  sym_algs(static_cast<unsigned int>(Getc()));
  int aead = Getc();
  aead_algs(static_cast<unsigned int>(aead));
  Getc_resetlen();
  string_to_key();
  int nonce = aead_nonce_len(static_cast<unsigned int>(aead));
  if (Getc_getlen() <= 1 || nonce == 0) {
    field_line("encrypted_session_key", "\tEncrypted session key");
    skip(body_left());
    return;
  }
  field_hex("iv", "\tIV - ", nonce);
  aead_session_key();
}

// RFC 9580, section 5.3.2: the counts frame the S2K specifier and the IV,
// whatever their types.
void skesk_v6() {
  int count = Getc();
  sym_algs(static_cast<unsigned int>(Getc()));
  aead_algs(static_cast<unsigned int>(Getc()));
  int s2k_len = Getc();
  Getc_resetlen();
  string_to_key();
  skip(s2k_len - Getc_getlen());
  // The count covers the cipher, the AEAD mode, the S2K count, the S2K
  // specifier and the IV.
  field_hex("iv", "\tIV - ", count - 3 - s2k_len);
  aead_session_key();
}

// RFC 9580, section 5.13.2.
void seipd_v2() {
  sym_algs(static_cast<unsigned int>(Getc()));
  aead_algs(static_cast<unsigned int>(Getc()));
  chunk_size();
  field_hex("salt", "\tSalt - ", 32);
  aead_chunks();
}

}  // namespace

void Reserved(int len) { skip(len); }

void Public_Key_Encrypted_Session_Key_Packet(int len) {
  int version = Getc();
  if (the_run().modernflag) {
    set_sym_alg_mode(MODE_PUBLIC_KEY);
    if (version == 6) {
      ver(-1, 6, version);
      pkesk_v6();
      return;
    }
    ver(2, 3, version);
    if (version != 2 && version != 3) {
      skip(body_left());
      return;
    }
    key_id();
    modern_session_key(Getc(), version);
    return;
  }
  if (version == 6) hint(HINT_MODERN);
  ver(2, 3, version);
  key_id();
  int pub = Getc();
  pub_algs(static_cast<unsigned int>(pub));
  if (!rsa_elgamal_fields(pub)) {
    if (pub == 17) {
      multi_precision_integer("dsa_unknown", "DSA ?");
      multi_precision_integer("dsa_unknown", "DSA ?");
    } else {
      field_decimal("unknown_encrypted_key", "\t\tunknown(pub ", pub, ")\n");
      skip(clamp_len(static_cast<long long>(len) - 10));
    }
  }
  field_line("note", PKCS1_NOTE);
  set_sym_alg_mode(MODE_PUBLIC_KEY);
}

void Symmetric_Key_Encrypted_Session_Key_Packet(int len) {
  int version = Getc();
  if (the_run().modernflag && version != 4) {
    set_sym_alg_mode(MODE_SYMMETRIC);
    if (version == 5 || version == 6) {
      ver(-1, version, version);
      if (version == 5)
        skesk_v5();
      else
        skesk_v6();
    } else {
      ver(-1, 4, version);
      skip(body_left());
    }
    return;
  }
  if (version == 5 || version == 6) hint(HINT_MODERN);
  ver(-1, 4, version);
  sym_algs(static_cast<unsigned int>(Getc()));
  long long left = static_cast<long long>(len) - 2;
  Getc_resetlen();
  string_to_key();
  left -= Getc_getlen();
  if (left != 0) {
    field_line("encrypted_session_key", "\tEncrypted session key");
    field_line("note", "\t\t-> sym alg(1 bytes) + session key");
    skip(clamp_len(left));
  }
  set_sym_alg_mode(MODE_SYMMETRIC);
}

void Symmetrically_Encrypted_Data_Packet(int len) {
  field_line("encrypted_data", encrypted_data_line(get_sym_alg_mode()));
  skip(len);
  reset_sym_alg_mode();
}

void Symmetrically_Encrypted_and_MDC_Packet(int len) {
  int mode = get_sym_alg_mode();
  int version = Getc();
  if (the_run().modernflag && version != 1) {
    reset_sym_alg_mode();
    if (version == 2) {
      field_named_decimal("version", version, "v2 SEIPD (RFC 9580)", "\tVer ", " - v2 SEIPD (RFC 9580)\n");
      seipd_v2();
    } else {
      unknown_version(version);
    }
    return;
  }
  if (version == 2) hint(HINT_MODERN);
  // RFC 9580, section 5.13: version 1 is "v1 SEIPD", the packet of
  // RFC 4880, section 5.13.
  if (the_run().modernflag)
    field_named_decimal("version", version, "v1 SEIPD", "\tVer ", " - v1 SEIPD\n");
  else
    field_decimal("version", "\tVer ", version, "\n");
  if (mode == MODE_SYMMETRIC || mode == MODE_PUBLIC_KEY) field_line("encrypted_data", encrypted_data_line(mode));
  field_line("note", "\t\t(plain text + MDC SHA1(20 bytes))");
  skip(clamp_len(static_cast<long long>(len) - 1));
  reset_sym_alg_mode();
}

void Modification_Detection_Code_Packet(int len) {
  field_line("mdc", "\tMDC - SHA1(20 bytes)");
  skip(len);
}

void Marker_Packet(int len) { field_body_octets("string", "\tString - ", the_run().mflag, true, len); }

void Literal_Data_Packet(int len) {
  int format = Getc();
  string name;
  switch (format) {
    case 'b': name = "binary"; break;
    case 't': name = "text"; break;
    case 'u': name = "UTF-8 text"; break;
    case 'l': name = "local"; break;
    case 'm':
      // LibrePGP's MIME message body part; RFC 9580 reserves the value.
      name = "MIME";
      if (!the_run().modernflag) {
        name = "unknown";
        hint(HINT_MODERN);
      }
      break;
    default: name = "unknown"; break;
  }
  field_named("format", format, name, "\tFormat - %s\n", name);
  int flen = Getc();
  field_text("filename", "\tFilename - ", flen);
  time4("modification_time", "File modified time");
  if (len == INT_MAX) [[unlikely]]
    field_octets_long("literal", "\tLiteral - ", the_run().lflag, true, whole_length(len) - 6 - flen);
  else
    field_octets("literal", "\tLiteral - ", the_run().lflag, true, clamp_len(static_cast<long long>(len) - 6 - flen));
}

void Trust_Packet(int len) { field_hex("trust", "\tTrust - ", len); }

void User_ID_Packet(int len) { field_text("user_id", "\tUser ID - ", len); }

void User_Attribute_Packet(int len) { parse_userattr_subpacket("Sub", len); }

void Private_Packet(int len) { field_body_octets("private", "\tPrivate - ", the_run().pflag, false, len); }

// LibrePGP, section 5.16: the IV is the nonce of the mode (15 octets for
// OCB, 16 for EAX).
void OCB_Encrypted_Data_Packet(int) {
  int version = Getc();
  if (version != 1) {
    unknown_version(version);
    return;
  }
  field_decimal("version", "\tVer ", version, "\n");
  sym_algs(static_cast<unsigned int>(Getc()));
  int mode = Getc();
  aead_algs(static_cast<unsigned int>(mode));
  chunk_size();
  int nonce = aead_nonce_len(static_cast<unsigned int>(mode));
  if (nonce == 0) {
    field_line("encrypted_data", "\tEncrypted data");
    skip(body_left());
    return;
  }
  field_hex("iv", "\tIV - ", nonce);
  aead_chunks();
}

// RFC 9580, section 5.14: random octets, to be ignored.
void Padding_Packet(int len) { field_body_octets("padding", "\tPadding - ", the_run().pflag, false, len); }
