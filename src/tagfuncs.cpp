// Session-key packets (RFC 4880, sections 5.1 and 5.3), encrypted data
// (5.7, 5.13, 5.14) and the plain packets: marker (5.8), literal data
// (5.9), trust (5.10), user ID (5.11), user attribute (5.12), private.
#include "vorpex.h"

namespace {

// Which kind of session-key packet came last, so that encrypted data can
// say where its cipher is named.
constexpr int MODE_NONE = 1;
constexpr int MODE_SYMMETRIC = 2;
constexpr int MODE_PUBLIC_KEY = 3;

int sym_alg_mode = MODE_NONE;

void set_sym_alg_mode(int mode) { sym_alg_mode = mode; }
int get_sym_alg_mode() { return sym_alg_mode; }
void reset_sym_alg_mode() { sym_alg_mode = MODE_NONE; }

string encrypted_data_line(int mode) {
  switch (mode) {
    case MODE_SYMMETRIC: return "\tEncrypted data [sym alg is specified in sym-key encrypted session key]";
    case MODE_PUBLIC_KEY: return "\tEncrypted data [sym alg is specified in pub-key encrypted session key]";
    default: return "\tEncrypted data [sym alg is IDEA, simple string-to-key]";
  }
}

}  // namespace

void tagfuncs_reset() { reset_sym_alg_mode(); }

void Reserved(int len) { skip(len); }

void Public_Key_Encrypted_Session_Key_Packet(int len) {
  ver(2, 3, Getc());
  key_id();
  int pub = Getc();
  pub_algs(static_cast<unsigned int>(pub));
  switch (pub) {
    case 1:
    case 2:
    case 3: multi_precision_integer("rsa_encrypted_key", "RSA m^e mod n"); break;
    case 16:
    case 20:
      multi_precision_integer("elgamal_g_k", "ElGamal g^k mod p");
      multi_precision_integer("elgamal_m_y_k", "ElGamal m * y^k mod p");
      break;
    case 17:
      multi_precision_integer("dsa_unknown", "DSA ?");
      multi_precision_integer("dsa_unknown", "DSA ?");
      break;
    default:
      field_number("unknown_encrypted_key", "\t\tunknown(pub %d)\n", pub);
      skip(clamp_len(static_cast<long long>(len) - 10));
      break;
  }
  field_line("note", "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02");
  set_sym_alg_mode(MODE_PUBLIC_KEY);
}

void Symmetric_Key_Encrypted_Session_Key_Packet(int len) {
  ver(-1, 4, Getc());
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
  field_number("version", "\tVer %d\n", Getc());
  if (mode == MODE_SYMMETRIC || mode == MODE_PUBLIC_KEY) field_line("encrypted_data", encrypted_data_line(mode));
  field_line("note", "\t\t(plain text + MDC SHA1(20 bytes))");
  skip(clamp_len(static_cast<long long>(len) - 1));
  reset_sym_alg_mode();
}

void Modification_Detection_Code_Packet(int len) {
  field_line("mdc", "\tMDC - SHA1(20 bytes)");
  skip(len);
}

void Marker_Packet(int len) { field_octets("string", "\tString - ", mflag, true, len); }

void Literal_Data_Packet(int len) {
  int format = Getc();
  string name;
  switch (format) {
    case 'b': name = "binary"; break;
    case 't': name = "text"; break;
    case 'u': name = "UTF-8 text"; break;
    case 'l': name = "local"; break;
    default: name = "unknown"; break;
  }
  field_named("format", format, name, "\tFormat - %s\n", name);
  int flen = Getc();
  field_text("filename", "\tFilename - ", flen);
  time4("modification_time", "File modified time");
  field_octets("literal", "\tLiteral - ", lflag, true, clamp_len(static_cast<long long>(len) - 6 - flen));
}

void Trust_Packet(int len) { field_hex("trust", "\tTrust - ", len); }

void User_ID_Packet(int len) { field_text("user_id", "\tUser ID - ", len); }

void User_Attribute_Packet(int len) { parse_userattr_subpacket("Sub", len); }

void Private_Packet(int len) { field_octets("private", "\tPrivate - ", pflag, false, len); }

void OCB_Encrypted_Data_Packet(int len) { skip(len); }

void Padding_Packet(int len) { skip(len); }
