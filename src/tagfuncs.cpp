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

// Octets shown only when their option is given, "..." otherwise.
void optional_body(string label, int option, void (*printer)(int), int len) {
  print_text(label);
  if (option) {
    printer(len);
  } else {
    print_text("...");
    skip(len);
  }
  print_char('\n');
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
    case 3: multi_precision_integer("RSA m^e mod n"); break;
    case 16:
    case 20:
      multi_precision_integer("ElGamal g^k mod p");
      multi_precision_integer("ElGamal m * y^k mod p");
      break;
    case 17:
      multi_precision_integer("DSA ?");
      multi_precision_integer("DSA ?");
      break;
    default:
      print("\t\tunknown(pub %d)\n", pub);
      skip(clamp_len(static_cast<long long>(len) - 10));
      break;
  }
  put("\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02");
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
    put("\tEncrypted session key");
    put("\t\t-> sym alg(1 bytes) + session key");
    skip(clamp_len(left));
  }
  set_sym_alg_mode(MODE_SYMMETRIC);
}

void Symmetrically_Encrypted_Data_Packet(int len) {
  put(encrypted_data_line(get_sym_alg_mode()));
  skip(len);
  reset_sym_alg_mode();
}

void Symmetrically_Encrypted_and_MDC_Packet(int len) {
  int mode = get_sym_alg_mode();
  print("\tVer %d\n", Getc());
  if (mode == MODE_SYMMETRIC || mode == MODE_PUBLIC_KEY) put(encrypted_data_line(mode));
  put("\t\t(plain text + MDC SHA1(20 bytes))");
  skip(clamp_len(static_cast<long long>(len) - 1));
  reset_sym_alg_mode();
}

void Modification_Detection_Code_Packet(int len) {
  put("\tMDC - SHA1(20 bytes)");
  skip(len);
}

void Marker_Packet(int len) { optional_body("\tString - ", mflag, pdump, len); }

void Literal_Data_Packet(int len) {
  int format = Getc();
  print_text("\tFormat - ");
  switch (format) {
    case 'b': print_text("binary"); break;
    case 't': print_text("text"); break;
    case 'u': print_text("UTF-8 text"); break;
    case 'l': print_text("local"); break;
    default: print_text("unknown"); break;
  }
  print_char('\n');
  int flen = Getc();
  print_text("\tFilename - ");
  pdump(flen);
  print_char('\n');
  time4("File modified time");
  optional_body("\tLiteral - ", lflag, pdump, clamp_len(static_cast<long long>(len) - 6 - flen));
}

void Trust_Packet(int len) {
  print_text("\tTrust - ");
  dump(len);
  print_char('\n');
}

void User_ID_Packet(int len) {
  print_text("\tUser ID - ");
  pdump(len);
  print_char('\n');
}

void User_Attribute_Packet(int len) { parse_userattr_subpacket("Sub", len); }

void Private_Packet(int len) { optional_body("\tPrivate - ", pflag, dump, len); }
