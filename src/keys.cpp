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
  time4("Public key creation time");
  int hi = Getc();
  int days = hi * 256 + Getc();
  print("\tValid days - %d[0 is forever]\n", days);
  PUBLIC = Getc();
  pub_algs(static_cast<unsigned int>(PUBLIC));
  // Versions 2 and 3 carry RSA integers whatever the algorithm octet says.
  multi_precision_integer("RSA n");
  multi_precision_integer("RSA e");
}

void new_Public_Key_Packet(int len) {
  key_creation_time4("Public key creation time");
  PUBLIC = Getc();
  pub_algs(static_cast<unsigned int>(PUBLIC));
  if (is_rsa(PUBLIC)) {
    multi_precision_integer("RSA n");
    multi_precision_integer("RSA e");
  } else if (is_elgamal(PUBLIC)) {
    multi_precision_integer("ElGamal p");
    multi_precision_integer("ElGamal g");
    multi_precision_integer("ElGamal y");
  } else if (is_dsa(PUBLIC)) {
    multi_precision_integer("DSA p");
    multi_precision_integer("DSA q");
    multi_precision_integer("DSA g");
    multi_precision_integer("DSA y");
  } else {
    print("\tUnknown public key(pub %d)\n", PUBLIC);
    // The version, the four time octets and the algorithm have been read.
    skip(clamp_len(static_cast<long long>(len) - 6));
  }
}

void IV(unsigned int len) {
  print_text("\tIV - ");
  dump(static_cast<int>(len));
  print_char('\n');
}

void checksum() {
  print_text("\tChecksum - ");
  dump(2);
  print_char('\n');
}

// Only the algorithms that the public part decodes come here (see
// Secret_Key_Packet), so DSA is the one left after RSA and ElGamal.
void plain_Secret_Key() {
  if (VERSION == 2 || VERSION == 3 || is_rsa(PUBLIC)) {
    multi_precision_integer("RSA d");
    multi_precision_integer("RSA p");
    multi_precision_integer("RSA q");
    multi_precision_integer("RSA u");
  } else if (is_elgamal(PUBLIC)) {
    multi_precision_integer("ElGamal x");
  } else {
    multi_precision_integer("DSA x");
  }
  checksum();
}

void encrypted_Secret_Key(int len, int sha1) {
  if (VERSION == 2 || VERSION == 3) {
    // Version 3 encrypts only the integers' octets; their bit counts are
    // in the clear.
    multi_precision_integer("Encrypted RSA d");
    multi_precision_integer("Encrypted RSA p");
    multi_precision_integer("Encrypted RSA q");
    multi_precision_integer("Encrypted RSA u");
    checksum();
    return;
  }
  if (is_rsa(PUBLIC)) {
    put("\tEncrypted RSA d");
    put("\tEncrypted RSA p");
    put("\tEncrypted RSA q");
    put("\tEncrypted RSA u");
  } else if (is_elgamal(PUBLIC)) {
    put("\tEncrypted ElGamal x");
  } else {
    put("\tEncrypted DSA x");  // as for plain_Secret_Key, the one left
  }
  put(sha1 ? "\tEncrypted SHA1 hash" : "\tEncrypted checksum");
  skip(len);
}

}  // namespace

void keys_reset() {
  VERSION = 0;
  PUBLIC = 0;
}

void Public_Key_Packet(int len) {
  VERSION = Getc();
  print("\tVer %d - ", VERSION);
  if (VERSION == 2 || VERSION == 3) {
    put("old");
    old_Public_Key_Packet();
  } else if (VERSION == 4) {
    put("new");
    new_Public_Key_Packet(len);
  } else {
    warn_exit(diagnostic::UNKNOWN_VERSION, VERSION);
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
    plain_Secret_Key();
  } else if (usage == 254 || usage == 255) {
    int sym = Getc();
    sym_algs(static_cast<unsigned int>(sym));
    if (string_to_key()) IV(static_cast<unsigned int>(iv_len(static_cast<unsigned int>(sym))));
    encrypted_Secret_Key(clamp_len(static_cast<long long>(len) - Getc_getlen()), usage == 254);
  } else {
    // The usage octet itself names the cipher (RFC 4880, section 5.5.3).
    sym_algs(static_cast<unsigned int>(usage));
    put("\tSimple string-to-key for IDEA");
    IV(static_cast<unsigned int>(iv_len(static_cast<unsigned int>(usage))));
    encrypted_Secret_Key(clamp_len(static_cast<long long>(len) - Getc_getlen()), 0);
  }
}

void Secret_Subkey_Packet(int len) { Secret_Key_Packet(len); }
