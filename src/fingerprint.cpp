// Computed fingerprints and key IDs of key packets (the modern listing). No
// key packet carries its own fingerprint: it is a digest of the packet's
// public part, which the byte source's tap keeps while the key decoders read
// it. A build with VORPEX_DIGESTS computes the digests with Nettle; other
// builds list the key packets without them.
#include "decoders.h"
#include "printer.h"
#include "run.h"
#include "source.h"

#ifdef VORPEX_DIGESTS
#include <nettle/md5.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

namespace {

constexpr size_t KEY_ID_LEN = 8;

constexpr Field COMPUTED_FINGERPRINT{"computed_fingerprint", "\tComputed fingerprint - "};
constexpr Field COMPUTED_KEY_ID{"computed_key_id", "\tComputed key ID - "};

// The digest with `hash` of `head` followed by `part`, into `out`
// (hash.digest_size octets).
void digest(const nettle_hash& hash, std::span<const byte> head, std::span<const byte> part, byte* out) {
  union {
    md5_ctx md5;
    sha1_ctx sha1;
    sha256_ctx sha256;
  } ctx;
  hash.init(&ctx);
  hash.update(&ctx, head.size(), head.data());
  hash.update(&ctx, part.size(), part.data());
  hash.digest(&ctx, hash.digest_size, out);
}

void write_lines(Run& r, std::span<const byte> fpr, std::span<const byte> key_id) {
  print_octets_from(r, COMPUTED_FINGERPRINT, fpr, OctetForm::hex);
  print_octets_from(r, COMPUTED_KEY_ID, key_id, OctetForm::key_id);
}

// A multiprecision integer of the public part at `*at`: its value octets,
// without the two-octet bit count; false when the part ends first.
bool take_mpi(std::span<const byte> part, size_t* at, std::span<const byte>* value) {
  if (part.size() - *at < 2) return false;
  size_t bits = static_cast<size_t>(part[*at]) << 8 | part[*at + 1];
  size_t len = (bits + 7) / 8;
  *at += 2;
  if (part.size() - *at < len) return false;
  *value = part.subspan(*at, len);
  *at += len;
  return true;
}

// Versions 2 and 3 (RFC 4880, section 12.2): the fingerprint is the MD5 of
// the octets of the RSA n and e, the key ID the low 64 bits of n. Version,
// four time octets, two octets of validity and the algorithm come first.
void old_key(Run& r, std::span<const byte> part) {
  size_t at = 8;
  std::span<const byte> n;
  std::span<const byte> e;
  if (part.size() < at || !take_mpi(part, &at, &n) || !take_mpi(part, &at, &e)) return;
  std::array<byte, MD5_DIGEST_SIZE> fpr;
  digest(nettle_md5, n, e, fpr.data());
  // A modulus shorter than a key ID is taken as the number it is.
  std::array<byte, KEY_ID_LEN> key_id{};
  size_t k = n.size() < KEY_ID_LEN ? n.size() : KEY_ID_LEN;
  std::memcpy(key_id.data() + KEY_ID_LEN - k, n.data() + n.size() - k, k);
  write_lines(r, fpr, key_id);
}

// Version 4 (RFC 4880, section 12.2): SHA-1 of 0x99, the two-octet length
// of the public part and the part; the key ID is its low 64 bits.
void v4_key(Run& r, std::span<const byte> part) {
  if (part.size() > 0xffff) return;
  const std::array<byte, 3> head = {0x99, static_cast<byte>(part.size() >> 8), static_cast<byte>(part.size())};
  std::array<byte, SHA1_DIGEST_SIZE> fpr;
  digest(nettle_sha1, head, part, fpr.data());
  write_lines(r, fpr, std::span<const byte>(fpr).last(KEY_ID_LEN));
}

// Version 5 (LibrePGP, section 12.2) and version 6 (RFC 9580, section
// 5.5.4): SHA-256 of 0x9A or 0x9B, the four-octet length of the public part
// and the part; the key ID is its high 64 bits.
void v5_v6_key(Run& r, byte prefix, std::span<const byte> part) {
  const size_t len = part.size();
  const std::array<byte, 5> head = {prefix, static_cast<byte>(len >> 24), static_cast<byte>(len >> 16),
                                    static_cast<byte>(len >> 8), static_cast<byte>(len)};
  std::array<byte, SHA256_DIGEST_SIZE> fpr;
  digest(nettle_sha256, head, part, fpr.data());
  write_lines(r, fpr, std::span<const byte>(fpr).first(KEY_ID_LEN));
}

}  // namespace

void key_public_begin(Run& r) { tap_begin(r); }

void key_public_end(Run& r, int version) {
  // The tap gives nothing when the public part was too long to keep.
  std::span<const byte> part = tap_end(r);
  if (part.empty()) return;
  switch (version) {
    case 2:
    case 3: old_key(r, part); break;
    case 4: v4_key(r, part); break;
    case 5: v5_v6_key(r, 0x9a, part); break;
    case 6: v5_v6_key(r, 0x9b, part); break;
    default: break;
  }
}

#else

void key_public_begin(Run&) {}

void key_public_end(Run&, int) {}

#endif
