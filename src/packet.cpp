// Packet framing (RFC 4880, section 4.2) and the subpacket walkers of
// signatures and user attributes (sections 5.2.3.1 and 5.12).
#include <array>
#include <cassert>
#include <cstdint>

#include "decoders.h"
#include "output.h"
#include "registry.h"
#include "run.h"
#include "source.h"

using namespace packet_state;

namespace {

const packet_state::Framing& framing_of(bool json, bool modern, bool hex);

// clang-format off
// The packet tags (RFC 4880, section 4.3; RFC 9580, section 5): the name of
// each as the modern listing gives it and as the classic listing does (none
// for a tag that RFC 4880 does not define: the classic listing sees it as
// "unknown"), and the decoder of its body in each listing (none: the body is
// skipped). Tag 18 has RFC 9580's name (Table 3) in the modern listing,
// which covers its versions 1 and 2; the header line comes before the
// version octet. Tag 20 is LibrePGP's and reserved in RFC 9580; tag 21 is
// RFC 9580's and reserved in LibrePGP.
struct TagRow {
  int tag;
  string name;
  string classic_name;
  Since since;
  funcptr classic;
  funcptr modern;
};

constexpr std::array<TagRow, 64> TAGS = {{
    { 0, "Reserved", "Reserved", Since::rfc4880, Reserved, Reserved},
    { 1, "Public-Key Encrypted Session Key Packet", "Public-Key Encrypted Session Key Packet", Since::rfc4880, Public_Key_Encrypted_Session_Key_Packet, Public_Key_Encrypted_Session_Key_Packet},
    { 2, "Signature Packet", "Signature Packet", Since::rfc4880, Signature_Packet, Signature_Packet},
    { 3, "Symmetric-Key Encrypted Session Key Packet", "Symmetric-Key Encrypted Session Key Packet", Since::rfc4880, Symmetric_Key_Encrypted_Session_Key_Packet, Symmetric_Key_Encrypted_Session_Key_Packet},
    { 4, "One-Pass Signature Packet", "One-Pass Signature Packet", Since::rfc4880, One_Pass_Signature_Packet, One_Pass_Signature_Packet},
    { 5, "Secret Key Packet", "Secret Key Packet", Since::rfc4880, Secret_Key_Packet, modern_Secret_Key_Packet},
    { 6, "Public Key Packet", "Public Key Packet", Since::rfc4880, Public_Key_Packet, modern_Public_Key_Packet},
    { 7, "Secret Subkey Packet", "Secret Subkey Packet", Since::rfc4880, Secret_Subkey_Packet, modern_Secret_Key_Packet},
    { 8, "Compressed Data Packet", "Compressed Data Packet", Since::rfc4880, Compressed_Data_Packet, Compressed_Data_Packet},
    { 9, "Symmetrically Encrypted Data Packet", "Symmetrically Encrypted Data Packet", Since::rfc4880, Symmetrically_Encrypted_Data_Packet, Symmetrically_Encrypted_Data_Packet},
    {10, "Marker Packet", "Marker Packet", Since::rfc4880, Marker_Packet, Marker_Packet},
    {11, "Literal Data Packet", "Literal Data Packet", Since::rfc4880, Literal_Data_Packet, Literal_Data_Packet},
    {12, "Trust Packet", "Trust Packet", Since::rfc4880, Trust_Packet, Trust_Packet},
    {13, "User ID Packet", "User ID Packet", Since::rfc4880, User_ID_Packet, User_ID_Packet},
    {14, "Public Subkey Packet", "Public Subkey Packet", Since::rfc4880, Public_Subkey_Packet, modern_Public_Key_Packet},
    {15, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {16, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {17, "User Attribute Packet", "User Attribute Packet", Since::rfc4880, User_Attribute_Packet, User_Attribute_Packet},
    {18, "Symmetrically Encrypted and Integrity Protected Data Packet", "Symmetrically Encrypted and MDC Packet", Since::rfc4880, Symmetrically_Encrypted_and_MDC_Packet, Symmetrically_Encrypted_and_MDC_Packet},
    {19, "Modification Detection Code Packet", "Modification Detection Code Packet", Since::rfc4880, Modification_Detection_Code_Packet, Modification_Detection_Code_Packet},
    {20, "OCB Encrypted Data Packet (LibrePGP)", nullptr, Since::librepgp, nullptr, OCB_Encrypted_Data_Packet},
    {21, "Padding Packet (RFC 9580)", nullptr, Since::rfc9580, nullptr, Padding_Packet},
    {22, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {23, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {24, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {25, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {26, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {27, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {28, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {29, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {30, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {31, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {32, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {33, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {34, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {35, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {36, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {37, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {38, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {39, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {40, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {41, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {42, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {43, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {44, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {45, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {46, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {47, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {48, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {49, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {50, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {51, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {52, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {53, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {54, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {55, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {56, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {57, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {58, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {59, "unknown", "unknown", Since::rfc4880, nullptr, nullptr},
    {60, "Private", "Private", Since::rfc4880, Private_Packet, Private_Packet},
    {61, "Private", "Private", Since::rfc4880, Private_Packet, Private_Packet},
    {62, "Private", "Private", Since::rfc4880, Private_Packet, Private_Packet},
    {63, "Private", "Private", Since::rfc4880, Private_Packet, Private_Packet},
}};
// clang-format on

constexpr bool tags_in_order() {
  for (size_t i = 0; i < TAGS.size(); ++i)
    if (TAGS[i].tag != static_cast<int>(i)) return false;
  return true;
}
static_assert(tags_in_order());

// The name of a tag in one view: a tag that the classic listing does not
// know is "unknown" there.
constexpr string view_name(const TagRow& row, bool modern) {
  return modern ? row.name : row.classic_name ? row.classic_name : "unknown";
}

// The header texts, "%s(tag %d)", of one view.
constexpr std::array<TagText, 64> make_tag_texts(bool modern) {
  std::array<TagText, 64> texts{};
  for (size_t tag = 0; tag < TAGS.size(); ++tag) {
    TagText& t = texts[tag];
    for (string s = view_name(TAGS[tag], modern); *s != '\0'; ++s) t.text[t.len++] = *s;
    for (string s = "(tag "; *s != '\0'; ++s) t.text[t.len++] = *s;
    if (tag >= 10) t.text[t.len++] = static_cast<char>('0' + tag / 10);
    t.text[t.len++] = static_cast<char>('0' + tag % 10);
    t.text[t.len++] = ')';
  }
  return texts;
}
constexpr auto CLASSIC_TAG_TEXT = make_tag_texts(false);
constexpr auto MODERN_TAG_TEXT = make_tag_texts(true);

// The view of the tags that the run lists with: each packet takes its
// header text and decoder with one look-up. A classic listing hints at a tag
// that the modern listing names otherwise.
void choose_tags(Run& r) {
  bool modern = r.modernflag;
  r.input.packet.framing = &framing_of(r.jsonflag != 0, modern, r.hexflag != 0);
  for (size_t tag = 0; tag < TAGS.size(); ++tag) {
    const TagRow& row = TAGS[tag];
    r.input.packet.run_tags[tag] = {modern ? &MODERN_TAG_TEXT[tag] : &CLASSIC_TAG_TEXT[tag], view_name(row, modern),
                                    modern ? row.modern : row.classic,
                                    !modern && std::string_view(row.name) != view_name(row, false)};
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
  size_t mark = printer(r).mark();
  try {
    dispatch(r, f, len);
  } catch (const FenceReached&) {
    printer(r).recover(mark);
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

namespace {

// The decimal digits of `v`, for the lengths beyond an int.
char* put_wide(char* d, unsigned long long v) {
  std::array<char, 20> digits;
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *d++ = digits[--n];
  return d;
}

}  // namespace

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
    line_end(r, put_view(put_decimal(put_view(line_begin(r), "("), h.len), " bytes) partial start\n"), true);
  else if (h.tag == 8)
    print_char(r, '\n');
  else
    put(r, "(until eof)");
}

template <>
inline void packet_chunk<false>(Run& r, unsigned long long, long long len, bool more) {
  char* d = put_view(line_begin(r), "\t(");
  if (len <= INT_MAX)
    d = put_decimal(d, static_cast<int>(len));
  else  // the modern listing's last chunk of 2^31 octets or more
    d = put_wide(d, static_cast<unsigned long long>(len));
  line_end(r, put_view(d, more ? " bytes) partial continue\n" : " bytes) partial end\n"), true);
}

// The modern text listing's header line of a body of more than INT_MAX
// octets, which the classic listing shows as negative or "(until eof)".
[[gnu::always_inline]] inline void packet_open_long(Run& r, const PacketHeader& h) {
  print_tag(r, h.tag);
  line_end(r, put_view(put_wide(put_view(line_begin(r), "("), h.length), " bytes)\n"), true);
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
    r.input.packet.framing->set_armor(r);
  } else {
    if (r.aflag) warn_exit(r, diagnostic::BINARY_NOT_ALLOWED);
    set_binary(r);
  }
  if (r.hexflag) hex_input_start(r);
  if (!list_packets(r)) warn_exit(r, diagnostic::UNEXPECTED_EOF);
  if (input_kind(r) == InputKind::armored) armor_block_close(r);
  while (r.input.packet.framing->next_block(r)) {
    if (r.hexflag) hex_block_start(r);
    if (!list_packets(r)) warn_exit(r, diagnostic::UNEXPECTED_EOF);
    armor_block_close(r);
  }
}

BodyLength body_length(Run& r) { return r.input.packet.current_body; }

long long whole_length(Run& r, int len) { return r.input.packet.framing->whole_length(r, len); }

void pass_octets(Run& r, long long len) {
  do {
    int n = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    Getc_skip(r, n);
    len -= n;
  } while (len > 0);
}

unsigned long long body_octets(Run& r) { return r.input.packet.current_body_octets; }

void body_taken(Run& r) { r.input.packet.current_body_taken = true; }

long long read_chunk_len(Run& r, bool* more) { return r.input.packet.framing->chunk_len(r, more); }

namespace {

// One stream's packets, for the sink and listing the run chose (`Json`
// implies `Modern`, and so does `Hex`, the text listing with the octets of
// each field under its line): a stream of tiny packets spends much of its
// time in this loop, so nothing here tests a flag per packet.
template <bool Json, bool Modern, bool Hex = false>
bool list_stream(Run& r) {
  bool have_packet = false;
  for (;;) {
    PacketHeader h;  // each member is set below (the offset and octets for JSON only)
    int c = Getc1(r);
    if (c == -1) return have_packet;
    PacketHeader* octets = nullptr;
    if constexpr (Hex) h.offset = stream_offset(r) - 1;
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
      if (r.hints_on && r.input.packet.run_tags[static_cast<size_t>(h.tag)].modern_name) hint(r, HINT_MODERN);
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
      if constexpr (Hex) hex_packet_open(r, h);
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
    if constexpr (Hex) hex_body_done(r);

    // The decoder saw the first chunk only, unless it took the whole body;
    // the further chunks are listed and skipped here.
    if constexpr (Modern) {
      // A last chunk's five octets are an unsigned length too.
      long long len = h.len;
      while (partial) {
        packet_format<Json>(r, true);
        unsigned long long at = stream_offset(r);
        int o = Getc(r);
        int chunk = get_new_len(r, o);
        partial = is_partial(o);
        len = o == 255 ? static_cast<long long>(static_cast<uint32_t>(chunk)) : chunk;
        packet_chunk<Json>(r, at, len, partial);
        pass_octets(r, len);
        if constexpr (Hex) hex_chunk_done(r);
      }
      packet_close<Json>(r);
      if (len == -1) {
        // A body that runs to the end of the stream, which no decoder reads
        // to its end: read here (not passed over with a seek), for its rows.
        if constexpr (Hex) {
          const byte* p;
          while (Getc1_run(r, &p, UINT_MAX) > 0) {
          }
          hex_body_done(r);
        }
        return true;
      }
    } else {
      int len = h.len;
      while (partial) {
        packet_format<Json>(r, true);
        int o = Getc(r);
        len = get_new_len(r, o);
        partial = is_partial(o);
        packet_chunk<Json>(r, 0, len, partial);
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
  return r.input.packet.framing->list(r);
}

namespace {

// The hex listing's walk calls the fences out of line, so that the other
// listings' walk keeps them inline.
[[gnu::noinline]] void hex_fence_push(Run& r, long long len) { fence_push(r, len); }
[[gnu::noinline]] void hex_fence_end(Run& r) { fence_end(r); }

// Walks a subpacket area of `tlen` octets: the subpacket lines, each
// subpacket's decoder from `registry` (none, or a type beyond it: the body
// is skipped).
template <bool Modern, bool Hex = false>
void walk_subpackets(Run& r, std::string_view prefix, string area, int tlen, const SubpacketRegistry& registry,
                     int type_mask) {
  subpackets_open(r, area ? (area[0] == 'h' ? "hashed_subpackets" : "unhashed_subpackets") : "subpackets");
  // The modern listing fences the area, and each subpacket in it.
  if constexpr (Hex)
    hex_fence_push(r, tlen);
  else if constexpr (Modern)
    fence_push(r, tlen);
  size_t area_mark = printer(r).mark();
  uint32_t left = static_cast<uint32_t>(tlen);
  try {
    while (area_left(left)) {
      unsigned long long offset = stream_offset(r);
      Subpacket sp = read_subpacket_header(r, left);
      int type = sp.type & type_mask;
      SubpacketHeader h{area, prefix, offset, sp.body, type, type != sp.type};
      subpacket_open(r, h, registry.names);
      std::span<const funcptr> decoders = Modern ? registry.modern_decoders : registry.classic_decoders;
      funcptr f = static_cast<size_t>(type) < decoders.size() ? decoders[static_cast<size_t>(type)] : nullptr;
      if constexpr (!Modern) {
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
      if constexpr (Hex) hex_left(r);  // what the decoder skipped or left
      subpacket_close(r);
      if (past) {
        warning(r, diagnostic::SUBPACKET_PAST_AREA);
        break;
      }
    }
  } catch (const FenceReached&) {
    // A subpacket header cut by the end of the area.
    printer(r).recover(area_mark);
    warning(r, diagnostic::SUBPACKET_PAST_AREA);
  }
  if constexpr (Hex)
    hex_fence_end(r);
  else if constexpr (Modern)
    fence_end(r);
  subpackets_close(r);
}

// The classic listing decodes the subpacket types of RFC 4880 and skips
// the others; the modern listing fences the area, and each subpacket in it.
template <bool Modern>
void signature_area(Run& r, std::string_view prefix, int tlen) {
  walk_subpackets<Modern>(r, prefix, prefix[0] == 'H' ? "hashed" : "unhashed", tlen, SIGNATURE_SUBPACKETS, 0x7f);
}

template <bool Modern>
void userattr_area(Run& r, std::string_view prefix, int tlen) {
  walk_subpackets<Modern>(r, prefix, nullptr, tlen, USER_ATTRIBUTE_SUBPACKETS, 0xff);
}

// Whether a listing reads the armor blocks after the first.
bool no_next_block(Run&) { return false; }

// The whole length of a body of INT_MAX octets or more: the modern listing
// reads four length octets as unsigned.
template <bool Modern>
long long whole_length_of(Run& r, int len) {
  if constexpr (Modern)
    return len == INT_MAX && r.input.packet.current_body == BodyLength::fixed
               ? static_cast<long long>(r.input.packet.current_body_octets)
               : len;
  return len;
}

template <bool Modern>
long long chunk_len_of(Run& r, bool* more) {
  int o = Getc(r);
  *more = is_partial(o);
  int len = get_new_len(r, o);
  return Modern && o == 255 ? static_cast<long long>(static_cast<uint32_t>(len)) : len;
}

// The framing of each listing, chosen once per input.
constexpr packet_state::Framing CLASSIC_FRAMING = {
    list_stream<false, false>, set_armor<false>,      no_next_block,       whole_length_of<false>,
    chunk_len_of<false>,       signature_area<false>, userattr_area<false>};
constexpr packet_state::Framing MODERN_FRAMING = {list_stream<false, true>, set_armor<true>,    armor_next_block,
                                                  whole_length_of<true>,    chunk_len_of<true>, signature_area<true>,
                                                  userattr_area<true>};
constexpr packet_state::Framing JSON_FRAMING = {list_stream<true, true>, set_armor<true>,    armor_next_block,
                                                whole_length_of<true>,   chunk_len_of<true>, signature_area<true>,
                                                userattr_area<true>};

// The hex listing's areas: their length octets, which no line shows, first.
void hex_signature_area(Run& r, std::string_view prefix, int tlen) {
  hex_area_length(r, prefix[0] == 'H' ? "hashed_subpackets" : "unhashed_subpackets");
  walk_subpackets<true, true>(r, prefix, prefix[0] == 'H' ? "hashed" : "unhashed", tlen, SIGNATURE_SUBPACKETS, 0x7f);
}

void hex_userattr_area(Run& r, std::string_view prefix, int tlen) {
  hex_area_length(r, "subpackets");
  walk_subpackets<true, true>(r, prefix, nullptr, tlen, USER_ATTRIBUTE_SUBPACKETS, 0xff);
}

constexpr packet_state::Framing HEX_FRAMING = {list_stream<false, true, true>,
                                               set_armor<true>,
                                               armor_next_block,
                                               whole_length_of<true>,
                                               chunk_len_of<true>,
                                               hex_signature_area,
                                               hex_userattr_area};

const packet_state::Framing& framing_of(bool json, bool modern, bool hex) {
  if (hex && !json) return HEX_FRAMING;
  return json ? JSON_FRAMING : modern ? MODERN_FRAMING : CLASSIC_FRAMING;
}

}  // namespace

void parse_signature_subpacket(Run& r, std::string_view prefix, int tlen) {
  r.input.packet.framing->signature_area(r, prefix, tlen);
}

void parse_userattr_subpacket(Run& r, std::string_view prefix, int tlen) {
  r.input.packet.framing->userattr_area(r, prefix, tlen);
}
