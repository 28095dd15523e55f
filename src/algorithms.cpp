// The algorithm registries: public-key, symmetric, hash, AEAD and
// compression algorithms (RFC 4880, section 9; RFC 9580, section 9; RFC
// 9980 for the post-quantum ones, LibrePGP for its own), and the views the
// listings name them from.
#include <array>

#include "registry.h"
#include "run.h"

namespace {

// clang-format off
constexpr std::array PUB_ALGS = {
    PubAlg{ 1, "RSA Encrypt or Sign", {}, Since::rfc4880, KeyFamily::rsa},
    PubAlg{ 2, "RSA Encrypt-Only", {}, Since::rfc4880, KeyFamily::rsa},
    PubAlg{ 3, "RSA Sign-Only", {}, Since::rfc4880, KeyFamily::rsa},
    PubAlg{ 8, "Kyber (LibrePGP)", {}, Since::librepgp, KeyFamily::kyber_librepgp},
    PubAlg{16, "ElGamal Encrypt-Only", {}, Since::rfc4880, KeyFamily::elgamal},
    PubAlg{17, "DSA Digital Signature Algorithm", {}, Since::rfc4880, KeyFamily::dsa},
    // RFC 4880 reserves 18 and 19, which RFC 9580 names.
    PubAlg{18, "ECDH", "Reserved for Elliptic Curve(pub 18)", Since::rfc4880, KeyFamily::ecdh},
    PubAlg{19, "ECDSA", "Reserved for ECDSA(pub 19)", Since::rfc4880, KeyFamily::ecdsa},
    PubAlg{20, "Reserved formerly ElGamal Encrypt or Sign", {}, Since::rfc4880, KeyFamily::elgamal},
    PubAlg{21, "Reserved for Diffie-Hellman", "Reserved for Diffie-Hellman (pub 21)", Since::rfc4880, KeyFamily::none},
    PubAlg{22, "EdDSALegacy", {}, Since::rfc9580, KeyFamily::eddsa_legacy},
    PubAlg{23, "Reserved (AEDH)", {}, Since::rfc9580, KeyFamily::none},
    PubAlg{24, "Reserved (AEDSA)", {}, Since::rfc9580, KeyFamily::none},
    PubAlg{25, "X25519", {}, Since::rfc9580, KeyFamily::native},
    PubAlg{26, "X448", {}, Since::rfc9580, KeyFamily::native},
    PubAlg{27, "Ed25519", {}, Since::rfc9580, KeyFamily::native},
    PubAlg{28, "Ed448", {}, Since::rfc9580, KeyFamily::native},
    PubAlg{30, "ML-DSA-65+Ed25519", {}, Since::rfc9980, KeyFamily::native},
    PubAlg{31, "ML-DSA-87+Ed448", {}, Since::rfc9980, KeyFamily::native},
    PubAlg{32, "SLH-DSA-SHAKE-128s", {}, Since::rfc9980, KeyFamily::native},
    PubAlg{33, "SLH-DSA-SHAKE-128f", {}, Since::rfc9980, KeyFamily::native},
    PubAlg{34, "SLH-DSA-SHAKE-256s", {}, Since::rfc9980, KeyFamily::native},
    PubAlg{35, "ML-KEM-768+X25519", {}, Since::rfc9980, KeyFamily::native},
    PubAlg{36, "ML-KEM-1024+X448", {}, Since::rfc9980, KeyFamily::native},
};

// Camellia (11 to 13) is RFC 5581's, which the classic listing names too.
constexpr std::array SYM_ALGS = {
    SymAlg{ 0, "Plaintext or unencrypted data", {}, Since::rfc4880, 0},
    SymAlg{ 1, "IDEA", {}, Since::rfc4880, 8},
    SymAlg{ 2, "Triple-DES", {}, Since::rfc4880, 8},
    SymAlg{ 3, "CAST5", {}, Since::rfc4880, 8},
    SymAlg{ 4, "Blowfish", {}, Since::rfc4880, 8},
    // The reserved 5 and 6 count as 64-bit ciphers.
    SymAlg{ 5, "Reserved", {}, Since::rfc4880, 8},
    SymAlg{ 6, "Reserved", {}, Since::rfc4880, 8},
    SymAlg{ 7, "AES with 128-bit key", {}, Since::rfc4880, 16},
    SymAlg{ 8, "AES with 192-bit key", {}, Since::rfc4880, 16},
    SymAlg{ 9, "AES with 256-bit key", {}, Since::rfc4880, 16},
    SymAlg{10, "Twofish with 256-bit key", {}, Since::rfc4880, 16},
    SymAlg{11, "Camellia with 128-bit key", {}, Since::rfc4880, 16},
    SymAlg{12, "Camellia with 192-bit key", {}, Since::rfc4880, 16},
    SymAlg{13, "Camellia with 256-bit key", {}, Since::rfc4880, 16},
};

// The last column is the digest length in octets, which length_by_value copies into
// DIGEST_LENGTHS. A reserved row has 0 there, the same as a value with no row at all, so
// digest_len cannot tell the two apart. The rows must stay in ascending order of value, or the
// static_assert below stops the build.
constexpr std::array HASH_ALGS = {
    HashAlg{ 1, "MD5", {}, Since::rfc4880, 16},
    HashAlg{ 2, "SHA1", {}, Since::rfc4880, 20},
    HashAlg{ 3, "RIPEMD160", {}, Since::rfc4880, 20},
    HashAlg{ 4, "Reserved", {}, Since::rfc4880, 0},
    HashAlg{ 5, "Reserved", {}, Since::rfc4880, 0},
    HashAlg{ 6, "Reserved", {}, Since::rfc4880, 0},
    HashAlg{ 7, "Reserved", {}, Since::rfc4880, 0},
    HashAlg{ 8, "SHA256", {}, Since::rfc4880, 32},
    HashAlg{ 9, "SHA384", {}, Since::rfc4880, 48},
    HashAlg{10, "SHA512", {}, Since::rfc4880, 64},
    HashAlg{11, "SHA224", {}, Since::rfc4880, 28},
    HashAlg{12, "SHA3-256", {}, Since::rfc9580, 32},
    HashAlg{13, "Reserved", {}, Since::rfc9580, 0},
    HashAlg{14, "SHA3-512", {}, Since::rfc9580, 64},
};

// RFC 9580, section 9.6.
constexpr std::array AEAD_ALGS = {
    AeadAlg{1, "EAX", {}, Since::rfc9580, 16},
    AeadAlg{2, "OCB", {}, Since::rfc9580, 15},
    AeadAlg{3, "GCM", {}, Since::rfc9580, 12},
};

// These rows carry no length. A new row gives an algorithm its name only: Compressed_Data_Packet
// has its own test, alg <= 3, for what it goes on to list, and ends the run for other values.
constexpr std::array COMP_ALGS = {
    CompAlg{0, "Uncompressed", {}, Since::rfc4880},
    CompAlg{1, "ZIP <RFC1951>", {}, Since::rfc4880},
    CompAlg{2, "ZLIB <RFC1950>", {}, Since::rfc4880},
    CompAlg{3, "BZip2", {}, Since::rfc4880},
};
// clang-format on

static_assert(values_ascending(PUB_ALGS) && values_ascending(SYM_ALGS) && values_ascending(HASH_ALGS) &&
              values_ascending(AEAD_ALGS) && values_ascending(COMP_ALGS));
static_assert(names_plain(PUB_ALGS) && names_plain(SYM_ALGS) && names_plain(HASH_ALGS) && names_plain(AEAD_ALGS) &&
              names_plain(COMP_ALGS));

// The texts: the name and "(pub N)", or "unknown(pub N)" where a view has
// no name; a row's `classic` text is the classic listing's instead.
constexpr TextForm PUB_KNOWN = {true, "(pub ", Number::decimal, ")"};
// The first member is false because there is no name to put in front: value 4 has no row and reads
// "unknown(pub 4)". The same opening text is written out again in PUB_NAMES, so a change of
// wording has to be made in both places; the other registries pair up in the same way.
constexpr TextForm PUB_UNKNOWN = {false, "unknown(pub ", Number::decimal, ")"};
constexpr TextForm SYM_KNOWN = {true, "(sym ", Number::decimal, ")"};
constexpr TextForm SYM_UNKNOWN = {false, "unknown(sym ", Number::decimal, ")"};
constexpr TextForm HASH_KNOWN = {true, "(hash ", Number::decimal, ")"};
constexpr TextForm HASH_UNKNOWN = {false, "unknown(hash ", Number::decimal, ")"};
constexpr TextForm AEAD_KNOWN = {true, "(aead ", Number::decimal, ")"};
constexpr TextForm AEAD_UNKNOWN = {false, "unknown(aead ", Number::decimal, ")"};
constexpr TextForm COMP_KNOWN = {true, "(comp ", Number::decimal, ")"};
constexpr TextForm COMP_UNKNOWN = {false, "unknown(comp ", Number::decimal, ")"};

// RFC 9580 leaves the values 100 to 110 of each algorithm registry to
// private and experimental use, under one name.
constexpr PrivateRange PUB_PRIVATE = {PRIVATE_ALGORITHM, PUB_KNOWN};
// A private value takes the text form of a known one, with the shared name in front: 104 gives
// "Private/Experimental algorithm(sym 104)".
constexpr PrivateRange SYM_PRIVATE = {PRIVATE_ALGORITHM, SYM_KNOWN};
constexpr PrivateRange HASH_PRIVATE = {PRIVATE_ALGORITHM, HASH_KNOWN};
constexpr PrivateRange AEAD_PRIVATE = {PRIVATE_ALGORITHM, AEAD_KNOWN};
constexpr PrivateRange COMP_PRIVATE = {PRIVATE_ALGORITHM, COMP_KNOWN};

// The views: each registry's texts for the classic and the modern listing,
// and its rows indexed by value.
constexpr auto& PUB_CLASSIC = RegistryView<PUB_ALGS, PUB_KNOWN, PUB_UNKNOWN, View::classic>::rows;
// The private range stretches this view to value 110, which makes 111 rows, against 22 in the
// classic view. The gaps between the last named row and 100 are filled with the unknown text, as
// at 99. The range is passed by address as a template argument, so PUB_PRIVATE has to remain an
// object with static storage.
constexpr auto& PUB_MODERN = RegistryView<PUB_ALGS, PUB_KNOWN, PUB_UNKNOWN, View::modern, &PUB_PRIVATE>::rows;
constexpr auto& SYM_CLASSIC = RegistryView<SYM_ALGS, SYM_KNOWN, SYM_UNKNOWN, View::classic>::rows;
constexpr auto& SYM_MODERN = RegistryView<SYM_ALGS, SYM_KNOWN, SYM_UNKNOWN, View::modern, &SYM_PRIVATE>::rows;
// Rows are indexed by value, so an entry exists for 0 although HASH_ALGS starts at 1: 12 entries
// for the values 0 to 11, the first being "unknown(hash 0)".
constexpr auto& HASH_CLASSIC = RegistryView<HASH_ALGS, HASH_KNOWN, HASH_UNKNOWN, View::classic>::rows;
constexpr auto& HASH_MODERN = RegistryView<HASH_ALGS, HASH_KNOWN, HASH_UNKNOWN, View::modern, &HASH_PRIVATE>::rows;
// The AEAD modes are the modern listing's alone: one view serves.
constexpr auto& AEAD_VIEW = RegistryView<AEAD_ALGS, AEAD_KNOWN, AEAD_UNKNOWN, View::modern, &AEAD_PRIVATE>::rows;
constexpr auto& COMP_CLASSIC = RegistryView<COMP_ALGS, COMP_KNOWN, COMP_UNKNOWN, View::classic>::rows;
constexpr auto& COMP_MODERN = RegistryView<COMP_ALGS, COMP_KNOWN, COMP_UNKNOWN, View::modern, &COMP_PRIVATE>::rows;

// A few texts checked against the classic listing's, the quirks among them.
static_assert(PUB_CLASSIC[1].text == "RSA Encrypt or Sign(pub 1)" && PUB_CLASSIC[4].text == "unknown(pub 4)" &&
              PUB_CLASSIC[18].text == "Reserved for Elliptic Curve(pub 18)" &&
              PUB_CLASSIC[18].name == "Reserved for Elliptic Curve" &&
              PUB_CLASSIC[21].text == "Reserved for Diffie-Hellman (pub 21)" &&
              PUB_CLASSIC[21].name == "Reserved for Diffie-Hellman" && PUB_CLASSIC.size() == 22 &&
              PUB_MODERN[21].text == "Reserved for Diffie-Hellman(pub 21)" &&
              PUB_MODERN[29].text == "unknown(pub 29)" && PUB_MODERN[99].text == "unknown(pub 99)" &&
              PUB_MODERN[100].text == "Private/Experimental algorithm(pub 100)" &&
              PUB_MODERN[110].name == PRIVATE_ALGORITHM && PUB_MODERN.size() == 111 &&
              HASH_CLASSIC[0].text == "unknown(hash 0)" && HASH_CLASSIC.size() == 12 &&
              HASH_MODERN[15].text == "unknown(hash 15)" && HASH_MODERN.size() == 111 && SYM_CLASSIC.size() == 14 &&
              SYM_MODERN[104].text == "Private/Experimental algorithm(sym 104)" && COMP_CLASSIC.size() == 4 &&
              COMP_MODERN[4].text == "unknown(comp 4)" && AEAD_VIEW[0].text == "unknown(aead 0)" &&
              AEAD_VIEW[0].name.empty() && AEAD_VIEW[110].text == "Private/Experimental algorithm(aead 110)");

// The family of each value, indexed by it.
template <View VIEW>
constexpr std::array<KeyFamily, PUB_MODERN.size()> families() {
  // Value-initialised, so a value without a row, or one skipped below, keeps the KeyFamily whose
  // underlying value is 0.
  std::array<KeyFamily, PUB_MODERN.size()> out{};
  // The modern view takes the family of each row it sees. The classic view also asks
  // classic_family, so a row can have a name in the classic listing and still get no family here.
  for (const PubAlg& row : PUB_ALGS)
    if (seen_in(row, VIEW) && (VIEW == View::modern || classic_family(row.family))) out[row.value] = row.family;
  return out;
}
// Both arrays have the length of PUB_MODERN, whichever view they are for. That gives them one
// type, which key_family relies on to choose between them by reference.
constexpr auto CLASSIC_FAMILIES = families<View::classic>();
constexpr auto MODERN_FAMILIES = families<View::modern>();

// Turns a registry's rows into an array indexed by algorithm value, holding the int member that
// `fact` points to. For example, the AEAD row for value 2 with &AeadAlg::nonce_len puts 15 at
// index 2.
template <class Rows>
constexpr auto length_by_value(const Rows& rows, int Rows::value_type::*fact) {
  // One entry for each value an octet can have, so an index masked with 0xff cannot leave the
  // array. Values without a row stay 0.
  std::array<int, 256> out{};
  for (const auto& row : rows) out[row.value] = row.*fact;
  return out;
}
// Being constexpr, these tables are filled during compilation, and a row with a value above 255
// would stop the build instead of writing past the array.
constexpr auto IV_LENGTHS = length_by_value(SYM_ALGS, &SymAlg::iv_len);
constexpr auto NONCE_LENGTHS = length_by_value(AEAD_ALGS, &AeadAlg::nonce_len);
constexpr auto DIGEST_LENGTHS = length_by_value(HASH_ALGS, &HashAlg::digest_len);

}  // namespace

constexpr NameTable PUB_NAMES = {PUB_CLASSIC, "unknown(pub ", PUB_MODERN};
constexpr NameTable SYM_NAMES = {SYM_CLASSIC, "unknown(sym ", SYM_MODERN};
constexpr NameTable HASH_NAMES = {HASH_CLASSIC, "unknown(hash ", HASH_MODERN};
// The third member is left to its default, since AEAD_VIEW is already the modern view and there is
// no classic one to set beside it.
constexpr NameTable AEAD_NAMES = {AEAD_VIEW, "unknown(aead "};
constexpr NameTable COMP_NAMES = {COMP_CLASSIC, "unknown(comp ", COMP_MODERN};

// The spans refer to constant arrays that live as long as the program, so callers may keep them.
// They hold every row, whichever listing is running, and a position is not a value: the fourth
// public-key row is value 8.
std::span<const PubAlg> pub_alg_rows() { return PUB_ALGS; }
std::span<const SymAlg> sym_alg_rows() { return SYM_ALGS; }
std::span<const HashAlg> hash_alg_rows() { return HASH_ALGS; }
std::span<const AeadAlg> aead_alg_rows() { return AEAD_ALGS; }
std::span<const CompAlg> comp_alg_rows() { return COMP_ALGS; }

// Returns the family that decides how a key's algorithm is treated in the current listing;
// `modernflag` picks the table.
KeyFamily key_family(Run& r, int alg) {
  const auto& families = r.modernflag ? MODERN_FAMILIES : CLASSIC_FAMILIES;
  // The range test comes before the index because `alg` is signed and may exceed the table: -1 and
  // 111 both give none. A value such as 50 is in range but has no row, so it gives the initial
  // entry from families().
  return alg >= 0 && static_cast<size_t>(alg) < families.size() ? families[static_cast<size_t>(alg)] : KeyFamily::none;
}

// Only the low octet of `type` counts: 9 gives 16, and so does 0x109. A result of 0 stands both
// for plaintext and for a value with no row, such as 14.
int iv_len(unsigned int type) { return IV_LENGTHS[type & 0xff]; }

// The private values 100 to 110 have a name in the modern view but no row in AEAD_ALGS, so their
// nonce length is 0, as for an unknown mode.
int aead_nonce_len(unsigned int type) { return NONCE_LENGTHS[type & 0xff]; }

// The cast comes before the mask so that a negative `hash` still gives a valid index: -1 becomes
// 255, which has no row and returns 0.
int digest_len(int hash) { return DIGEST_LENGTHS[static_cast<unsigned int>(hash) & 0xff]; }
