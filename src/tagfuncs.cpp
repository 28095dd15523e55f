// Session-key packets (RFC 4880, sections 5.1 and 5.3), encrypted data
// (5.7, 5.13, 5.14) and the plain packets: marker (5.8), literal data
// (5.9), trust (5.10), user ID (5.11), user attribute (5.12), private.
// The modern listing adds the versions and algorithms of RFC 9580, LibrePGP
// and RFC 9980: PKESK v6, SKESK v5 and v6, SEIPD v2, the OCB encrypted data
// packet (tag 20) and the padding packet (tag 21).
#include "decoders.h"
#include "output.h"
#include "registry.h"
#include "run.h"
#include "source.h"

using namespace tagfuncs_state;

namespace {

void set_sym_alg_mode(Run& r, int mode) { r.input.tagfuncs.sym_alg_mode = mode; }
int get_sym_alg_mode(Run& r) { return r.input.tagfuncs.sym_alg_mode; }
void reset_sym_alg_mode(Run& r) { r.input.tagfuncs.sym_alg_mode = MODE_NONE; }

// The line of encrypted data, which says where its cipher is named.
constexpr Field ENCRYPTED_DATA_SYMMETRIC{"encrypted_data",
                                         "\tEncrypted data [sym alg is specified in sym-key encrypted session key]"};
constexpr Field ENCRYPTED_DATA_PUBLIC_KEY{"encrypted_data",
                                          "\tEncrypted data [sym alg is specified in pub-key encrypted session key]"};
constexpr Field ENCRYPTED_DATA_IDEA{"encrypted_data", "\tEncrypted data [sym alg is IDEA, simple string-to-key]"};

const Field& encrypted_data_line(int mode) {
  switch (mode) {
    case MODE_SYMMETRIC: return ENCRYPTED_DATA_SYMMETRIC;
    case MODE_PUBLIC_KEY: return ENCRYPTED_DATA_PUBLIC_KEY;
    default: return ENCRYPTED_DATA_IDEA;
  }
}

// ---- the modern listing ----

// The fields of the session key of a PKESK: sized as integers are, or
// integers (RFC 4880, section 3.2).
constexpr Field WRAPPED_SESSION_KEY{"wrapped_session_key", "Wrapped session key"};
constexpr Field ECDH_EPHEMERAL_KEY{"ephemeral_public_key", "ECDH ephemeral public key"};
constexpr Field X25519_EPHEMERAL_KEY{"ephemeral_public_key", "X25519 ephemeral public key"};
constexpr Field X448_EPHEMERAL_KEY{"ephemeral_public_key", "X448 ephemeral public key"};
constexpr Field MLKEM768_CIPHERTEXT{"mlkem_ciphertext", "ML-KEM-768 ciphertext"};
constexpr Field MLKEM1024_CIPHERTEXT{"mlkem_ciphertext", "ML-KEM-1024 ciphertext"};
constexpr Field ECC_EPHEMERAL_KEY{"ephemeral_public_key", "ECC ephemeral public key"};
constexpr Field MLKEM_CIPHERTEXT{"mlkem_ciphertext", "ML-KEM ciphertext"};
constexpr Field RSA_ENCRYPTED_KEY{"rsa_encrypted_key", "RSA m^e mod n"};
constexpr Field ELGAMAL_G_K{"elgamal_g_k", "ElGamal g^k mod p"};
constexpr Field ELGAMAL_M_Y_K{"elgamal_m_y_k", "ElGamal m * y^k mod p"};

// The count, the cipher in clear where there is one, and the wrapped key
// that end the fields of X25519, X448, ML-KEM and ECDH (RFC 9580, sections
// 5.1.5 to 5.1.7). X25519, X448 and ML-KEM put the cipher in clear in a v3
// PKESK only, and the count covers it.
void wrapped_session_key(Run& r, bool cipher_in_clear) {
  int n = Getc(r);
  if (cipher_in_clear && n > 0) {
    sym_algs(r, static_cast<unsigned int>(Getc(r)));
    --n;
  }
  print_sized(r, WRAPPED_SESSION_KEY, n);
}

// The fields of a public-key algorithm that RFC 4880 does not define, in a
// PKESK of `version` (RFC 9580, section 5.1; RFC 9980 for ML-KEM; LibrePGP
// for its Kyber, algorithm 8); false when `pub` has none known here.
bool modern_session_key_fields(Run& r, int pub, int version) {
  switch (pub) {
    case 18:
      print_mpi(r, ECDH_EPHEMERAL_KEY);
      // The cipher is inside the wrapped key here, never in clear.
      wrapped_session_key(r, false);
      return true;
    case 25:
      print_sized(r, X25519_EPHEMERAL_KEY, 32);
      wrapped_session_key(r, version == 3);
      return true;
    case 26:
      print_sized(r, X448_EPHEMERAL_KEY, 56);
      wrapped_session_key(r, version == 3);
      return true;
    case 35:
      print_sized(r, X25519_EPHEMERAL_KEY, 32);
      print_sized(r, MLKEM768_CIPHERTEXT, 1088);
      wrapped_session_key(r, version == 3);
      return true;
    case 36:
      print_sized(r, X448_EPHEMERAL_KEY, 56);
      print_sized(r, MLKEM1024_CIPHERTEXT, 1568);
      wrapped_session_key(r, version == 3);
      return true;
    case 8: {
      // LibrePGP's Kyber: the ECC ephemeral key as an integer, the ML-KEM
      // ciphertext after a four-octet count, the cipher, the wrapped key.
      print_mpi(r, ECC_EPHEMERAL_KEY);
      long long count = 0;
      for (int i = 0; i < 4; ++i) count = count << 8 | Getc(r);
      print_sized(r, MLKEM_CIPHERTEXT, clamp_len(count));
      sym_algs(r, static_cast<unsigned int>(Getc(r)));
      wrapped_session_key(r, false);
      return true;
    }
    default: return false;
  }
}

// The integers of RSA and ElGamal (RFC 4880, section 5.1); false for
// another algorithm.
bool rsa_elgamal_fields(Run& r, int pub) {
  switch (pub) {
    case 1:
    case 2:
    case 3: print_mpi(r, RSA_ENCRYPTED_KEY); return true;
    case 16:
    case 20:
      print_mpi(r, ELGAMAL_G_K);
      print_mpi(r, ELGAMAL_M_Y_K);
      return true;
    default: return false;
  }
}

constexpr Field PKCS1_NOTE{"note", "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02"};
// In v6, m has no cipher octet (RFC 9580, section 5.1.3).
constexpr Field PKCS1_NOTE_V6{"note", "\t\t-> m = session key + checksum(2 bytes) + PKCS-1 block type 02"};
// A session key whose fields are not known here, or of no fields.
constexpr Field ENCRYPTED_SESSION_KEY_LINE{"encrypted_session_key", "\tEncrypted session key"};

void modern_session_key(Run& r, int pub, int version) {
  pub_algs(r, static_cast<unsigned int>(pub));
  if (rsa_elgamal_fields(r, pub)) {
    print_line(r, version == 6 ? PKCS1_NOTE_V6 : PKCS1_NOTE);
    return;
  }
  if (modern_session_key_fields(r, pub, version)) return;
  // An algorithm that encrypts nothing, or one not known here.
  print_line(r, ENCRYPTED_SESSION_KEY_LINE);
  skip_named(r, ENCRYPTED_SESSION_KEY_LINE, body_left(r));
}

constexpr Field ANONYMOUS_RECIPIENT{"anonymous_recipient", "\tAnonymous recipient"};
constexpr Field KEY_VERSION{"key_version", "\tKey version - "};
constexpr Field FINGERPRINT{"fingerprint", "\tFingerprint - "};

// RFC 9580, section 5.1.2: the recipient by key version and fingerprint,
// none for an anonymous recipient.
void pkesk_v6(Run& r) {
  int n = Getc(r);
  if (n == 0) {
    print_line(r, ANONYMOUS_RECIPIENT);
  } else {
    print_number(r, KEY_VERSION, Getc(r));
    print_octets(r, FINGERPRINT, n - 1, OctetForm::hex);
  }
  modern_session_key(r, Getc(r), 6);
}

constexpr Field CHUNK_SIZE{"chunk_size", "\tChunk size - "};

// The chunk size octet of AEAD encrypted data: chunks of 2^(c+6) octets
// (RFC 9580, section 5.13.2; LibrePGP, section 5.16).
void chunk_size(Run& r) {
  int c = Getc(r);
  Parts line(r, CHUNK_SIZE);
  if (c <= 24)
    line.part_decimal("value", 1 << (c + 6), "", " bytes");
  else
    line.part_decimal("exponent", c + 6, "2^", " bytes");
  line.part_decimal("coded", c, "(coded ", ")");
}

constexpr Field AEAD_CHUNKS{"encrypted_data",
                            "\tEncrypted data [chunks + AEAD tag(16 bytes) each + final AEAD tag(16 bytes)]"};

// The chunks, each with its AEAD tag, and the final tag: the rest of the body.
void aead_chunks(Run& r) {
  print_line(r, AEAD_CHUNKS);
  skip_named(r, AEAD_CHUNKS, body_left(r));
}

// The version octet of a packet, named where the modern listing names it.
constexpr Field VERSION{"version", "\tVer ", "\n", Digits::decimal, FieldKind::bare};
constexpr Field UNKNOWN_VERSION{"version", "\tVer ", " - unknown\n", Digits::decimal, FieldKind::bare};
// Encrypted data, which no field decodes.
constexpr Field ENCRYPTED_DATA{"encrypted_data", {}};

void unknown_version(Run& r, int version) {
  print_number(r, UNKNOWN_VERSION, version, "unknown");
  skip_named(r, UNDECODED_BODY, body_left(r));
}

constexpr Field ENCRYPTED_SESSION_KEY{"encrypted_session_key", "Encrypted session key"};
constexpr Field AEAD_TAG{"aead_tag", "\tAEAD tag - "};
constexpr Field IV{"iv", "\tIV - "};
constexpr Field SALT{"salt", "\tSalt - "};

// The encrypted session key and the 16-octet tag of every AEAD mode, the
// rest of a SKESK v5 or v6 body.
void aead_session_key(Run& r) {
  int left = body_left(r);
  print_sized(r, ENCRYPTED_SESSION_KEY, left > 16 ? left - 16 : 0);
  print_octets(r, AEAD_TAG, 16, OctetForm::hex);
}

// LibrePGP, section 5.3: no counts, so an S2K specifier of a type not known
// here leaves the rest unframed.
void skesk_v5(Run& r) {
  sym_algs(r, static_cast<unsigned int>(Getc(r)));
  int aead = Getc(r);
  aead_algs(r, static_cast<unsigned int>(aead));
  Getc_resetlen(r);
  string_to_key(r);
  int nonce = aead_nonce_len(static_cast<unsigned int>(aead));
  if (Getc_getlen(r) <= 1 || nonce == 0) {
    print_line(r, ENCRYPTED_SESSION_KEY_LINE);
    skip_named(r, ENCRYPTED_SESSION_KEY_LINE, body_left(r));
    return;
  }
  print_octets(r, IV, nonce, OctetForm::hex);
  aead_session_key(r);
}

// RFC 9580, section 5.3.2: the counts frame the S2K specifier and the IV,
// whatever their types.
void skesk_v6(Run& r) {
  int count = Getc(r);
  sym_algs(r, static_cast<unsigned int>(Getc(r)));
  aead_algs(r, static_cast<unsigned int>(Getc(r)));
  int s2k_len = Getc(r);
  Getc_resetlen(r);
  string_to_key(r);
  skip(r, s2k_len - Getc_getlen(r));
  // The count covers the cipher, the AEAD mode, the S2K count, the S2K
  // specifier and the IV.
  print_octets(r, IV, count - 3 - s2k_len, OctetForm::hex);
  aead_session_key(r);
}

// RFC 9580, section 5.13.2.
void seipd_v2(Run& r) {
  sym_algs(r, static_cast<unsigned int>(Getc(r)));
  aead_algs(r, static_cast<unsigned int>(Getc(r)));
  chunk_size(r);
  print_octets(r, SALT, 32, OctetForm::hex);
  aead_chunks(r);
}

}  // namespace

void Reserved(Run& r, int len) { skip(r, len); }

namespace {

// A version of a session key packet that the modern listing adds, and the
// versions it does not know: the mode it leaves for the encrypted data that
// follows, its version line (ver's `old` and `new`), then its fields.
template <int MODE, int OLD, int NEW, void (*FIELDS)(Run&)>
void session_key_version(Run& r, int, int version) {
  set_sym_alg_mode(r, MODE);
  ver(r, OLD, NEW, version);
  FIELDS(r);
}

void rest_of_body(Run& r) { skip_named(r, UNDECODED_BODY, body_left(r)); }

// ---- PKESK (RFC 4880, section 5.1; RFC 9580, section 5.1) ----

constexpr Field DSA_UNKNOWN{"dsa_unknown", "DSA ?"};
constexpr Field UNKNOWN_ENCRYPTED_KEY{"unknown_encrypted_key", "\t\tunknown(pub ", ")\n"};

// RFC 4880's decoder, which the classic listing applies to every version.
void pkesk_classic(Run& r, int len, int version) {
  ver(r, 2, 3, version);
  key_id(r);
  int pub = Getc(r);
  pub_algs(r, static_cast<unsigned int>(pub));
  if (!rsa_elgamal_fields(r, pub)) {
    if (pub == 17) {
      print_mpi(r, DSA_UNKNOWN);
      print_mpi(r, DSA_UNKNOWN);
    } else {
      print_number(r, UNKNOWN_ENCRYPTED_KEY, pub);
      skip_named(r, ENCRYPTED_SESSION_KEY_LINE, clamp_len(static_cast<long long>(len) - 10));
    }
  }
  print_line(r, PKCS1_NOTE);
  set_sym_alg_mode(r, MODE_PUBLIC_KEY);
}

void pkesk_v3(Run& r, int, int version) {
  set_sym_alg_mode(r, MODE_PUBLIC_KEY);
  ver(r, 2, 3, version);
  key_id(r);
  modern_session_key(r, Getc(r), version);
}

// clang-format off
constexpr std::array<VersionRow, 2> PKESK_CLASSIC = {{
    {2, "old", Since::rfc4880, pkesk_classic},
    {3, "new", Since::rfc4880, pkesk_classic},
}};
constexpr std::array<VersionRow, 3> PKESK_MODERN = {{
    {2, "old", Since::rfc4880, pkesk_v3},
    {3, "new", Since::rfc4880, pkesk_v3},
    {6, "new", Since::rfc9580, session_key_version<MODE_PUBLIC_KEY, -1, 6, pkesk_v6>},
}};
// clang-format on
constexpr VersionTable PKESK_VERSIONS = {{PKESK_CLASSIC, pkesk_classic},
                                         {PKESK_MODERN, session_key_version<MODE_PUBLIC_KEY, 2, 3, rest_of_body>}};

// ---- SKESK (RFC 4880, section 5.3; LibrePGP and RFC 9580, section 5.3) ----

constexpr Field SESSION_KEY_NOTE{"note", "\t\t-> sym alg(1 bytes) + session key"};

// RFC 4880's version 4, which the classic listing applies to every version.
void skesk_v4(Run& r, int len, int version) {
  ver(r, -1, 4, version);
  sym_algs(r, static_cast<unsigned int>(Getc(r)));
  long long left = static_cast<long long>(len) - 2;
  Getc_resetlen(r);
  string_to_key(r);
  left -= Getc_getlen(r);
  if (left != 0) {
    print_line(r, ENCRYPTED_SESSION_KEY_LINE);
    print_line(r, SESSION_KEY_NOTE);
    skip_named(r, ENCRYPTED_SESSION_KEY_LINE, clamp_len(left));
  }
  set_sym_alg_mode(r, MODE_SYMMETRIC);
}

// clang-format off
constexpr std::array<VersionRow, 1> SKESK_CLASSIC = {{
    {4, "new", Since::rfc4880, skesk_v4},
}};
constexpr auto SKESK_MODERN = versions_added(SKESK_CLASSIC, std::array<VersionRow, 2>{{
    {5, "new", Since::librepgp, session_key_version<MODE_SYMMETRIC, -1, 5, skesk_v5>},
    {6, "new", Since::rfc9580, session_key_version<MODE_SYMMETRIC, -1, 6, skesk_v6>},
}});
// clang-format on
constexpr VersionTable SKESK_VERSIONS = {{SKESK_CLASSIC, skesk_v4},
                                         {SKESK_MODERN, session_key_version<MODE_SYMMETRIC, -1, 4, rest_of_body>}};

// ---- SEIPD (RFC 4880, section 5.13; RFC 9580, section 5.13) ----

constexpr Field PLAIN_TEXT_NOTE{"note", "\t\t(plain text + MDC SHA1(20 bytes))"};
constexpr Field V1_SEIPD_VERSION{"version", "\tVer ", " - v1 SEIPD\n", Digits::decimal, FieldKind::bare};
constexpr Field V2_SEIPD_VERSION{"version", "\tVer ", " - v2 SEIPD (RFC 9580)\n", Digits::decimal, FieldKind::bare};

// What follows the version octet of version 1.
void seipd_v1_body(Run& r, int len, int mode) {
  if (mode == MODE_SYMMETRIC || mode == MODE_PUBLIC_KEY) print_line(r, encrypted_data_line(mode));
  print_line(r, PLAIN_TEXT_NOTE);
  skip_named(r, ENCRYPTED_DATA, clamp_len(static_cast<long long>(len) - 1));
  reset_sym_alg_mode(r);
}

// RFC 4880's decoder, which the classic listing applies to every version.
void seipd_classic(Run& r, int len, int version) {
  int mode = get_sym_alg_mode(r);
  print_number(r, VERSION, version);
  seipd_v1_body(r, len, mode);
}

// RFC 9580 names version 1 "v1 SEIPD", the packet of RFC 4880.
void seipd_v1(Run& r, int len, int version) {
  int mode = get_sym_alg_mode(r);
  print_number(r, V1_SEIPD_VERSION, version, "v1 SEIPD");
  seipd_v1_body(r, len, mode);
}

void seipd_v2_packet(Run& r, int, int version) {
  reset_sym_alg_mode(r);
  print_number(r, V2_SEIPD_VERSION, version, "v2 SEIPD (RFC 9580)");
  seipd_v2(r);
}

void seipd_unknown(Run& r, int, int version) {
  reset_sym_alg_mode(r);
  unknown_version(r, version);
}

// clang-format off
constexpr std::array<VersionRow, 1> SEIPD_CLASSIC = {{
    {1, "", Since::rfc4880, seipd_classic},
}};
constexpr std::array<VersionRow, 2> SEIPD_MODERN = {{
    {1, "v1 SEIPD", Since::rfc4880, seipd_v1},
    {2, "v2 SEIPD (RFC 9580)", Since::rfc9580, seipd_v2_packet},
}};
// clang-format on
constexpr VersionTable SEIPD_VERSIONS = {{SEIPD_CLASSIC, seipd_classic}, {SEIPD_MODERN, seipd_unknown}};

void decode_version(Run& r, const VersionTable& table, int len) {
  int version = Getc(r);
  version_decoder(r, table, version)(r, len, version);
}

// The fields of the plain packets.
constexpr Field MDC{"mdc", "\tMDC - SHA1(20 bytes)"};
constexpr Field MARKER_STRING{"string", "\tString - "};
constexpr Field LITERAL_FORMAT{"format", "\tFormat - "};
constexpr Field FILENAME{"filename", "\tFilename - "};
constexpr Field MODIFICATION_TIME{"modification_time", "File modified time"};
constexpr Field LITERAL{"literal", "\tLiteral - "};
constexpr Field TRUST{"trust", "\tTrust - "};
constexpr Field USER_ID{"user_id", "\tUser ID - "};
constexpr Field PRIVATE{"private", "\tPrivate - "};
constexpr Field PADDING{"padding", "\tPadding - "};
constexpr Field OCB_ENCRYPTED_DATA{"encrypted_data", "\tEncrypted data"};

// The octets of a whole body handed to its decoder as `len`: INT_MAX stands
// for a body of the modern listing that may be longer (whole_length).
void print_body_octets(Run& r, const Field& f, int len, OctetForm form) {
  if (len == INT_MAX) [[unlikely]]
    print_octets(r, f, whole_length(r, len), form);
  else
    print_octets(r, f, len, form);
}

}  // namespace

void Public_Key_Encrypted_Session_Key_Packet(Run& r, int len) { decode_version(r, PKESK_VERSIONS, len); }

void Symmetric_Key_Encrypted_Session_Key_Packet(Run& r, int len) { decode_version(r, SKESK_VERSIONS, len); }

void Symmetrically_Encrypted_Data_Packet(Run& r, int len) {
  print_line(r, encrypted_data_line(get_sym_alg_mode(r)));
  skip_named(r, ENCRYPTED_DATA, len);
  reset_sym_alg_mode(r);
}

void Symmetrically_Encrypted_and_MDC_Packet(Run& r, int len) { decode_version(r, SEIPD_VERSIONS, len); }

void Modification_Detection_Code_Packet(Run& r, int len) {
  print_line(r, MDC);
  skip_named(r, MDC, len);
}

// Marker and user ID packets are most of a stream of small packets:
// flattened, so that their field rows' texts fold into the line written.
[[gnu::flatten]] void Marker_Packet(Run& r, int len) {
  print_body_octets(r, MARKER_STRING, len, r.mflag ? OctetForm::text : OctetForm::elided);
}

void Literal_Data_Packet(Run& r, int len) {
  int format = Getc(r);
  print_enum(r, LITERAL_FORMAT, LITERAL_FORMAT_NAMES, static_cast<unsigned int>(format));
  int flen = Getc(r);
  print_text(r, FILENAME, flen);
  time4(r, MODIFICATION_TIME);
  OctetForm form = r.lflag ? OctetForm::text : OctetForm::elided;
  if (len == INT_MAX) [[unlikely]]
    print_octets(r, LITERAL, whole_length(r, len) - 6 - flen, form);
  else
    print_octets(r, LITERAL, clamp_len(static_cast<long long>(len) - 6 - flen), form);
}

void Trust_Packet(Run& r, int len) { print_octets(r, TRUST, len, OctetForm::hex); }

[[gnu::flatten]] void User_ID_Packet(Run& r, int len) { print_text(r, USER_ID, len); }

void User_Attribute_Packet(Run& r, int len) { parse_userattr_subpacket(r, "Sub", len); }

void Private_Packet(Run& r, int len) {
  print_body_octets(r, PRIVATE, len, r.pflag ? OctetForm::hex : OctetForm::elided);
}

// LibrePGP, section 5.16: the IV is the nonce of the mode (15 octets for
// OCB, 16 for EAX).
void OCB_Encrypted_Data_Packet(Run& r, int) {
  int version = Getc(r);
  if (version != 1) {
    unknown_version(r, version);
    return;
  }
  print_number(r, VERSION, version);
  sym_algs(r, static_cast<unsigned int>(Getc(r)));
  int mode = Getc(r);
  aead_algs(r, static_cast<unsigned int>(mode));
  chunk_size(r);
  int nonce = aead_nonce_len(static_cast<unsigned int>(mode));
  if (nonce == 0) {
    print_line(r, OCB_ENCRYPTED_DATA);
    skip_named(r, ENCRYPTED_DATA, body_left(r));
    return;
  }
  print_octets(r, IV, nonce, OctetForm::hex);
  aead_chunks(r);
}

// RFC 9580, section 5.14: random octets, to be ignored.
void Padding_Packet(Run& r, int len) {
  print_body_octets(r, PADDING, len, r.pflag ? OctetForm::hex : OctetForm::elided);
}
