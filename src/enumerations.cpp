// The registries of fields named in words: signature types (RFC 4880,
// section 5.2.1), revocation reasons (5.2.3.23), key server preferences
// (5.2.3.17), notation flags (5.2.3.16), the classes of revocation and
// additional decryption keys (5.2.3.15), string-to-key types (3.7) and
// usages (RFC 9580, section 3.7.2.1), literal data formats (5.9) and image
// encodings (5.12.1), and the views the listings name them from.
#include <array>

#include "registry.h"

namespace {

// One entry for each value an octet can hold, 0 to 255, so that a lookup by octet finds an entry
// even for a value that has no row in the registry; rows[0xff] is the last.
constexpr size_t OCTET_VALUES = 256;

// clang-format off
// The listing's texts end with a full stop, and that of 0x11 before its number.
constexpr std::array SIG_TYPES = {
    NamedValue{0x00, "Signature of a binary document", {}, Since::rfc4880, {}},
    NamedValue{0x01, "Signature of a canonical text document", {}, Since::rfc4880, {}},
    NamedValue{0x02, "Standalone signature", {}, Since::rfc4880, {}},
    NamedValue{0x10, "Generic certification of a User ID and Public Key packet", {}, Since::rfc4880, {}},
    NamedValue{0x11, "Persona certification of a User ID and Public Key packet", {}, Since::rfc4880,
               "Persona certification of a User ID and Public Key packet.(0x11)"},
    NamedValue{0x12, "Casual certification of a User ID and Public Key packet", {}, Since::rfc4880, {}},
    NamedValue{0x13, "Positive certification of a User ID and Public Key packet", {}, Since::rfc4880, {}},
    NamedValue{0x16, "Attested key signature (LibrePGP)", {}, Since::librepgp, {}},
    NamedValue{0x18, "Subkey Binding Signature", {}, Since::rfc4880, {}},
    NamedValue{0x19, "Primary Key Binding Signature", {}, Since::rfc4880, {}},
    NamedValue{0x1f, "Signature directly on a key", {}, Since::rfc4880, {}},
    NamedValue{0x20, "Key revocation signature", {}, Since::rfc4880, {}},
    NamedValue{0x28, "Subkey revocation signature", {}, Since::rfc4880, {}},
    NamedValue{0x30, "Certification revocation signature", {}, Since::rfc4880, {}},
    NamedValue{0x40, "Timestamp signature", {}, Since::rfc4880, {}},
    NamedValue{0x50, "Third-Party Confirmation signature", {}, Since::rfc4880, {}},
};

// The gaps are part of the table: 4 to 31 have no row and are listed as unknown, 5 as "Unknown
// reason( 5)". These names are the listing's whole text, since NAME_ONLY adds nothing to them, so
// an edit to one changes the output.
constexpr std::array REVOCATION_REASONS = {
    NamedValue{ 0, "No reason specified", {}, Since::rfc4880, {}},
    NamedValue{ 1, "Key is superceded", {}, Since::rfc4880, {}},
    NamedValue{ 2, "Key material has been compromised", {}, Since::rfc4880, {}},
    NamedValue{ 3, "Key is retired and no longer used", {}, Since::rfc4880, {}},
    NamedValue{32, "User ID information is no longer valid", {}, Since::rfc4880, {}},
};

// The first octet of the key server preferences, as a whole.
constexpr std::array KEY_SERVER_PREFERENCES = {
    NamedValue{0x00, "Normal", {}, Since::rfc4880, {}},
    NamedValue{0x80, "No-modify", {}, Since::rfc4880, {}},
};

// The first octet of a notation's flags, as a whole; the other three are
// listed only where set, as unknown.
constexpr std::array NOTATION_FLAGS = {
    NamedValue{0x00, "Normal", {}, Since::rfc4880, {}},
    NamedValue{0x80, "Human-readable", {}, Since::rfc4880, {}},
};
// Stands in for a registry without rows, so that each value of notation flag octets 2 to 4 takes
// the unknown form. The element type and size are spelled out because there is no element to
// deduce them from.
constexpr std::array<NamedValue, 0> NO_VALUES{};

// The octet is matched whole, not bit by bit: 0x80 is "Strong request", but 0x81 has no row and is
// listed as "Unknown class(81)".
constexpr std::array ADDITIONAL_DECRYPTION_KEY_CLASSES = {
    NamedValue{0x00, "Normal", {}, Since::rfc4880, {}},
    NamedValue{0x80, "Strong request", {}, Since::rfc4880, {}},
};
// Kept apart from the classes above because the same octet reads differently: 0x80 is "Normal"
// here and "Strong request" there, and 0x00, which has a row there, is "Unknown class(00)" here.
constexpr std::array REVOCATION_KEY_CLASSES = {
    NamedValue{0x80, "Normal", {}, Since::rfc4880, {}},
    NamedValue{0xc0, "Sensitive", {}, Since::rfc4880, {}},
};

// Any other usage octet names the cipher of a legacy CFB protection.
constexpr std::array S2K_USAGES = {
    NamedValue{  0, "Unprotected", {}, Since::rfc4880, {}},
    NamedValue{253, "AEAD", {}, Since::rfc9580, {}},
    NamedValue{254, "CFB", {}, Since::rfc4880, {}},
    NamedValue{255, "MalleableCFB", {}, Since::rfc4880, {}},
};

// The last row's value sets the length of the tables built from these rows: 101 gives 102 entries,
// and 5 to 100 are gaps within them. The layout column feeds s2k_layouts. Argon2 carries a text of
// its own because its name with the usual ending would give "Argon2(s2k 4)"; the name stays
// "Argon2" for JSON.
constexpr std::array S2K_TYPES = {
    S2kType{  0, "Simple string-to-key", {}, Since::rfc4880, S2kLayout::simple, {}},
    S2kType{  1, "Salted string-to-key", {}, Since::rfc4880, S2kLayout::salted, {}},
    S2kType{  2, "Reserved string-to-key", {}, Since::rfc4880, S2kLayout::line_only, {}},
    S2kType{  3, "Iterated and salted string-to-key", {}, Since::rfc4880, S2kLayout::iterated, {}},
    S2kType{  4, "Argon2", {}, Since::rfc9580, S2kLayout::argon2, "Argon2 string-to-key(s2k 4)"},
    // GnuPG's private extension, in the range RFC 4880 leaves to private use.
    S2kType{101, "GnuPG string-to-key", {}, Since::rfc4880, S2kLayout::gnupg, {}},
};

// 'l' is RFC 1991's local format, which RFC 4880 mentions; 'm' is LibrePGP's
// MIME body part, which RFC 9580 reserves.
constexpr std::array LITERAL_FORMATS = {
    NamedValue{'b', "binary", {}, Since::rfc4880, {}},
    NamedValue{'l', "local", {}, Since::rfc4880, {}},
    NamedValue{'m', "MIME", {}, Since::librepgp, {}},
    NamedValue{'t', "text", {}, Since::rfc4880, {}},
    NamedValue{'u', "UTF-8 text", {}, Since::rfc4880, {}},
};

// Flags: a row's value is its bit shifted by 8 for each octet before its
// own, its text the whole line. Key flags: section 5.2.3.21; the second
// octet's are RFC 9580's (section 5.2.3.29) and LibrePGP's (section
// 5.2.3.22), which give 0x04 different meanings; both name 0x08
// timestamping, which RFC 9580 reserves.
constexpr std::array KEY_FLAGS = {
    NamedValue{0x01, "certify", {}, Since::rfc4880, "\t\tFlag - This key may be used to certify other keys"},
    NamedValue{0x02, "sign", {}, Since::rfc4880, "\t\tFlag - This key may be used to sign data"},
    NamedValue{0x04, "encrypt communications", {}, Since::rfc4880,
               "\t\tFlag - This key may be used to encrypt communications"},
    NamedValue{0x08, "encrypt storage", {}, Since::rfc4880, "\t\tFlag - This key may be used to encrypt storage"},
    NamedValue{0x10, "split", {}, Since::rfc4880,
               "\t\tFlag - The private component of this key may have been split by a secret-sharing mechanism"},
    NamedValue{0x20, "authentication", {}, Since::rfc4880, "\t\tFlag - This key may be used for authentication"},
    NamedValue{0x80, "group", {}, Since::rfc4880,
               "\t\tFlag - The private component of this key may be in the possession of more than one person"},
    NamedValue{0x0400, "ADSK (RFC 9580) / restricted encryption (LibrePGP)", {}, Since::rfc9580,
               "\t\tFlag - Reserved (ADSK) (RFC 9580), This key may be used for restricted encryption (LibrePGP)"},
    NamedValue{0x0800, "timestamping", {}, Since::librepgp, "\t\tFlag - This key may be used for timestamping"},
};

// Features (RFC 9580, section 5.2.3.32; LibrePGP, section 5.2.3.25): RFC 9580
// reserves 0x02 and 0x04, which LibrePGP gives meanings.
constexpr std::array FEATURES = {
    NamedValue{0x01, "Modification detection", {}, Since::rfc4880,
               "\t\tFlag - Modification detection (packets 18 and 19)"},
    NamedValue{0x02, "OCB encrypted data and SKESK v5 (LibrePGP)", {}, Since::librepgp,
               "\t\tFlag - Reserved (RFC 9580), OCB Encrypted Data (packet 20) and version 5 SKESK (LibrePGP)"},
    NamedValue{0x04, "v5 keys (LibrePGP)", {}, Since::librepgp,
               "\t\tFlag - Reserved (RFC 9580), version 5 keys and fingerprints (LibrePGP)"},
    NamedValue{0x08, "SEIPD v2 (RFC 9580)", {}, Since::rfc9580,
               "\t\tFlag - Version 2 Symmetrically Encrypted and Integrity Protected Data (packet 18) (RFC 9580)"},
};

// The only row has the value 1, so the table built from it holds the entries 0 and 1. Entry 0 is a
// gap and reads "Unknown(enc 0)".
constexpr std::array IMAGE_ENCODINGS = {
    NamedValue{1, "JPEG", {}, Since::rfc4880, {}},
};
// clang-format on

static_assert(values_ascending(SIG_TYPES) && values_ascending(REVOCATION_REASONS) &&
              values_ascending(KEY_SERVER_PREFERENCES) && values_ascending(NOTATION_FLAGS) &&
              values_ascending(ADDITIONAL_DECRYPTION_KEY_CLASSES) && values_ascending(REVOCATION_KEY_CLASSES) &&
              values_ascending(S2K_USAGES) && values_ascending(S2K_TYPES) && values_ascending(LITERAL_FORMATS) &&
              values_ascending(IMAGE_ENCODINGS) && values_ascending(KEY_FLAGS) && values_ascending(FEATURES));
static_assert(names_plain(KEY_FLAGS) && names_plain(FEATURES));
// JsonPrinter::enumeration passes a row's name to json_field_value with its plain argument true. A
// name that names_plain rejects stops the build here, before it can reach that call.
static_assert(names_plain(SIG_TYPES) && names_plain(REVOCATION_REASONS) && names_plain(KEY_SERVER_PREFERENCES) &&
              names_plain(NOTATION_FLAGS) && names_plain(ADDITIONAL_DECRYPTION_KEY_CLASSES) &&
              names_plain(REVOCATION_KEY_CLASSES) && names_plain(S2K_USAGES) && names_plain(S2K_TYPES) &&
              names_plain(LITERAL_FORMATS) && names_plain(IMAGE_ENCODINGS));

// The name stands alone, with neither number nor ending: key server preference 0x80 is listed as
// "No-modify".
constexpr TextForm NAME_ONLY = {true, {}, Number::none, {}};

// A view of every octet value.
template <auto& ROWS, const TextForm& KNOWN, const TextForm& UNKNOWN, View VIEW, const PrivateRange* RANGE = nullptr>
using OctetView = RegistryView<ROWS, KNOWN, UNKNOWN, VIEW, RANGE, OCTET_VALUES>;

// The name, then the number and a full stop: 0x00 gives "Signature of a binary document(0x00)."
// The row of 0x11 brings a whole text, which is used in place of this form.
constexpr TextForm SIG_TYPE_KNOWN = {true, "(0x", Number::hex2, ")."};
// Without the name, and also without the "0x" and the full stop of the known form. In the classic
// view 0x16 takes this form, "unknown(16)", because its row is LibrePGP's, and its name is left
// empty; the modern view gives it the row's name.
constexpr TextForm SIG_TYPE_UNKNOWN = {false, "unknown(", Number::hex2, ")"};
using SigTypesClassic = OctetView<SIG_TYPES, SIG_TYPE_KNOWN, SIG_TYPE_UNKNOWN, View::classic>;
using SigTypesModern = OctetView<SIG_TYPES, SIG_TYPE_KNOWN, SIG_TYPE_UNKNOWN, View::modern>;

// The number is padded with a blank to two places: 5 gives "Unknown reason( 5)" and 99 "Unknown
// reason(99)". Three digits are written in full, so 100 gives "Unknown reason(100)" in the classic
// view, where the modern one has "Private Use(100)".
constexpr TextForm REASON_UNKNOWN = {false, "Unknown reason(", Number::decimal2, ")"};
// RFC 9580 leaves the reasons 100 to 110 to private use.
constexpr PrivateRange REASON_PRIVATE = {PRIVATE_REASON, {true, "(", Number::decimal, ")"}};
using Reasons = OctetView<REVOCATION_REASONS, NAME_ONLY, REASON_UNKNOWN, View::classic>;
using ReasonsModern = OctetView<REVOCATION_REASONS, NAME_ONLY, REASON_UNKNOWN, View::modern, &REASON_PRIVATE>;

// One table serves both listings, as each row of the key server preferences dates from RFC 4880. A
// row of a later standard would need a classic table beside this one, as the signature types have.
constexpr TextForm FLAG_UNKNOWN = {false, "Unknown flag(", Number::hex2, ")"};
using KeyServerPreferences = OctetView<KEY_SERVER_PREFERENCES, NAME_ONLY, FLAG_UNKNOWN, View::modern>;

// Each flag octet has a form of its own because its number is part of the text: 0x01 is "Unknown
// flag1(01)" in the first octet and "Unknown flag2(01)" in the second. They are named constants
// since OctetView takes its forms by reference.
constexpr TextForm FLAG1_UNKNOWN = {false, "Unknown flag1(", Number::hex2, ")"};
constexpr TextForm FLAG2_UNKNOWN = {false, "Unknown flag2(", Number::hex2, ")"};
constexpr TextForm FLAG3_UNKNOWN = {false, "Unknown flag3(", Number::hex2, ")"};
constexpr TextForm FLAG4_UNKNOWN = {false, "Unknown flag4(", Number::hex2, ")"};
using NotationFlags1 = OctetView<NOTATION_FLAGS, NAME_ONLY, FLAG1_UNKNOWN, View::modern>;
using NotationFlags2 = OctetView<NO_VALUES, NAME_ONLY, FLAG2_UNKNOWN, View::modern>;
using NotationFlags3 = OctetView<NO_VALUES, NAME_ONLY, FLAG3_UNKNOWN, View::modern>;
using NotationFlags4 = OctetView<NO_VALUES, NAME_ONLY, FLAG4_UNKNOWN, View::modern>;

constexpr TextForm CLASS_UNKNOWN = {false, "Unknown class(", Number::hex2, ")"};
using AdkClasses = OctetView<ADDITIONAL_DECRYPTION_KEY_CLASSES, NAME_ONLY, CLASS_UNKNOWN, View::modern>;
using RevocationKeyClasses = OctetView<REVOCATION_KEY_CLASSES, NAME_ONLY, CLASS_UNKNOWN, View::modern>;

// The usages are the modern listing's alone; a value without a row is a
// cipher, and named as such.
constexpr TextForm USAGE_KNOWN = {true, "(usage ", Number::decimal, ")"};
// The name of a usage without a row. form_texts and form_rows must be given the same one, or an
// entry's text and its name would disagree.
constexpr std::string_view LEGACY_CFB = "LegacyCFB";
// The known form is passed for the unknown values too, so that a cipher's usage reads like the
// others: 254 gives "CFB(usage 254)" and 9 gives "LegacyCFB(usage 9)".
constexpr auto USAGE_TEXTS = form_texts<OCTET_VALUES>(S2K_USAGES, USAGE_KNOWN, USAGE_KNOWN, LEGACY_CFB, View::modern);
constexpr auto USAGE_ROWS = form_rows(S2K_USAGES, USAGE_TEXTS, LEGACY_CFB, View::modern);

// A literal format without a row is named "unknown" in every listing.
constexpr std::string_view UNKNOWN_FORMAT = "unknown";
// The leading true asks for a name, here the fallback UNKNOWN_FORMAT. An unlisted format thus has
// "unknown" as its text and as its name, whereas an unlisted signature type has an empty name.
constexpr TextForm FORMAT_UNKNOWN = {true, {}, Number::none, {}};
constexpr auto FORMAT_CLASSIC_TEXTS =
    form_texts<OCTET_VALUES>(LITERAL_FORMATS, NAME_ONLY, FORMAT_UNKNOWN, UNKNOWN_FORMAT, View::classic);
// The two views differ in 'm' alone, whose row is LibrePGP's: "MIME" here, "unknown" in the
// classic texts.
constexpr auto FORMAT_MODERN_TEXTS =
    form_texts<OCTET_VALUES>(LITERAL_FORMATS, NAME_ONLY, FORMAT_UNKNOWN, UNKNOWN_FORMAT, View::modern);
constexpr auto FORMAT_CLASSIC = form_rows(LITERAL_FORMATS, FORMAT_CLASSIC_TEXTS, UNKNOWN_FORMAT, View::classic);
constexpr auto FORMAT_MODERN = form_rows(LITERAL_FORMATS, FORMAT_MODERN_TEXTS, UNKNOWN_FORMAT, View::modern);

// The string-to-key types: the values up to the last row, beyond them the
// unknown text.
constexpr TextForm S2K_KNOWN = {true, "(s2k ", Number::decimal, ")"};
// S2K_TYPE_NAMES repeats this beginning for types past the end of the table. The two must stay
// alike, or type 5, a gap within the table, would read differently from type 150, which is beyond
// it.
constexpr TextForm S2K_UNKNOWN = {false, "Unknown string-to-key(s2k ", Number::decimal, ")"};
// One more than the highest value the view has a row for. Type 101 dates from RFC 4880 here, so
// the classic size is 102 as well, and type 4 is a gap in it.
constexpr size_t S2K_CLASSIC_SIZE = view_size(S2K_TYPES, View::classic);
// This size also bounds the layout tables of both views. It covers the classic rows because the
// modern view leaves none of them out.
constexpr size_t S2K_MODERN_SIZE = view_size(S2K_TYPES, View::modern);
// The empty fallback leaves a gap without a name, though it has a text: type 4 reads "Unknown
// string-to-key(s2k 4)" here, and "Argon2 string-to-key(s2k 4)" in the modern texts.
constexpr auto S2K_CLASSIC_TEXTS = form_texts<S2K_CLASSIC_SIZE>(S2K_TYPES, S2K_KNOWN, S2K_UNKNOWN, {}, View::classic);
constexpr auto S2K_MODERN_TEXTS = form_texts<S2K_MODERN_SIZE>(S2K_TYPES, S2K_KNOWN, S2K_UNKNOWN, {}, View::modern);
constexpr auto S2K_CLASSIC = form_rows(S2K_TYPES, S2K_CLASSIC_TEXTS, {}, View::classic);
constexpr auto S2K_MODERN = form_rows(S2K_TYPES, S2K_MODERN_TEXTS, {}, View::modern);

constexpr TextForm ENCODING_KNOWN = {true, "(enc ", Number::decimal, ")"};
// The beginning is repeated in IMAGE_ENCODING_NAMES and must match it: encoding 0 takes its text
// from the table, encoding 2 from there.
constexpr TextForm ENCODING_UNKNOWN = {false, "Unknown(enc ", Number::decimal, ")"};
constexpr auto ENCODING_TEXTS = form_texts<view_size(IMAGE_ENCODINGS, View::modern)>(
    IMAGE_ENCODINGS, ENCODING_KNOWN, ENCODING_UNKNOWN, {}, View::modern);
constexpr auto ENCODING_ROWS = form_rows(IMAGE_ENCODINGS, ENCODING_TEXTS, {}, View::modern);

// The quirks, checked against the classic listing's texts.
static_assert(SigTypesClassic::rows[0x11].text == "Persona certification of a User ID and Public Key packet.(0x11)" &&
              SigTypesClassic::rows[0x00].text == "Signature of a binary document(0x00)." &&
              SigTypesClassic::rows[0x16].text == "unknown(16)" && SigTypesClassic::rows[0x16].name.empty() &&
              SigTypesModern::rows[0x16].text == "Attested key signature (LibrePGP)(0x16)." &&
              SigTypesClassic::rows[0xff].text == "unknown(ff)" && Reasons::rows[5].text == "Unknown reason( 5)" &&
              Reasons::rows[99].text == "Unknown reason(99)" &&
              Reasons::rows[32].text == "User ID information is no longer valid" &&
              Reasons::rows[100].text == "Unknown reason(100)" && ReasonsModern::rows[100].text == "Private Use(100)" &&
              ReasonsModern::rows[111].text == "Unknown reason(111)" &&
              ReasonsModern::rows[1].text == Reasons::rows[1].text && USAGE_ROWS[9].text == "LegacyCFB(usage 9)" &&
              USAGE_ROWS[9].name == "LegacyCFB" && FORMAT_CLASSIC['m'].text == "unknown" &&
              FORMAT_CLASSIC['m'].name == "unknown" && FORMAT_MODERN['m'].text == "MIME" &&
              S2K_MODERN[4].text == "Argon2 string-to-key(s2k 4)" && S2K_MODERN[4].name == "Argon2" &&
              S2K_CLASSIC[4].text == "Unknown string-to-key(s2k 4)" && S2K_CLASSIC.size() == 102 &&
              ENCODING_ROWS[0].text == "Unknown(enc 0)" && ENCODING_ROWS[0].name.empty());

// Turns the rows that VIEW sees into an array indexed by type, so that s2k_layout needs no search.
// Both views share one size, which gives their arrays the same type.
template <View VIEW>
constexpr std::array<S2kLayout, S2K_MODERN_SIZE> s2k_layouts() {
  // A type without a row in the view, such as 5, or 4 in the classic view, keeps the
  // value-initialised layout, that is, the enumerator of S2kLayout equal to 0. Renumbering that
  // enum would change how such types are decoded.
  std::array<S2kLayout, S2K_MODERN_SIZE> out{};
  for (const S2kType& row : S2K_TYPES)
    if (seen_in(row, VIEW)) out[row.value] = row.layout;
  return out;
}
constexpr auto S2K_CLASSIC_LAYOUTS = s2k_layouts<View::classic>();
constexpr auto S2K_MODERN_LAYOUTS = s2k_layouts<View::modern>();

}  // namespace

// The members are the classic rows, the start of the text for values beyond them, and the modern
// rows. The start is empty because the rows cover all octets; a value of 256 would have no entry,
// and put_unknown would write just "256)".
constexpr NameTable SIG_TYPE_NAMES = {SigTypesClassic::rows, {}, SigTypesModern::rows};
constexpr NameTable REVOCATION_REASON_NAMES = {Reasons::rows, {}, ReasonsModern::rows};
constexpr NameTable KEY_SERVER_PREFERENCE_NAMES = {KeyServerPreferences::rows, {}};
// Indexed by the flag octet's position, from 0. Only the first element has named values, and the
// order must stay as it is, since each element's texts carry their octet's number.
constexpr std::array<NameTable, 4> NOTATION_FLAG_NAMES = {{
    {NotationFlags1::rows, {}},
    {NotationFlags2::rows, {}},
    {NotationFlags3::rows, {}},
    {NotationFlags4::rows, {}},
}};
constexpr NameTable ADDITIONAL_DECRYPTION_KEY_CLASS_NAMES = {AdkClasses::rows, {}};
constexpr NameTable REVOCATION_KEY_CLASS_NAMES = {RevocationKeyClasses::rows, {}};
constexpr NameTable S2K_USAGE_NAMES = {USAGE_ROWS, {}};
// With 102 entries, type 150 falls outside both views; put_unknown then adds the number and the
// closing parenthesis to this beginning, giving "Unknown string-to-key(s2k 150)".
constexpr NameTable S2K_TYPE_NAMES = {S2K_CLASSIC, "Unknown string-to-key(s2k ", S2K_MODERN};
constexpr NameTable LITERAL_FORMAT_NAMES = {FORMAT_CLASSIC, {}, FORMAT_MODERN};
constexpr NameTable IMAGE_ENCODING_NAMES = {ENCODING_ROWS, "Unknown(enc "};

// Picks the layout by the listing's view, so the same octets can be decoded differently: type 4 is
// argon2 in the modern listing only. A negative type, or one from 102 on, gets line_only; the sign
// is tested before the cast to size_t.
S2kLayout s2k_layout(const Run& r, int type) {
  // Both arrays must have the same type for the conditional to yield a reference to one of them,
  // which is why the classic layouts are sized by S2K_MODERN_SIZE too.
  const auto& layouts = r.modernflag ? S2K_MODERN_LAYOUTS : S2K_CLASSIC_LAYOUTS;
  return type >= 0 && static_cast<size_t>(type) < layouts.size() ? layouts[static_cast<size_t>(type)]
                                                                 : S2kLayout::line_only;
}

// The row functions give the registries as written, in ascending order of value and not filtered
// by view, so a caller that lists for one view has to look at each row's since. The spans refer to
// constants of static storage and stay valid throughout the run.
std::span<const NamedValue> signature_type_rows() { return SIG_TYPES; }
std::span<const NamedValue> revocation_reason_rows() { return REVOCATION_REASONS; }
std::span<const NamedValue> key_server_preference_rows() { return KEY_SERVER_PREFERENCES; }
std::span<const NamedValue> literal_format_rows() { return LITERAL_FORMATS; }
std::span<const S2kType> s2k_type_rows() { return S2K_TYPES; }
// Flags are handed out as rows, without a NameTable, because several bits may be set at once: 0x03
// is both certify and sign, and a lookup of the whole value would find neither. Values such as
// 0x0400 also lie beyond one octet.
std::span<const NamedValue> key_flag_rows() { return KEY_FLAGS; }
std::span<const NamedValue> feature_rows() { return FEATURES; }
