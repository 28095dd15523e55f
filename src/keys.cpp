// Key packets: public keys and subkeys (RFC 4880, section 5.5.2) and
// secret keys and subkeys (section 5.5.3).
#include "vorpex.h"

namespace {

// The version and public-key algorithm of the key packet being decoded,
// passed from its public part to its secret part.
int VERSION;
int PUBLIC;

bool is_rsa(int alg) { return alg == 1 || alg == 2 || alg == 3; }
bool is_elgamal(int alg) { return alg == 16 || alg == 20; }
bool is_dsa(int alg) { return alg == 17; }
bool is_known_key_alg(int alg) { return is_rsa(alg) || is_elgamal(alg) || is_dsa(alg); }

void old_Public_Key_Packet() {
  time4("creation_time", "Public key creation time");
  int hi = Getc();
  int days = hi * 256 + Getc();
  field_number("valid_days", "\tValid days - %d[0 is forever]\n", days);
  PUBLIC = Getc();
  pub_algs(static_cast<unsigned int>(PUBLIC));
  // Versions 2 and 3 carry RSA integers whatever the algorithm octet says.
  multi_precision_integer("rsa_n", "RSA n");
  multi_precision_integer("rsa_e", "RSA e");
}

void new_Public_Key_Packet(int len) {
  key_creation_time4("creation_time", "Public key creation time");
  PUBLIC = Getc();
  pub_algs(static_cast<unsigned int>(PUBLIC));
  if (is_rsa(PUBLIC)) {
    multi_precision_integer("rsa_n", "RSA n");
    multi_precision_integer("rsa_e", "RSA e");
  } else if (is_elgamal(PUBLIC)) {
    multi_precision_integer("elgamal_p", "ElGamal p");
    multi_precision_integer("elgamal_g", "ElGamal g");
    multi_precision_integer("elgamal_y", "ElGamal y");
  } else if (is_dsa(PUBLIC)) {
    multi_precision_integer("dsa_p", "DSA p");
    multi_precision_integer("dsa_q", "DSA q");
    multi_precision_integer("dsa_g", "DSA g");
    multi_precision_integer("dsa_y", "DSA y");
  } else {
    field_number("unknown_public_key", "\tUnknown public key(pub %d)\n", PUBLIC);
    // The version, the four time octets and the algorithm have been read.
    skip(clamp_len(static_cast<long long>(len) - 6));
  }
}

void IV(unsigned int len) { field_hex("iv", "\tIV - ", static_cast<int>(len)); }

void checksum() { field_hex("checksum", "\tChecksum - ", 2); }

void plain_Secret_Key(int len) {
  if (VERSION == 2 || VERSION == 3 || is_rsa(PUBLIC)) {
    multi_precision_integer("rsa_d", "RSA d");
    multi_precision_integer("rsa_p", "RSA p");
    multi_precision_integer("rsa_q", "RSA q");
    multi_precision_integer("rsa_u", "RSA u");
  } else if (is_elgamal(PUBLIC)) {
    multi_precision_integer("elgamal_x", "ElGamal x");
  } else if (is_dsa(PUBLIC)) {
    multi_precision_integer("dsa_x", "DSA x");
  } else {
    field_number("unknown_secret_key", "\tUnknown secret key(pub %d)\n", PUBLIC);
    skip(clamp_len(static_cast<long long>(len) - 2));
  }
  checksum();
}

void encrypted_Secret_Key(int len, int sha1) {
  if (VERSION == 2 || VERSION == 3) {
    // Version 3 encrypts only the integers' octets; their bit counts are
    // in the clear.
    multi_precision_integer("encrypted_rsa_d", "Encrypted RSA d");
    multi_precision_integer("encrypted_rsa_p", "Encrypted RSA p");
    multi_precision_integer("encrypted_rsa_q", "Encrypted RSA q");
    multi_precision_integer("encrypted_rsa_u", "Encrypted RSA u");
    checksum();
    return;
  }
  if (is_rsa(PUBLIC)) {
    field_line("encrypted_rsa_d", "\tEncrypted RSA d");
    field_line("encrypted_rsa_p", "\tEncrypted RSA p");
    field_line("encrypted_rsa_q", "\tEncrypted RSA q");
    field_line("encrypted_rsa_u", "\tEncrypted RSA u");
  } else if (is_elgamal(PUBLIC)) {
    field_line("encrypted_elgamal_x", "\tEncrypted ElGamal x");
  } else if (is_dsa(PUBLIC)) {
    field_line("encrypted_dsa_x", "\tEncrypted DSA x");
  } else {
    field_number("unknown_encrypted_key", "\tUnknown encrypted key(pub %d)\n", PUBLIC);
  }
  if (sha1)
    field_line("encrypted_sha1_hash", "\tEncrypted SHA1 hash");
  else
    field_line("encrypted_checksum", "\tEncrypted checksum");
  skip(len);
}

}  // namespace

void keys_reset() {
  VERSION = 0;
  PUBLIC = 0;
}

void Public_Key_Packet(int len) {
  key_public_begin();
  VERSION = Getc();
  if (VERSION == 2 || VERSION == 3) {
    field_named("version", VERSION, "old", "\tVer %d - old\n", VERSION);
    old_Public_Key_Packet();
    key_public_end(VERSION);
  } else if (VERSION == 4) {
    field_named("version", VERSION, "new", "\tVer %d - new\n", VERSION);
    new_Public_Key_Packet(len);
    if (is_known_key_alg(PUBLIC)) key_public_end(VERSION);
  } else {
    field_named("version", VERSION, "unknown", "\tVer %d - ", VERSION);
    warn_exit("unknown version (%d).", VERSION);
  }
}

void Public_Subkey_Packet(int len) { Public_Key_Packet(len); }

void Secret_Key_Packet(int len) {
  Getc_resetlen();
  Public_Key_Packet(len);
  // A version 4 key of an algorithm not known here has had the rest of its
  // body, secret part included, skipped by the public part.
  if (VERSION == 4 && !is_known_key_alg(PUBLIC)) return;

  int usage = Getc();
  if (usage == 0) {
    plain_Secret_Key(clamp_len(static_cast<long long>(len) - Getc_getlen()));
  } else if (usage == 254 || usage == 255) {
    int sym = Getc();
    sym_algs(static_cast<unsigned int>(sym));
    if (string_to_key()) IV(static_cast<unsigned int>(iv_len(static_cast<unsigned int>(sym))));
    encrypted_Secret_Key(clamp_len(static_cast<long long>(len) - Getc_getlen()), usage == 254);
  } else {
    // The usage octet itself names the cipher (RFC 4880, section 5.5.3).
    sym_algs(static_cast<unsigned int>(usage));
    field_line("s2k", "\tSimple string-to-key for IDEA");
    IV(static_cast<unsigned int>(iv_len(static_cast<unsigned int>(usage))));
    encrypted_Secret_Key(clamp_len(static_cast<long long>(len) - Getc_getlen()), 0);
  }
}

void Secret_Subkey_Packet(int len) { Secret_Key_Packet(len); }
