// Field printers: algorithm names (RFC 4880, section 9), times (section
// 3.5), versions, key IDs, fingerprints, string-to-key specifiers (section
// 3.7) and multiprecision integers (section 3.2).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vorpex.h"

namespace {

// clang-format off
constexpr std::array<string, 22> PUB_ALGS = {
    /*  0 */ "unknown(pub 0)",
    /*  1 */ "RSA Encrypt or Sign(pub 1)",
    /*  2 */ "RSA Encrypt-Only(pub 2)",
    /*  3 */ "RSA Sign-Only(pub 3)",
    /*  4 */ "unknown(pub 4)",
    /*  5 */ "unknown(pub 5)",
    /*  6 */ "unknown(pub 6)",
    /*  7 */ "unknown(pub 7)",
    /*  8 */ "unknown(pub 8)",
    /*  9 */ "unknown(pub 9)",
    /* 10 */ "unknown(pub 10)",
    /* 11 */ "unknown(pub 11)",
    /* 12 */ "unknown(pub 12)",
    /* 13 */ "unknown(pub 13)",
    /* 14 */ "unknown(pub 14)",
    /* 15 */ "unknown(pub 15)",
    /* 16 */ "ElGamal Encrypt-Only(pub 16)",
    /* 17 */ "DSA Digital Signature Algorithm(pub 17)",
    /* 18 */ "Reserved for Elliptic Curve(pub 18)",
    /* 19 */ "Reserved for ECDSA(pub 19)",
    /* 20 */ "Reserved formerly ElGamal Encrypt or Sign(pub 20)",
    /* 21 */ "Reserved for Diffie-Hellman (pub 21)",
};

constexpr std::array<string, 14> SYM_ALGS = {
    /*  0 */ "Plaintext or unencrypted data(sym 0)",
    /*  1 */ "IDEA(sym 1)",
    /*  2 */ "Triple-DES(sym 2)",
    /*  3 */ "CAST5(sym 3)",
    /*  4 */ "Blowfish(sym 4)",
    /*  5 */ "Reserved(sym 5)",
    /*  6 */ "Reserved(sym 6)",
    /*  7 */ "AES with 128-bit key(sym 7)",
    /*  8 */ "AES with 192-bit key(sym 8)",
    /*  9 */ "AES with 256-bit key(sym 9)",
    /* 10 */ "Twofish with 256-bit key(sym 10)",
    /* 11 */ "Camellia with 128-bit key(sym 11)",
    /* 12 */ "Camellia with 192-bit key(sym 12)",
    /* 13 */ "Camellia with 256-bit key(sym 13)",
};

// The block size of each cipher, which is its IV length; the reserved 5
// and 6 count as 8.
constexpr std::array<int, 14> IV_LEN = {
    /*  0 */ 0,
    /*  1 */ 8, 8, 8, 8, 8, 8,
    /*  7 */ 16, 16, 16, 16, 16, 16, 16,
};

constexpr std::array<string, 4> COMP_ALGS = {
    /* 0 */ "Uncompressed(comp 0)",
    /* 1 */ "ZIP <RFC1951>(comp 1)",
    /* 2 */ "ZLIB <RFC1950>(comp 2)",
    /* 3 */ "BZip2(comp 3)",
};

constexpr std::array<string, 12> HASH_ALGS = {
    /*  0 */ "unknown(hash 0)",
    /*  1 */ "MD5(hash 1)",
    /*  2 */ "SHA1(hash 2)",
    /*  3 */ "RIPEMD160(hash 3)",
    /*  4 */ "Reserved(hash 4)",
    /*  5 */ "Reserved(hash 5)",
    /*  6 */ "Reserved(hash 6)",
    /*  7 */ "Reserved(hash 7)",
    /*  8 */ "SHA256(hash 8)",
    /*  9 */ "SHA384(hash 9)",
    /* 10 */ "SHA512(hash 10)",
    /* 11 */ "SHA224(hash 11)",
};
// clang-format on

static_assert(PUB_ALGS.size() == 22 && SYM_ALGS.size() == 14 && IV_LEN.size() == 14);
static_assert(COMP_ALGS.size() == 4 && HASH_ALGS.size() == 12);

// The remembered creation times from which expirations are counted.
time_t sig_creation_time;
time_t key_creation_time;

// A name from `names`, or "unknown(KIND N)" for a value past the table.
template <size_t N>
void alg_line(string label, const std::array<string, N>& names, string kind, unsigned int type) {
  print_text(label);
  if (type < N)
    print_text(names[type]);
  else
    print("unknown(%s %d)", kind, static_cast<int>(type));
  print_char('\n');
}

time_t read_time4() {
  time_t t = 0;
  for (int i = 0; i < 4; ++i) t = t * 256 + Getc();
  return t;
}

constexpr std::array<string, 7> WEEKDAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<string, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Converting a time costs far more than the rest of its line, and listings
// repeat the same times (a keyring's certifications are made within seconds
// of one another), so the text of each time is kept by its value: the
// conversion depends on nothing else but the zone, which is fixed for the run.
struct TimeText {
  time_t t;
  size_t len;  // 0: the slot is empty
  char text[48];
};
constexpr size_t TIME_SLOTS = 256;
std::array<TimeText, TIME_SLOTS> time_texts;

// A time as asctime writes it, cut before the year: "Thu Jan  1 00:00:00",
// then " UTC " or the zone name, then the year and the newline.
void time4_base(string str, const time_t* pt) {
  print_char('\t');
  print_text(str);
  print_text(" - ");
  time_t t = *pt;
  TimeText& slot = time_texts[static_cast<uint64_t>(t) % TIME_SLOTS];
  if (slot.len != 0 && slot.t == t) {
    print_bytes(slot.text, slot.len);
    return;
  }
  struct tm tm {};
  if (uflag)
    gmtime_r(&t, &tm);
  else
    localtime_r(&t, &tm);
  // Every value here lies between 1970 and 2242, so the fields are in range.
  string weekday = WEEKDAYS[static_cast<size_t>(tm.tm_wday) % 7];
  string month = MONTHS[static_cast<size_t>(tm.tm_mon) % 12];
  string zone = uflag ? "UTC" : tzname[tm.tm_isdst > 0 ? 1 : 0];
  int n = std::snprintf(slot.text, sizeof slot.text, "%.3s %.3s%3d %.2d:%.2d:%.2d %s %d\n", weekday, month, tm.tm_mday,
                        tm.tm_hour, tm.tm_min, tm.tm_sec, zone, tm.tm_year + 1900);
  if (n > 0 && static_cast<size_t>(n) < sizeof slot.text) {
    slot.t = t;
    slot.len = static_cast<size_t>(n);
    print_bytes(slot.text, slot.len);
    return;
  }
  // A zone name too long to keep.
  slot.len = 0;
  print("%.3s %.3s%3d %.2d:%.2d:%.2d ", weekday, month, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  print_text(zone);
  print(" %d\n", tm.tm_year + 1900);
}

}  // namespace

void types_reset() {
  sig_creation_time = 0;
  key_creation_time = 0;
  for (TimeText& slot : time_texts) slot.len = 0;
  tzset();
}

void pub_algs(unsigned int type) { alg_line("\tPub alg - ", PUB_ALGS, "pub", type); }

void sym_algs(unsigned int type) {
  print_text("\tSym alg - ");
  sym_algs2(type);
  print_char('\n');
}

void sym_algs2(unsigned int type) {
  if (type < SYM_ALGS.size())
    print_text(SYM_ALGS[type]);
  else
    print("unknown(sym %d)", static_cast<int>(type));
}

void comp_algs(unsigned int type) { alg_line("\tComp alg - ", COMP_ALGS, "comp", type); }

void hash_algs(unsigned int type) { alg_line("\tHash alg - ", HASH_ALGS, "hash", type); }

int iv_len(unsigned int type) { return type < IV_LEN.size() ? IV_LEN[type] : 0; }

void time4(string str) {
  time_t t = read_time4();
  time4_base(str, &t);
}

void sig_creation_time4(string str) {
  sig_creation_time = read_time4();
  time4_base(str, &sig_creation_time);
}

void sig_expiration_time4(string str) {
  time_t t = sig_creation_time + read_time4();
  time4_base(str, &t);
}

void key_creation_time4(string str) {
  key_creation_time = read_time4();
  time4_base(str, &key_creation_time);
}

void key_expiration_time4(string str) {
  time_t t = key_creation_time + read_time4();
  time4_base(str, &t);
}

void ver(int old_version, int new_version, int version) {
  print_char('\t');
  if (new_version != -1 && new_version == version)
    print_text("New");
  else if (old_version != -1 && old_version == version)
    print_text("Old");
  else
    print_text("Unknown");
  print(" version(%d)\n", version);
}

void key_id() {
  print_text("\tKey ID - ");
  kdump(8);
  print_char('\n');
}

void fingerprint() {
  print_text("\tFingerprint - ");
  dump(20);
  print_char('\n');
}

namespace {

void s2k_hash_line() {
  print_char('\t');
  hash_algs(static_cast<unsigned int>(Getc()));
}

void s2k_salt_line() {
  print_text("\t\tSalt - ");
  dump(8);
  print_char('\n');
}

// RFC 4880, section 3.7.1.3: the coded count.
void s2k_count_line() {
  int c = Getc();
  int count = (16 + (c & 15)) << ((c >> 4) + 6);
  print("\t\tCount - %d(coded count %d)\n", count, c);
}

}  // namespace

int string_to_key() {
  int has_iv = 1;
  int type = Getc();
  switch (type) {
    case 0:
      print("\tSimple string-to-key(s2k %d):\n", type);
      s2k_hash_line();
      break;
    case 1:
      print("\tSalted string-to-key(s2k %d):\n", type);
      s2k_hash_line();
      s2k_salt_line();
      break;
    case 2: print("\tReserved string-to-key(s2k %d)\n", type); break;
    case 3:
      print("\tIterated and salted string-to-key(s2k %d):\n", type);
      s2k_hash_line();
      s2k_salt_line();
      s2k_count_line();
      break;
    case 101:
      // GnuPG's private extension: secret parts kept elsewhere, no IV.
      print("\tGnuPG string-to-key(s2k %d)\n", type);
      skip(5);
      has_iv = 0;
      break;
    default: print("\tUnknown string-to-key(s2k %d)\n", type); break;
  }
  return has_iv;
}

void multi_precision_integer(string str) {
  int hi = Getc();
  int bits = hi * 256 + Getc();
  int bytes = (bits + 7) / 8;
  // "\t%s(%d bits) - "
  print_char('\t');
  print_text(str);
  print_char('(');
  print_decimal(bits);
  print_text(" bits) - ");
  if (iflag) {
    dump(bytes);
  } else {
    print_text("...");
    skip(bytes);
  }
  print_char('\n');
}
