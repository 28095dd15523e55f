// Packet framing (RFC 4880, section 4.2) and the subpacket walkers of
// signatures and user attributes (sections 5.2.3.1 and 5.12).
#include <array>
#include <cstdint>

#include "vorpex.h"

namespace {

// clang-format off
constexpr std::array<string, 64> TAG = {
    /*  0 */ "Reserved",
    /*  1 */ "Public-Key Encrypted Session Key Packet",
    /*  2 */ "Signature Packet",
    /*  3 */ "Symmetric-Key Encrypted Session Key Packet",
    /*  4 */ "One-Pass Signature Packet",
    /*  5 */ "Secret Key Packet",
    /*  6 */ "Public Key Packet",
    /*  7 */ "Secret Subkey Packet",
    /*  8 */ "Compressed Data Packet",
    /*  9 */ "Symmetrically Encrypted Data Packet",
    /* 10 */ "Marker Packet",
    /* 11 */ "Literal Data Packet",
    /* 12 */ "Trust Packet",
    /* 13 */ "User ID Packet",
    /* 14 */ "Public Subkey Packet",
    /* 15 */ "unknown",
    /* 16 */ "unknown",
    /* 17 */ "User Attribute Packet",
    /* 18 */ "Symmetrically Encrypted and MDC Packet",
    /* 19 */ "Modification Detection Code Packet",
    /* 20 */ "unknown", "unknown", "unknown", "unknown", "unknown",
    /* 25 */ "unknown", "unknown", "unknown", "unknown", "unknown",
    /* 30 */ "unknown", "unknown", "unknown", "unknown", "unknown",
    /* 35 */ "unknown", "unknown", "unknown", "unknown", "unknown",
    /* 40 */ "unknown", "unknown", "unknown", "unknown", "unknown",
    /* 45 */ "unknown", "unknown", "unknown", "unknown", "unknown",
    /* 50 */ "unknown", "unknown", "unknown", "unknown", "unknown",
    /* 55 */ "unknown", "unknown", "unknown", "unknown", "unknown",
    /* 60 */ "Private", "Private", "Private", "Private",
};

constexpr std::array<funcptr, 64> tag_func = {
    /*  0 */ Reserved,
    /*  1 */ Public_Key_Encrypted_Session_Key_Packet,
    /*  2 */ Signature_Packet,
    /*  3 */ Symmetric_Key_Encrypted_Session_Key_Packet,
    /*  4 */ One_Pass_Signature_Packet,
    /*  5 */ Secret_Key_Packet,
    /*  6 */ Public_Key_Packet,
    /*  7 */ Secret_Subkey_Packet,
    /*  8 */ Compressed_Data_Packet,
    /*  9 */ Symmetrically_Encrypted_Data_Packet,
    /* 10 */ Marker_Packet,
    /* 11 */ Literal_Data_Packet,
    /* 12 */ Trust_Packet,
    /* 13 */ User_ID_Packet,
    /* 14 */ Public_Subkey_Packet,
    /* 15 */ nullptr,
    /* 16 */ nullptr,
    /* 17 */ User_Attribute_Packet,
    /* 18 */ Symmetrically_Encrypted_and_MDC_Packet,
    /* 19 */ Modification_Detection_Code_Packet,
    /* 20..59: unassigned, skipped */
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 60 */ Private_Packet, Private_Packet, Private_Packet, Private_Packet,
};

constexpr std::array<string, 33> SIGSUB = {
    /*  0 */ "reserved(sub 0)",
    /*  1 */ "reserved(sub 1)",
    /*  2 */ "signature creation time(sub 2)",
    /*  3 */ "signature expiration time(sub 3)",
    /*  4 */ "exportable certification(sub 4)",
    /*  5 */ "trust signature(sub 5)",
    /*  6 */ "regular expression(sub 6)",
    /*  7 */ "revocable(sub 7)",
    /*  8 */ "reserved(sub 8)",
    /*  9 */ "key expiration time(sub 9)",
    /* 10 */ "additional decryption key(sub 10) WARNING: see CA-2000-18!!!",
    /* 11 */ "preferred symmetric algorithms(sub 11)",
    /* 12 */ "revocation key(sub 12)",
    /* 13 */ "reserved(sub 13)",
    /* 14 */ "reserved(sub 14)",
    /* 15 */ "reserved(sub 15)",
    /* 16 */ "issuer key ID(sub 16)",
    /* 17 */ "reserved(sub 17)",
    /* 18 */ "reserved(sub 18)",
    /* 19 */ "reserved(sub 19)",
    /* 20 */ "notation data(sub 20)",
    /* 21 */ "preferred hash algorithms(sub 21)",
    /* 22 */ "preferred compression algorithms(sub 22)",
    /* 23 */ "key server preferences(sub 23)",
    /* 24 */ "preferred key server(sub 24)",
    /* 25 */ "primary User ID(sub 25)",
    /* 26 */ "policy URL(sub 26)",
    /* 27 */ "key flags(sub 27)",
    /* 28 */ "signer's User ID(sub 28)",
    /* 29 */ "reason for revocation(sub 29)",
    /* 30 */ "features(sub 30)",
    /* 31 */ "signature target(sub 31)",
    /* 32 */ "embedded signature(sub 32)",
};

constexpr std::array<funcptr, 33> sigsub_func = {
    /*  0 */ nullptr,
    /*  1 */ nullptr,
    /*  2 */ signature_creation_time,
    /*  3 */ signature_expiration_time,
    /*  4 */ exportable_certification,
    /*  5 */ trust_signature,
    /*  6 */ regular_expression,
    /*  7 */ revocable,
    /*  8 */ nullptr,
    /*  9 */ key_expiration_time,
    /* 10 */ additional_decryption_key,
    /* 11 */ preferred_symmetric_algorithms,
    /* 12 */ revocation_key,
    /* 13 */ nullptr,
    /* 14 */ nullptr,
    /* 15 */ nullptr,
    /* 16 */ issuer_key_ID,
    /* 17 */ nullptr,
    /* 18 */ nullptr,
    /* 19 */ nullptr,
    /* 20 */ notation_data,
    /* 21 */ preferred_hash_algorithms,
    /* 22 */ preferred_compression_algorithms,
    /* 23 */ key_server_preferences,
    /* 24 */ preferred_key_server,
    /* 25 */ primary_user_id,
    /* 26 */ policy_URL,
    /* 27 */ key_flags,
    /* 28 */ signer_user_id,
    /* 29 */ reason_for_revocation,
    /* 30 */ features,
    /* 31 */ signature_target,
    /* 32 */ embedded_signature,
};

constexpr std::array<string, 2> UATSUB = {
    /* 0 */ "unknown(sub 0)",
    /* 1 */ "image attribute(sub 1)",
};

constexpr std::array<funcptr, 2> uatsub_func = {
    /* 0 */ nullptr,
    /* 1 */ image_attribute,
};
// clang-format on

static_assert(TAG.size() == 64 && tag_func.size() == 64);
static_assert(SIGSUB.size() == 33 && sigsub_func.size() == 33);

// The "%s(tag %d)" of the header line for every tag, made when compiling:
// the header line is the most frequent line of a listing.
struct TagText {
  std::array<char, 56> text;
  size_t len;
};

constexpr std::array<TagText, 64> make_tag_texts() {
  std::array<TagText, 64> texts{};
  for (size_t tag = 0; tag < TAG.size(); ++tag) {
    TagText& t = texts[tag];
    for (string s = TAG[tag]; *s != '\0'; ++s) t.text[t.len++] = *s;
    for (string s = "(tag "; *s != '\0'; ++s) t.text[t.len++] = *s;
    if (tag >= 10) t.text[t.len++] = static_cast<char>('0' + tag / 10);
    t.text[t.len++] = static_cast<char>('0' + tag % 10);
    t.text[t.len++] = ')';
  }
  return texts;
}
constexpr auto TAG_TEXT = make_tag_texts();

void print_tag(int tag) {
  const TagText& t = TAG_TEXT[static_cast<size_t>(tag)];
  print_bytes(t.text.data(), t.len);
}

// "(%d bytes)\n", the end of header and subpacket lines.
void print_length(int len) {
  print_char('(');
  print_decimal(len);
  print_text(" bytes)\n");
}

// Four octets, big-endian, as a signed 32-bit value: 2^31 and up are
// negative, and 0xFFFFFFFF is -1, the length of a body that runs to the end.
int get_len4() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint32_t>(Getc());
  return static_cast<int32_t>(v);
}

int get_new_len(int c) {
  if (c <= 191) return c;
  if (c <= 223) return ((c - 192) << 8) + Getc() + 192;
  if (c <= 254) return 1 << (c & 0x1f);
  return get_len4();
}

int is_partial(int c) { return c >= 224 && c <= 254; }

void dispatch(funcptr f, int len) {
  if (f)
    f(len);
  else
    skip(len);
}

// The subpacket header common to both walkers: the length in one, two or
// five octets, then the type octet. `tlen` counts down in 32-bit two's
// complement arithmetic, wrapping as the lengths say.
struct Subpacket {
  int body;  // the subpacket length less its type octet
  int type;
};

Subpacket read_subpacket_header(uint32_t& tlen) {
  int o = Getc();
  int len;
  if (o <= 191) {
    len = o;
    tlen -= 1;
  } else if (o <= 254) {
    int p = Getc();
    len = ((o - 192) << 8) + p + 192;
    tlen -= 2;
  } else {
    len = get_len4();
    tlen -= 5;
  }
  tlen -= static_cast<uint32_t>(len);
  int type = Getc();
  return {clamp_len(static_cast<long long>(len) - 1), type};
}

bool area_left(uint32_t tlen) { return static_cast<int32_t>(tlen) > 0; }

// The body being decoded, for a decoder that reads it whole.
BodyLength current_body;
bool current_body_taken;

}  // namespace

void parse_packet() {
  int first = peek_input();
  if (!(first & 0x80)) {
    set_armor();
  } else {
    if (aflag) warn_exit(diagnostic::BINARY_NOT_ALLOWED);
    set_binary();
  }
  if (!list_packets()) warn_exit(diagnostic::UNEXPECTED_EOF);
}

BodyLength body_length() { return current_body; }

void body_taken() { current_body_taken = true; }

int read_chunk_len(bool* more) {
  int o = Getc();
  *more = is_partial(o);
  return get_new_len(o);
}

bool list_packets() {
  bool have_packet = false;
  for (;;) {
    int c = Getc1();
    if (c == -1) return have_packet;
    int tag;
    int len;
    int partial = 0;
    bool indeterminate = false;
    if (c & 0x40) {
      print_text("New: ");
      int o = Getc();
      len = get_new_len(o);
      tag = c & 0x3f;
      partial = is_partial(o);
      print_tag(tag);
      if (partial) print("(%d bytes) partial start\n", len);
    } else {
      print_text("Old: ");
      tag = (c >> 2) & 0x0f;
      switch (c & 3) {
        case 0: len = Getc(); break;
        case 1: {
          int hi = Getc();
          len = hi * 256 + Getc();
          break;
        }
        case 2: len = get_len4(); break;
        default:
          // Indeterminate length: the body runs to the end of the input,
          // except for compressed data, whose decoder is handed 0.
          len = tag == 8 ? 0 : -1;
          indeterminate = true;
          break;
      }
      print_tag(tag);
    }
    if (!partial) {
      if (tag == 8)
        print_char('\n');
      else if (len == -1)
        put("(until eof)");
      else
        print_length(len);
    }

    if (partial)
      current_body = BodyLength::partial;
    else
      current_body = indeterminate || len == -1 ? BodyLength::to_end : BodyLength::fixed;
    current_body_taken = false;
    dispatch(tag_func[static_cast<size_t>(tag)], len);
    if (current_body_taken) partial = 0;

    // The decoder saw the first chunk only, unless it took the whole body;
    // the further chunks are listed and skipped here.
    while (partial) {
      print_text("New: ");
      int o = Getc();
      len = get_new_len(o);
      partial = is_partial(o);
      print(partial ? "\t(%d bytes) partial continue\n" : "\t(%d bytes) partial end\n", len);
      skip(len);
    }
    if (len == -1) return true;
    have_packet = true;
  }
}

void parse_signature_subpacket(string prefix, int tlen) {
  uint32_t left = static_cast<uint32_t>(tlen);
  while (area_left(left)) {
    Subpacket sp = read_subpacket_header(left);
    bool critical = sp.type & 0x80;
    int subtype = sp.type & 0x7f;
    if (subtype <= 32) {
      // "\t%s: %s%s" with the prefix, the name and "(critical)" or nothing
      print_char('\t');
      print_text(prefix);
      print_text(": ");
      print_text(SIGSUB[static_cast<size_t>(subtype)]);
      if (critical) print_text("(critical)");
      print_length(sp.body);
      dispatch(sigsub_func[static_cast<size_t>(subtype)], sp.body);
    } else {
      print("\t%s: unknown(sub %d%s)", prefix, subtype, critical ? ", critical" : "");
      print_length(sp.body);
      skip(sp.body);
    }
  }
}

void parse_userattr_subpacket(string prefix, int tlen) {
  uint32_t left = static_cast<uint32_t>(tlen);
  while (area_left(left)) {
    Subpacket sp = read_subpacket_header(left);
    if (sp.type <= 1) {
      print("\t%s: %s", prefix, UATSUB[static_cast<size_t>(sp.type)]);
      print("(%d bytes)\n", sp.body);
      dispatch(uatsub_func[static_cast<size_t>(sp.type)], sp.body);
    } else {
      print("\t%s: unknown(sub %d)", prefix, sp.type);
      print("(%d bytes)\n", sp.body);
      skip(sp.body);
    }
  }
}
