// Packet framing (RFC 4880, section 4.2) and the subpacket walkers of
// signatures and user attributes (sections 5.2.3.1 and 5.12).
#include <array>
#include <cassert>
#include <cstdint>

#include "registry.h"
#include "run.h"

using namespace packet_state;

namespace {

// clang-format off
// The packet tags (RFC 4880, section 4.3): the name of each, and the decoder
// of its body (none: the body is skipped).
struct TagRow {
  int tag;
  string name;
  funcptr decoder;
};

// The tags that the modern listing names and decodes beyond RFC 4880.
// Tag 18 has RFC 9580's name (Table 3), which covers its versions 1 and 2;
// the header line comes before the version octet. Tag 20 is LibrePGP's and
// reserved in RFC 9580; tag 21 is RFC 9580's and reserved in LibrePGP.
constexpr std::array<TagRow, 3> MODERN_TAGS = {{
    {18, "Symmetrically Encrypted and Integrity Protected Data Packet", Symmetrically_Encrypted_and_MDC_Packet},
    {20, "OCB Encrypted Data Packet (LibrePGP)", OCB_Encrypted_Data_Packet},
    {21, "Padding Packet (RFC 9580)", Padding_Packet},
}};

constexpr std::array<TagRow, 64> TAGS = {{
    { 0, "Reserved", Reserved},
    { 1, "Public-Key Encrypted Session Key Packet", Public_Key_Encrypted_Session_Key_Packet},
    { 2, "Signature Packet", Signature_Packet},
    { 3, "Symmetric-Key Encrypted Session Key Packet", Symmetric_Key_Encrypted_Session_Key_Packet},
    { 4, "One-Pass Signature Packet", One_Pass_Signature_Packet},
    { 5, "Secret Key Packet", Secret_Key_Packet},
    { 6, "Public Key Packet", Public_Key_Packet},
    { 7, "Secret Subkey Packet", Secret_Subkey_Packet},
    { 8, "Compressed Data Packet", Compressed_Data_Packet},
    { 9, "Symmetrically Encrypted Data Packet", Symmetrically_Encrypted_Data_Packet},
    {10, "Marker Packet", Marker_Packet},
    {11, "Literal Data Packet", Literal_Data_Packet},
    {12, "Trust Packet", Trust_Packet},
    {13, "User ID Packet", User_ID_Packet},
    {14, "Public Subkey Packet", Public_Subkey_Packet},
    {15, "unknown", nullptr},
    {16, "unknown", nullptr},
    {17, "User Attribute Packet", User_Attribute_Packet},
    {18, "Symmetrically Encrypted and MDC Packet", Symmetrically_Encrypted_and_MDC_Packet},
    {19, "Modification Detection Code Packet", Modification_Detection_Code_Packet},
    {20, "unknown", nullptr},
    {21, "unknown", nullptr},
    {22, "unknown", nullptr},
    {23, "unknown", nullptr},
    {24, "unknown", nullptr},
    {25, "unknown", nullptr},
    {26, "unknown", nullptr},
    {27, "unknown", nullptr},
    {28, "unknown", nullptr},
    {29, "unknown", nullptr},
    {30, "unknown", nullptr},
    {31, "unknown", nullptr},
    {32, "unknown", nullptr},
    {33, "unknown", nullptr},
    {34, "unknown", nullptr},
    {35, "unknown", nullptr},
    {36, "unknown", nullptr},
    {37, "unknown", nullptr},
    {38, "unknown", nullptr},
    {39, "unknown", nullptr},
    {40, "unknown", nullptr},
    {41, "unknown", nullptr},
    {42, "unknown", nullptr},
    {43, "unknown", nullptr},
    {44, "unknown", nullptr},
    {45, "unknown", nullptr},
    {46, "unknown", nullptr},
    {47, "unknown", nullptr},
    {48, "unknown", nullptr},
    {49, "unknown", nullptr},
    {50, "unknown", nullptr},
    {51, "unknown", nullptr},
    {52, "unknown", nullptr},
    {53, "unknown", nullptr},
    {54, "unknown", nullptr},
    {55, "unknown", nullptr},
    {56, "unknown", nullptr},
    {57, "unknown", nullptr},
    {58, "unknown", nullptr},
    {59, "unknown", nullptr},
    {60, "Private", Private_Packet},
    {61, "Private", Private_Packet},
    {62, "Private", Private_Packet},
    {63, "Private", Private_Packet},
}};

constexpr bool tags_in_order() {
  for (size_t i = 0; i < TAGS.size(); ++i)
    if (TAGS[i].tag != static_cast<int>(i)) return false;
  return true;
}
static_assert(tags_in_order());

// clang-format on

constexpr std::array<TagText, 64> make_tag_texts() {
  std::array<TagText, 64> texts{};
  for (size_t tag = 0; tag < TAGS.size(); ++tag) {
    TagText& t = texts[tag];
    for (string s = TAGS[tag].name; *s != '\0'; ++s) t.text[t.len++] = *s;
    for (string s = "(tag "; *s != '\0'; ++s) t.text[t.len++] = *s;
    if (tag >= 10) t.text[t.len++] = static_cast<char>('0' + tag / 10);
    t.text[t.len++] = static_cast<char>('0' + tag % 10);
    t.text[t.len++] = ')';
  }
  return texts;
}
constexpr auto TAG_TEXT = make_tag_texts();

constexpr std::array<TagText, MODERN_TAGS.size()> make_modern_tag_texts() {
  std::array<TagText, MODERN_TAGS.size()> texts{};
  for (size_t i = 0; i < MODERN_TAGS.size(); ++i) {
    TagText& t = texts[i];
    for (string s = MODERN_TAGS[i].name; *s != '\0'; ++s) t.text[t.len++] = *s;
    for (string s = "(tag "; *s != '\0'; ++s) t.text[t.len++] = *s;
    t.text[t.len++] = static_cast<char>('0' + MODERN_TAGS[i].tag / 10);
    t.text[t.len++] = static_cast<char>('0' + MODERN_TAGS[i].tag % 10);
    t.text[t.len++] = ')';
  }
  return texts;
}
constexpr auto MODERN_TAG_TEXT = make_modern_tag_texts();

// The modern row of `tag`, if it has one.
const TagRow* modern_tag(int tag) {
  for (const TagRow& row : MODERN_TAGS)
    if (row.tag == tag) return &row;
  return nullptr;
}

void choose_tags(Run& r) {
  for (size_t tag = 0; tag < TAGS.size(); ++tag) {
    const TagRow* row = r.modernflag ? modern_tag(static_cast<int>(tag)) : nullptr;
    if (row)
      r.input.packet.run_tags[tag] = {&MODERN_TAG_TEXT[static_cast<size_t>(row - MODERN_TAGS.data())], row->name,
                                      row->decoder};
    else
      r.input.packet.run_tags[tag] = {&TAG_TEXT[tag], TAGS[tag].name, TAGS[tag].decoder};
  }
}

// Four octets, big-endian, as a signed 32-bit value: 2^31 and up are
// negative, and 0xFFFFFFFF is -1, the length of a body that runs to the end.
// The octets are kept in `h` when it is given.
int get_len4(Run& r, PacketHeader* h = nullptr) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int c = Getc(r);
    if (h) h->octets[h->octet_count++] = static_cast<byte>(c);
    v = v << 8 | static_cast<uint32_t>(c);
  }
  return static_cast<int32_t>(v);
}

inline int get_new_len(Run& r, int c, PacketHeader* h = nullptr) {
  if (c <= 191) return c;
  if (c <= 223) {
    int o = Getc(r);
    if (h) h->octets[h->octet_count++] = static_cast<byte>(o);
    return ((c - 192) << 8) + o + 192;
  }
  if (c <= 254) return 1 << (c & 0x1f);
  return get_len4(r, h);
}

int is_partial(int c) { return c >= 224 && c <= 254; }

void dispatch(Run& r, funcptr f, int len) {
  if (f)
    f(r, len);
  else
    skip(r, len);
}

// The subpacket header common to both walkers: the length in one, two or
// five octets, then the type octet. `tlen` counts down in 32-bit two's
// complement arithmetic, wrapping as the lengths say.
struct Subpacket {
  int body;  // the subpacket length less its type octet
  int type;
};

inline Subpacket read_subpacket_header(Run& r, uint32_t& tlen) {
  int o = Getc(r);
  int len;
  if (o <= 191) {
    len = o;
    tlen -= 1;
  } else if (o <= 254) {
    int p = Getc(r);
    len = ((o - 192) << 8) + p + 192;
    tlen -= 2;
  } else {
    len = get_len4(r);
    tlen -= 5;
  }
  tlen -= static_cast<uint32_t>(len);
  int type = Getc(r);
  return {clamp_len(static_cast<long long>(len) - 1), type};
}

bool area_left(uint32_t tlen) { return static_cast<int32_t>(tlen) > 0; }

// Runs `f` on a body of `len` octets fenced `fence` octets on (the body's
// end; beyond INT_MAX for the longest packet bodies): a decoder that would
// read past it stops there, with the warning `why` (none when null). What
// the decoder left of the body is skipped.
void bounded(Run& r, funcptr f, int len, long long fence, string why) {
  fence_push(r, fence < 0 ? 0 : fence);
  size_t mark = field_mark(r);
  try {
    dispatch(r, f, len);
  } catch (const FenceReached&) {
    field_recover(r, mark);
    if (why) warning(r, "%s", why);
  }
  fence_end(r);
}

struct LoopGuard {
  explicit LoopGuard(Run& run) : r(run) { ++r.input.packet.loops; }
  Run& r;
  ~LoopGuard() { --r.input.packet.loops; }
  LoopGuard(const LoopGuard&) = delete;
  LoopGuard& operator=(const LoopGuard&) = delete;
};

}  // namespace

void print_tag(Run& r, int tag) {
  const TagText* t = r.input.packet.run_tags[static_cast<size_t>(tag)].text;
  print_bytes(r, t->text.data(), t->len);
}

char* put_tag(Run& r, char* d, int tag) {
  // The whole array, whose size is a constant, is copied without a call
  // of memcpy; what lies behind the text is written over next.
  const TagText* t = r.input.packet.run_tags[static_cast<size_t>(tag)].text;
  assert(output_room(r, d, t->text.size()));
  std::memcpy(d, t->text.data(), t->text.size());
  return d + t->len;
}

// "(%d bytes)\n", the end of header and subpacket lines.
char* put_length(char* d, int len) {
  *d++ = '(';
  d = put_decimal(d, len);
  return put_view(d, " bytes)\n");
}

// The text listing's header lines.

template <>
inline void packet_begin<false>(Run& r, const PacketHeader& h) {
  print_text(r, h.new_format ? "New: " : "Old: ");
}

template <>
inline void packet_format<false>(Run& r, bool new_format) {
  print_text(r, new_format ? "New: " : "Old: ");
}

template <>
inline void packet_open<false>(Run& r, const PacketHeader& h) {
  if (h.form == BodyLength::fixed && h.tag != 8) {
    char* d = line_begin(r);
    line_end(r, put_length(put_tag(r, d, h.tag), h.len), true);
    return;
  }
  print_tag(r, h.tag);
  if (h.form == BodyLength::partial)
    print(r, "(%d bytes) partial start\n", h.len);
  else if (h.tag == 8)
    print_char(r, '\n');
  else
    put(r, "(until eof)");
}

template <>
inline void packet_chunk<false>(Run& r, long long len, bool more) {
  if (len <= INT_MAX)
    print(r, more ? "\t(%d bytes) partial continue\n" : "\t(%d bytes) partial end\n", static_cast<int>(len));
  else  // the modern listing's last chunk of 2^31 octets or more
    print(r, "\t(%lld bytes) partial end\n", len);
}

// The modern text listing's header line of a body of more than INT_MAX
// octets, which the classic listing shows as negative or "(until eof)".
void packet_open_long(Run& r, const PacketHeader& h) {
  print_tag(r, h.tag);
  print(r, "(%llu bytes)\n", h.length);
}

template <>
inline void packet_close<false>(Run&) {}

// JSON has no text before the header is read.
template <>
inline void packet_format<true>(Run&, bool) {}

string tag_name(Run& r, int tag) { return r.input.packet.run_tags[static_cast<size_t>(tag)].name; }

funcptr tag_decoder(Run& r, int tag) { return r.input.packet.run_tags[static_cast<size_t>(tag)].decoder; }

int stream_depth(Run& r) { return r.input.packet.loops > 0 ? r.input.packet.loops - 1 : 0; }

void parse_packet(Run& r) {
  r.input.packet.loops = 0;
  choose_tags(r);
  int first = peek_input(r);
  if (!(first & 0x80)) {
    set_armor(r);
  } else {
    if (r.aflag) warn_exit(r, diagnostic::BINARY_NOT_ALLOWED);
    set_binary(r);
  }
  if (!list_packets(r)) warn_exit(r, diagnostic::UNEXPECTED_EOF);
  while (r.modernflag && armor_next_block(r)) {
    armor_block_open(r);
    if (!list_packets(r)) warn_exit(r, diagnostic::UNEXPECTED_EOF);
  }
}

BodyLength body_length(Run& r) { return r.input.packet.current_body; }

long long whole_length(Run& r, int len) {
  return len == INT_MAX && r.modernflag && r.input.packet.current_body == BodyLength::fixed
             ? static_cast<long long>(r.input.packet.current_body_octets)
             : len;
}

void skip_octets(Run& r, long long len) {
  do {
    int n = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    skip(r, n);
    len -= n;
  } while (len > 0);
}

unsigned long long body_octets(Run& r) { return r.input.packet.current_body_octets; }

void body_taken(Run& r) { r.input.packet.current_body_taken = true; }

long long read_chunk_len(Run& r, bool* more) {
  int o = Getc(r);
  *more = is_partial(o);
  int len = get_new_len(r, o);
  return r.modernflag && o == 255 ? static_cast<long long>(static_cast<uint32_t>(len)) : len;
}

namespace {

// One stream's packets, for the sink and listing the run chose (`Json`
// implies `Modern`): a stream of tiny packets spends much of its time in
// this loop, so nothing here tests a flag per packet.
template <bool Json, bool Modern>
bool list_stream(Run& r) {
  bool have_packet = false;
  for (;;) {
    PacketHeader h;  // each member is set below (the offset and octets for JSON only)
    int c = Getc1(r);
    if (c == -1) return have_packet;
    PacketHeader* octets = nullptr;
    if constexpr (Json) {
      h.offset = stream_offset(r) - 1;
      h.octets[0] = static_cast<byte>(c);
      h.octet_count = 1;
      octets = &h;
    }
    h.new_format = c & 0x40;
    int partial = 0;
    bool indeterminate = false;
    packet_begin<Json>(r, h);
    if (h.new_format) {
      int o = Getc(r);
      if constexpr (Json) h.octets[h.octet_count++] = static_cast<byte>(o);
      h.len = get_new_len(r, o, octets);
      h.tag = c & 0x3f;
      partial = is_partial(o);
    } else {
      h.tag = (c >> 2) & 0x0f;
      switch (c & 3) {
        case 0:
          h.len = Getc(r);
          if constexpr (Json) h.octets[h.octet_count++] = static_cast<byte>(h.len);
          break;
        case 1: {
          int hi = Getc(r);
          int lo = Getc(r);
          if constexpr (Json) {
            h.octets[h.octet_count++] = static_cast<byte>(hi);
            h.octets[h.octet_count++] = static_cast<byte>(lo);
          }
          h.len = hi * 256 + lo;
          break;
        }
        case 2: h.len = get_len4(r, octets); break;
        default:
          // Indeterminate length: the body runs to the end of the input,
          // except for compressed data, whose decoder is handed 0.
          h.len = h.tag == 8 ? 0 : -1;
          indeterminate = true;
          break;
      }
    }
    // A tag that only the modern listing names.
    if constexpr (!Modern)
      if (r.hints_on && modern_tag(h.tag)) hint(r, HINT_MODERN);
    if (partial) {
      h.form = BodyLength::partial;
    } else if constexpr (Modern) {
      // RFC 4880 and RFC 9580 define four length octets as an unsigned
      // length, 0xFFFFFFFF as any other; only the old format's indeterminate
      // length runs to the end.
      h.form = indeterminate ? BodyLength::to_end : BodyLength::fixed;
    } else {
      h.form = indeterminate || h.len == -1 ? BodyLength::to_end : BodyLength::fixed;
    }
    if constexpr (Modern) {
      h.length = 0;
      if (h.form != BodyLength::to_end) {
        h.length = static_cast<uint32_t>(h.len);
        h.len = clamp_len(static_cast<long long>(h.length));
      }
      r.input.packet.current_body_octets = h.length;
      if (!Json && h.length > INT_MAX && h.form == BodyLength::fixed && h.tag != 8)
        packet_open_long(r, h);
      else
        packet_open<Json>(r, h);
    } else {
      packet_open<Json>(r, h);
    }

    r.input.packet.current_body = h.form;
    r.input.packet.current_body_taken = false;
    // The modern listing decodes each body within its length (a partial
    // body within its first chunk); compressed data reads its body itself,
    // once it has its algorithm octet: an empty body has none.
    if (Modern && h.form != BodyLength::to_end && h.tag != 8)
      bounded(r, tag_decoder(r, h.tag), h.len, static_cast<long long>(h.length), diagnostic::PACKET_TOO_SHORT);
    else if (Modern && h.form == BodyLength::fixed && h.len == 0)
      warning(r, diagnostic::PACKET_TOO_SHORT);
    else
      dispatch(r, tag_decoder(r, h.tag), h.len);
    if (r.input.packet.current_body_taken) partial = 0;

    // The decoder saw the first chunk only, unless it took the whole body;
    // the further chunks are listed and skipped here.
    if constexpr (Modern) {
      // A last chunk's five octets are an unsigned length too.
      long long len = h.len;
      while (partial) {
        packet_format<Json>(r, true);
        int o = Getc(r);
        int chunk = get_new_len(r, o);
        partial = is_partial(o);
        len = o == 255 ? static_cast<long long>(static_cast<uint32_t>(chunk)) : chunk;
        packet_chunk<Json>(r, len, partial);
        skip_octets(r, len);
      }
      packet_close<Json>(r);
      if (len == -1) return true;
    } else {
      int len = h.len;
      while (partial) {
        packet_format<Json>(r, true);
        int o = Getc(r);
        len = get_new_len(r, o);
        partial = is_partial(o);
        packet_chunk<Json>(r, len, partial);
        skip(r, len);
      }
      packet_close<Json>(r);
      if (len == -1) return true;
    }
    have_packet = true;
  }
}

}  // namespace

bool list_packets(Run& r) {
  LoopGuard loop(r);
  if (r.jsonflag) return list_stream<true, true>(r);
  if (r.modernflag) return list_stream<false, true>(r);
  return list_stream<false, false>(r);
}

namespace {

// Walks a subpacket area of `tlen` octets: the subpacket lines, each
// subpacket's decoder from `registry` (none, or a type beyond it: the body
// is skipped).
void walk_subpackets(Run& r, std::string_view prefix, string area, int tlen, const SubpacketRegistry& registry,
                     int type_mask) {
  subpackets_open(r, area ? (area[0] == 'h' ? "hashed_subpackets" : "unhashed_subpackets") : "subpackets");
  // The modern listing fences the area, and each subpacket in it.
  if (r.modernflag) fence_push(r, tlen);
  size_t area_mark = field_mark(r);
  uint32_t left = static_cast<uint32_t>(tlen);
  try {
    while (area_left(left)) {
      unsigned long long offset = stream_offset(r);
      Subpacket sp = read_subpacket_header(r, left);
      int type = sp.type & type_mask;
      SubpacketHeader h{area, prefix, offset, sp.body, type, type != sp.type};
      subpacket_open(r, h, registry.names);
      funcptr f = subpacket_decoder(r, registry, type);
      if (!r.modernflag) {
        dispatch(r, f, sp.body);
        subpacket_close(r);
        continue;
      }
      // A length that runs past the area (2^31 and up included, which the
      // classic count wraps around): the decoder stops at the area's end,
      // which is the subpacket's fence too, and one warning says why. The
      // area left before the subpacket is below 2^31, so the count left
      // after it is negative exactly when a length below 2^31 ran past; a
      // body below -1 is a length of 2^31 and up.
      bool past = sp.body < -1 || static_cast<int32_t>(left) < 0;
      if (past)
        bounded(r, f, sp.body, LLONG_MAX, nullptr);  // fenced by the area alone
      else
        bounded(r, f, sp.body, sp.body, diagnostic::SUBPACKET_TOO_SHORT);
      subpacket_close(r);
      if (past) {
        warning(r, diagnostic::SUBPACKET_PAST_AREA);
        break;
      }
    }
  } catch (const FenceReached&) {
    // A subpacket header cut by the end of the area.
    field_recover(r, area_mark);
    warning(r, diagnostic::SUBPACKET_PAST_AREA);
  }
  if (r.modernflag) fence_end(r);
  subpackets_close(r);
}

}  // namespace

void parse_signature_subpacket(Run& r, std::string_view prefix, int tlen) {
  walk_subpackets(r, prefix, prefix[0] == 'H' ? "hashed" : "unhashed", tlen, SIGNATURE_SUBPACKETS, 0x7f);
}

void parse_userattr_subpacket(Run& r, std::string_view prefix, int tlen) {
  walk_subpackets(r, prefix, nullptr, tlen, USER_ATTRIBUTE_SUBPACKETS, 0xff);
}
