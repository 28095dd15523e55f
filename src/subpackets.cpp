// The subpacket registries: the signature subpackets (RFC 4880, section
// 5.2.3.1; RFC 9580, section 5.2.3.7; LibrePGP, section 5.2.3.1) and the
// user attribute subpackets (RFC 4880, section 5.12), each type with its
// decoder (subfunc.cpp, uatfunc.cpp).
#include <array>

#include "registry.h"

namespace {

// clang-format off
// Where RFC 9580 and LibrePGP give a number different meanings (34 and 37
// to 41), the name says whose it is.
constexpr std::array SIGSUB = {
    SubpacketType{ 0, "reserved", {}, Since::rfc4880, nullptr, {}},
    SubpacketType{ 1, "reserved", {}, Since::rfc4880, nullptr, {}},
    SubpacketType{ 2, "signature creation time", {}, Since::rfc4880, signature_creation_time, {}},
    SubpacketType{ 3, "signature expiration time", {}, Since::rfc4880, signature_expiration_time, {}},
    SubpacketType{ 4, "exportable certification", {}, Since::rfc4880, exportable_certification, {}},
    SubpacketType{ 5, "trust signature", {}, Since::rfc4880, trust_signature, {}},
    SubpacketType{ 6, "regular expression", {}, Since::rfc4880, regular_expression, {}},
    SubpacketType{ 7, "revocable", {}, Since::rfc4880, revocable, {}},
    SubpacketType{ 8, "reserved", {}, Since::rfc4880, nullptr, {}},
    SubpacketType{ 9, "key expiration time", {}, Since::rfc4880, key_expiration_time, {}},
    SubpacketType{10, "additional decryption key", {}, Since::rfc4880, additional_decryption_key,
                  "additional decryption key(sub 10) WARNING: see CA-2000-18!!!",
                  true, additional_decryption_key_any_version},
    SubpacketType{11, "preferred symmetric algorithms", {}, Since::rfc4880, preferred_symmetric_algorithms, {}},
    SubpacketType{12, "revocation key", {}, Since::rfc4880, revocation_key, {}, true, revocation_key_any_version},
    SubpacketType{13, "reserved", {}, Since::rfc4880, nullptr, {}},
    SubpacketType{14, "reserved", {}, Since::rfc4880, nullptr, {}},
    SubpacketType{15, "reserved", {}, Since::rfc4880, nullptr, {}},
    SubpacketType{16, "issuer key ID", {}, Since::rfc4880, issuer_key_ID, {}},
    SubpacketType{17, "reserved", {}, Since::rfc4880, nullptr, {}},
    SubpacketType{18, "reserved", {}, Since::rfc4880, nullptr, {}},
    SubpacketType{19, "reserved", {}, Since::rfc4880, nullptr, {}},
    SubpacketType{20, "notation data", {}, Since::rfc4880, notation_data, {}},
    SubpacketType{21, "preferred hash algorithms", {}, Since::rfc4880, preferred_hash_algorithms, {}},
    SubpacketType{22, "preferred compression algorithms", {}, Since::rfc4880, preferred_compression_algorithms, {}},
    SubpacketType{23, "key server preferences", {}, Since::rfc4880, key_server_preferences, {}},
    SubpacketType{24, "preferred key server", {}, Since::rfc4880, preferred_key_server, {}},
    SubpacketType{25, "primary User ID", {}, Since::rfc4880, primary_user_id, {}},
    SubpacketType{26, "policy URL", {}, Since::rfc4880, policy_URL, {}},
    SubpacketType{27, "key flags", {}, Since::rfc4880, key_flags, {}},
    SubpacketType{28, "signer's User ID", {}, Since::rfc4880, signer_user_id, {}},
    SubpacketType{29, "reason for revocation", {}, Since::rfc4880, reason_for_revocation, {}},
    SubpacketType{30, "features", {}, Since::rfc4880, features, {}},
    SubpacketType{31, "signature target", {}, Since::rfc4880, signature_target, {}},
    SubpacketType{32, "embedded signature", {}, Since::rfc4880, embedded_signature, {}},
    SubpacketType{33, "issuer fingerprint", {}, Since::rfc9580, issuer_fingerprint, {}},
    SubpacketType{34, "preferred encryption modes (LibrePGP)", {}, Since::librepgp, preferred_encryption_modes, {}},
    SubpacketType{35, "intended recipient fingerprint", {}, Since::rfc9580, intended_recipient_fingerprint, {}},
    SubpacketType{36, "reserved", {}, Since::rfc9580, nullptr, {}},
    SubpacketType{37, "attested certifications (LibrePGP)", {}, Since::librepgp, attested_certifications, {}},
    SubpacketType{38, "key block (LibrePGP)", {}, Since::librepgp, key_block, {}},
    SubpacketType{39, "preferred AEAD ciphersuites (RFC 9580)", {}, Since::rfc9580, preferred_aead_ciphersuites, {}},
    SubpacketType{40, "literal data meta hash (LibrePGP)", {}, Since::librepgp, literal_data_meta_hash, {}},
    SubpacketType{41, "trust alias (LibrePGP)", {}, Since::librepgp, trust_alias, {}},
};

// The rows start at 1, so a row's place here is not its type number. The tables built from them
// below are indexed by number and have a slot 0 as well, which is listed as unknown.
constexpr std::array UATSUB = {
    SubpacketType{1, "image attribute", {}, Since::rfc4880, image_attribute, {}},
};
// clang-format on

static_assert(values_ascending(SIGSUB) && values_ascending(UATSUB) && names_plain(SIGSUB) && names_plain(UATSUB));

// Turns the rows into a table indexed by type number, so that a decoder is found without a search.
// An entry is null when the type has no row, when the view does not see its row, or when the row
// is a reserved one without a decoder; whoever reads the table has to test for that. A row with a
// decoder of its own for the modern listing gets it in that view only: entry 10 is
// additional_decryption_key in the classic table and additional_decryption_key_any_version in the
// modern one. A row numbered N or above is dropped silently, so N has to come from view_size for
// the same rows and view.
template <size_t N, class Rows>
constexpr std::array<funcptr, N> decoders(const Rows& rows, View view) {
  // The braces set each entry to null, which is what the numbers without a visible row keep.
  std::array<funcptr, N> out{};
  for (const auto& row : rows)
    if (seen_in(row, view) && row.value < N)
      out[row.value] = view == View::modern && row.modern_differs ? row.modern_decoder : row.decoder;
  return out;
}

// The row's name comes first, then the number: type 36 gives "reserved(sub 36)". A row with a text
// of its own, as type 10 has, keeps that text instead.
constexpr TextForm SUB_KNOWN = {true, "(sub ", Number::decimal, ")"};
// No name is put in front here: type 42 gives just "unknown(sub 42)".
constexpr TextForm SUB_UNKNOWN = {false, "unknown(sub ", Number::decimal, ")"};

// RFC 9580 leaves the types 100 to 110 of both registries to private and
// experimental use.
constexpr PrivateRange SUB_PRIVATE = {PRIVATE_SUBPACKET, SUB_KNOWN};

// One more than the highest type that the view sees: 33 for types 0 to 32.
constexpr size_t SIGSUB_CLASSIC_SIZE = view_size(SIGSUB, View::classic);
// 42, for types 0 to 41. The private range lengthens the modern names to 111 rows but not the
// decoders, so a number that is valid for the names, such as 100, can lie past the end of the
// decoder table.
constexpr size_t SIGSUB_MODERN_SIZE = view_size(SIGSUB, View::modern);
constexpr auto& SIGSUB_CLASSIC = RegistryView<SIGSUB, SUB_KNOWN, SUB_UNKNOWN, View::classic>::rows;
// Numbers 42 to 99 are filled in as unknown and 100 to 110 as private use.
constexpr auto& SIGSUB_MODERN = RegistryView<SIGSUB, SUB_KNOWN, SUB_UNKNOWN, View::modern, &SUB_PRIVATE>::rows;
constexpr auto SIGSUB_CLASSIC_DECODERS = decoders<SIGSUB_CLASSIC_SIZE>(SIGSUB, View::classic);
constexpr auto SIGSUB_MODERN_DECODERS = decoders<SIGSUB_MODERN_SIZE>(SIGSUB, View::modern);

// The user attribute subpackets are RFC 4880's alone: one set of decoders
// serves.
constexpr size_t UATSUB_SIZE = view_size(UATSUB, View::modern);
constexpr auto& UATSUB_CLASSIC = RegistryView<UATSUB, SUB_KNOWN, SUB_UNKNOWN, View::classic>::rows;
constexpr auto& UATSUB_MODERN = RegistryView<UATSUB, SUB_KNOWN, SUB_UNKNOWN, View::modern, &SUB_PRIVATE>::rows;
// Built from the modern view but handed to both listings. A row added for the modern listing alone
// would get its decoder into the classic table too, so the table would then have to be split as
// the signature one is.
constexpr auto UATSUB_DECODERS = decoders<UATSUB_SIZE>(UATSUB, View::modern);

// Pins the table sizes and a sample of the texts at compile time. Adding a signature type 42, for
// example, changes both the decoder count and the text of row 42, and the build stops until these
// values are brought up to date.
static_assert(SIGSUB_CLASSIC.size() == 33 && SIGSUB_MODERN.size() == 111 && SIGSUB_MODERN_DECODERS.size() == 42 &&
              SIGSUB_MODERN[42].text == "unknown(sub 42)" &&
              SIGSUB_MODERN[100].text == "private or experimental use(sub 100)" &&
              SIGSUB_CLASSIC[10].text == "additional decryption key(sub 10) WARNING: see CA-2000-18!!!" &&
              SIGSUB_MODERN[10].text == SIGSUB_CLASSIC[10].text && SIGSUB_MODERN[36].text == "reserved(sub 36)" &&
              UATSUB_CLASSIC.size() == 2 && UATSUB_CLASSIC[0].text == "unknown(sub 0)" &&
              UATSUB_CLASSIC[0].name.empty() && UATSUB_MODERN[110].text == "private or experimental use(sub 110)");

}  // namespace

// The names come first, then the classic decoders, then the modern ones. The prefix repeats the
// one in SUB_UNKNOWN, so a change to either has to be made in both.
constexpr SubpacketRegistry SIGNATURE_SUBPACKETS = {
    {SIGSUB_CLASSIC, "unknown(sub ", SIGSUB_MODERN}, SIGSUB_CLASSIC_DECODERS, SIGSUB_MODERN_DECODERS};
constexpr SubpacketRegistry USER_ATTRIBUTE_SUBPACKETS = {
    {UATSUB_CLASSIC, "unknown(sub ", UATSUB_MODERN}, UATSUB_DECODERS, UATSUB_DECODERS};

// The rows as written above, those of both listings and the reserved ones included, not the filled
// tables of a view. The span refers to a constant array that lasts as long as the program.
std::span<const SubpacketType> signature_subpacket_rows() { return SIGSUB; }
// Element 0 is type 1 here, so callers have to go by a row's value and not by its index.
std::span<const SubpacketType> user_attribute_subpacket_rows() { return UATSUB; }
