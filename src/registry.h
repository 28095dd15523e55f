// The registries: one table of rows per wire namespace, each row all that the
// program knows of one value: its name, the classic listing's text where it
// differs from the one made of the name and the number, the document that
// defined it, and what decoders need of it. The listings name values through
// views made from the rows when compiling: a NameTable of the classic
// listing (the rows of RFC 4880) and one of the modern listing (all rows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dispatch.h"
#include "run.h"

// ---- name tables: the views through which the listings name values ----

// A row of a name table: the wire value, the name alone (empty where the
// value has none) and the listing's text with its number.
struct NameRow {
  unsigned int value;
  std::string_view name;
  std::string_view text;
};

// A name table: rows indexed by wire value, and the text of a value beyond
// them, written as `unknown`, the value and ")" ("unknown(hash 99)"). The
// modern listing ("--modern", "--json") names from `modern` instead where a
// table has one: all the rows again, with the values that RFC 9580, LibrePGP
// and RFC 9980 name.
struct NameTable {
  std::span<const NameRow> rows;
  std::string_view unknown;
  std::span<const NameRow> modern = {};
};

// True when a name needs no escape in a JSON string: printable ASCII, no
// quote or backslash. The names of the tables go into JSON records as they
// are, unchecked, so each table asserts this of its rows.
constexpr bool json_plain(std::string_view s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}
template <class Rows>
constexpr bool names_plain(const Rows& rows) {
  for (const auto& row : rows)
    if (!json_plain(row.name)) return false;
  return true;
}

// True when row i holds the value i, so that a table is indexed by value.
template <size_t N>
constexpr bool rows_in_order(const std::array<NameRow, N>& rows) {
  for (size_t i = 0; i < N; ++i)
    if (rows[i].value != i) return false;
  return true;
}

// The row of `value` in `table` as the run's listing names it (run.h).
inline const NameRow* lookup(Run& r, const NameTable& table, unsigned int value);

// The text of `value` in `table`, as the listing writes it; put_name writes
// it in place (line_begin), and put_unknown the text of a value the table
// does not name.
void print_name(Run& r, const NameTable& table, unsigned int value);
char* put_name(Run& r, char* d, const NameTable& table, unsigned int value);
char* put_unknown(char* d, const NameTable& table, int value);

inline const NameRow* lookup(Run& r, const NameTable& table, unsigned int value) {
  if (r.hints_on) hint_name(r, table, value);
  std::span<const NameRow> rows = r.modernflag && !table.modern.empty() ? table.modern : table.rows;
  return value < rows.size() ? &rows[value] : nullptr;
}

// The decoder of `version` in the run's view of `table`. A classic listing
// that meets a version only the modern listing decodes hints at it.
inline VersionDecoder version_decoder(Run& r, const VersionTable& table, int version) {
  const VersionView& view = r.modernflag ? table.modern : table.classic;
  const VersionRow* row = version_row(view, version);
  if (!row && r.hints_on && version_row(table.modern, version)) hint(r, HINT_MODERN);
  return row ? row->decoder : view.other;
}

// `Since`, the document that defined a value (dispatch.h): the classic
// listing sees the rows of RFC 4880 (with the additions to it that its
// listing always named, such as RFC 5581's Camellia); the modern listing
// sees them all.

// True when the values of `rows` ascend strictly, so that a view is made
// by walking them once.
template <class Rows>
constexpr bool values_ascending(const Rows& rows) {
  for (size_t i = 1; i < rows.size(); ++i)
    if (!(rows[i - 1].value < rows[i].value)) return false;
  return true;
}

// A text made when compiling: the listing's name of a value with its number.
inline constexpr size_t REGISTRY_TEXT_ROOM = 72;
struct RegistryText {
  std::array<char, REGISTRY_TEXT_ROOM> chars{};
  size_t len = 0;
  constexpr void add(std::string_view s) {
    for (char c : s) chars[len++] = c;
  }
  constexpr void add_decimal(unsigned int v) {
    char digits[10] = {};
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) chars[len++] = digits[--n];
  }
  constexpr std::string_view view() const { return {chars.data(), len}; }
};

// What a view of a registry is: the classic listing's or the modern one's.
enum class View : uint8_t { classic, modern };

template <class Row>
constexpr bool seen_in(const Row& row, View view) {
  return view == View::modern || row.since == Since::rfc4880;
}

// The number of values a view names densely: one past its largest row.
template <class Rows>
constexpr size_t view_size(const Rows& rows, View view) {
  size_t n = 0;
  for (const auto& row : rows)
    if (seen_in(row, view)) n = static_cast<size_t>(row.value) + 1;
  return n;
}

// The name a classic text gives: the text before the "(" of its number,
// less a blank before it ("Reserved for Diffie-Hellman (pub 21)").
constexpr std::string_view classic_name(std::string_view text) {
  size_t at = text.rfind('(');
  if (at == std::string_view::npos) return text;
  while (at > 0 && text[at - 1] == ' ') --at;
  return text.substr(0, at);
}

// How a view writes the number of a value in its texts.
enum class Number : uint8_t { none, decimal, decimal2, hex2 };

// A text of a view: the name (when `named`), `before`, the value in the
// form `number`, `after`.
struct TextForm {
  bool named;
  std::string_view before;
  Number number;
  std::string_view after;
};

// The values 100 to 110, which RFC 9580 leaves to private or experimental
// use in most of its registries and names as one range. The modern listing
// names them so, each with its number in `form`; the classic listing has
// always called them unknown.
inline constexpr unsigned int PRIVATE_FIRST = 100;
inline constexpr unsigned int PRIVATE_LAST = 110;
inline constexpr std::string_view PRIVATE_ALGORITHM = "Private/Experimental algorithm";
inline constexpr std::string_view PRIVATE_SUBPACKET = "private or experimental use";
inline constexpr std::string_view PRIVATE_REASON = "Private Use";
struct PrivateRange {
  std::string_view name;
  TextForm form;
};

constexpr bool in_private_range(const PrivateRange* range, size_t v) {
  return range != nullptr && v >= PRIVATE_FIRST && v <= PRIVATE_LAST;
}

// The number of values a view names densely with its private range, where
// it has one: to the end of the range, or further.
template <class Rows>
constexpr size_t view_size(const Rows& rows, View view, const PrivateRange* range) {
  size_t n = view_size(rows, view);
  return range != nullptr && n <= PRIVATE_LAST ? PRIVATE_LAST + 1 : n;
}

constexpr RegistryText form_text(std::string_view name, const TextForm& form, unsigned int v) {
  RegistryText t;
  if (form.named) t.add(name);
  t.add(form.before);
  constexpr std::string_view HEX = "0123456789abcdef";
  switch (form.number) {
    case Number::none: break;
    case Number::decimal: t.add_decimal(v); break;
    case Number::decimal2:
      // printf's "%2d"
      if (v < 10) t.add(" ");
      t.add_decimal(v);
      break;
    case Number::hex2:
      // printf's "%02x"
      if (v > 0xff) t.add(std::string_view(HEX.data() + (v >> 8 & 15), 1));
      t.add(std::string_view(HEX.data() + (v >> 4 & 15), 1));
      t.add(std::string_view(HEX.data() + (v & 15), 1));
      break;
  }
  t.add(form.after);
  return t;
}

// The texts of N values: a row's as `known` makes it from its name (or its
// `classic` text in the classic view, or its own `text`), a value of the
// private `range` (where given) as the range's form makes it, any other
// value's as `unknown` makes it from `unknown_name`.
template <size_t N, class Rows>
constexpr std::array<RegistryText, N> form_texts(const Rows& rows, const TextForm& known, const TextForm& unknown,
                                                 std::string_view unknown_name, View view,
                                                 const PrivateRange* range = nullptr) {
  std::array<RegistryText, N> texts{};
  for (size_t v = 0; v < N; ++v)
    texts[v] = in_private_range(range, v) ? form_text(range->name, range->form, static_cast<unsigned int>(v))
                                          : form_text(unknown_name, unknown, static_cast<unsigned int>(v));
  for (const auto& row : rows) {
    if (!seen_in(row, view) || row.value >= N) continue;
    RegistryText& t = texts[row.value];
    t = RegistryText{};
    if (view == View::classic && !row.classic.empty()) {
      t.add(row.classic);
      continue;
    }
    if constexpr (requires { row.text; }) {
      if (!row.text.empty()) {
        t.add(row.text);
        continue;
      }
    }
    t = form_text(row.name, known, row.value);
  }
  return texts;
}

// The rows of a view of N values indexed by value, their texts in `texts`
// (a constant of static storage made by form_texts), values without a row
// named by the private `range` where they are in it, else `unknown_name`.
template <size_t N, class Rows>
constexpr std::array<NameRow, N> form_rows(const Rows& rows, const std::array<RegistryText, N>& texts,
                                           std::string_view unknown_name, View view,
                                           const PrivateRange* range = nullptr) {
  std::array<NameRow, N> out{};
  for (size_t v = 0; v < N; ++v)
    out[v] =
        NameRow{static_cast<unsigned int>(v), in_private_range(range, v) ? range->name : unknown_name, texts[v].view()};
  for (const auto& row : rows) {
    if (!seen_in(row, view) || row.value >= N) continue;
    std::string_view name = row.name;
    if (view == View::classic && !row.classic.empty()) name = classic_name(row.classic);
    out[row.value].name = name;
  }
  return out;
}

// A view of a registry: its texts and its rows indexed by value, for N
// values (by default up to its last row, or to the end of its private
// `RANGE` where one is given).
template <auto& ROWS, const TextForm& KNOWN, const TextForm& UNKNOWN, View VIEW, const PrivateRange* RANGE = nullptr,
          size_t N = view_size(ROWS, VIEW, RANGE)>
struct RegistryView {
  static constexpr auto texts = form_texts<N>(ROWS, KNOWN, UNKNOWN, {}, VIEW, RANGE);
  static constexpr auto rows = form_rows(ROWS, texts, {}, VIEW, RANGE);
};

// A registry row of a value named in words: the row for the namespaces
// whose rows need nothing more (reasons, formats, usages, flags).
struct NamedValue {
  unsigned int value;
  std::string_view name;
  std::string_view classic;
  Since since;
  std::string_view text;  // the text in every listing, where not made from the name
};

// The row of `value` in `rows`, or null: a registry is short, and most are
// looked up once a packet.
template <class Rows>
constexpr const typename Rows::value_type* registry_row(const Rows& rows, unsigned int value) {
  for (const auto& row : rows)
    if (row.value == value) return &row;
  return nullptr;
}

// ---- the algorithms (RFC 4880, section 9; RFC 9580, section 9) ----

// What a public key's material is, and so its secret part and signature
// values: the integers of RFC 4880's families, or the layouts that the
// modern listing decodes (a curve and a point, fixed octets).
enum class KeyFamily : uint8_t {
  none,
  rsa,
  elgamal,
  dsa,
  ecdh,            // a curve, a point and KDF parameters (RFC 9580, section 5.5.5.6)
  ecdsa,           // a curve and a point
  eddsa_legacy,    // a curve and a point
  kyber_librepgp,  // a curve, an ECC point and a counted ML-KEM key
  native,          // fixed octets (RFC 9580 sections 5.5.5.7 to 5.5.5.10, RFC 9980)
};

// Whether the classic listing decodes keys and signatures of a family: only
// RFC 4880's integers.
constexpr bool classic_family(KeyFamily f) {
  return f == KeyFamily::rsa || f == KeyFamily::elgamal || f == KeyFamily::dsa;
}

struct PubAlg {
  unsigned int value;
  std::string_view name;
  std::string_view classic;  // the classic listing's text, where not made from the name
  Since since;
  KeyFamily family;
};

struct SymAlg {
  unsigned int value;
  std::string_view name;
  std::string_view classic;
  Since since;
  int iv_len;  // the block size, which is the IV's length
};

struct HashAlg {
  unsigned int value;
  std::string_view name;
  std::string_view classic;
  Since since;
  int digest_len;  // 0 where none is known
};

struct AeadAlg {
  unsigned int value;
  std::string_view name;
  std::string_view classic;
  Since since;
  int nonce_len;
};

struct CompAlg {
  unsigned int value;
  std::string_view name;
  std::string_view classic;
  Since since;
};

// The rows (algorithms.cpp), for what reads them whole: tests, the hints.
std::span<const PubAlg> pub_alg_rows();
std::span<const SymAlg> sym_alg_rows();
std::span<const HashAlg> hash_alg_rows();
std::span<const AeadAlg> aead_alg_rows();
std::span<const CompAlg> comp_alg_rows();

// The family of a public-key algorithm as the run's listing decodes it:
// none for one its listing does not decode.
KeyFamily key_family(Run& r, int alg);
// The digest length of a hash algorithm, 0 where none is known.
int digest_len(int hash);

// The algorithms' views, as field_enum and put_name take them.
extern const NameTable PUB_NAMES;
extern const NameTable SYM_NAMES;
extern const NameTable HASH_NAMES;
extern const NameTable AEAD_NAMES;
extern const NameTable COMP_NAMES;

// ---- the subpackets (RFC 4880, sections 5.2.3.1 and 5.12; RFC 9580,
// section 5.2.3.7; LibrePGP, section 5.2.3.1) ----

struct SubpacketType {
  unsigned int value;
  std::string_view name;
  std::string_view classic;
  Since since;
  funcptr decoder;        // null: the body is skipped
  std::string_view text;  // the text in every listing, where not made from the name and number
  // The modern listing's decoder, where it decodes the type otherwise (a
  // flag, since a sanitizer build cannot compare a function's address with
  // null when compiling).
  bool modern_differs = false;
  funcptr modern_decoder = nullptr;
};

// A subpacket registry as the walker takes it: the names, and each view's
// decoders indexed by type.
struct SubpacketRegistry {
  NameTable names;
  std::span<const funcptr> classic_decoders;
  std::span<const funcptr> modern_decoders;
};

extern const SubpacketRegistry SIGNATURE_SUBPACKETS;
extern const SubpacketRegistry USER_ATTRIBUTE_SUBPACKETS;
std::span<const SubpacketType> signature_subpacket_rows();
std::span<const SubpacketType> user_attribute_subpacket_rows();

// ---- the fields named in words (enumerations.cpp) ----

// What follows a string-to-key type octet (RFC 4880, section 3.7.1; RFC
// 9580, section 3.7.1.4): its line alone, or its parameters.
enum class S2kLayout : uint8_t { line_only, simple, salted, iterated, argon2, gnupg };

struct S2kType {
  unsigned int value;
  std::string_view name;
  std::string_view classic;
  Since since;
  S2kLayout layout;
  std::string_view text;
};

// What follows a string-to-key type in the run's listing: line_only for a
// type it does not know.
S2kLayout s2k_layout(const Run& r, int type);

// The views, indexed by the field's octet.
extern const NameTable SIG_TYPE_NAMES;
extern const NameTable REVOCATION_REASON_NAMES;
extern const NameTable KEY_SERVER_PREFERENCE_NAMES;
extern const std::array<NameTable, 4> NOTATION_FLAG_NAMES;  // a notation's four flag octets
extern const NameTable ADDITIONAL_DECRYPTION_KEY_CLASS_NAMES;
extern const NameTable REVOCATION_KEY_CLASS_NAMES;
extern const NameTable S2K_USAGE_NAMES;
extern const NameTable S2K_TYPE_NAMES;
extern const NameTable LITERAL_FORMAT_NAMES;
extern const NameTable IMAGE_ENCODING_NAMES;

std::span<const NamedValue> signature_type_rows();
std::span<const NamedValue> revocation_reason_rows();
std::span<const NamedValue> key_server_preference_rows();
std::span<const NamedValue> literal_format_rows();
std::span<const S2kType> s2k_type_rows();
// The flags, each row's value its bit shifted by 8 for each octet before
// its own.
std::span<const NamedValue> key_flag_rows();
std::span<const NamedValue> feature_rows();

// The view of the registries that the run's listing names from.
inline View listing_view(const Run& r) { return r.modernflag ? View::modern : View::classic; }
