// Compressed data packets. A build without zlib and libbz2 (the minimal
// preset) names the algorithm and ends the run; a build with them (VORPEX_COMPRESSION) lists the
// packets inside for every algorithm and every form of body length, ends
// with its own diagnostics on corrupt or truncated data, and bounds nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoders.h"
#include "harness.h"
#include "packets.h"
#include "vorpex.h"

#ifdef VORPEX_COMPRESSION
#include <bzlib.h>
#include <zlib.h>

#include <stdexcept>
#endif

namespace {

const std::string NO_INFLATE = "vorpex: can't uncompress without zlib/bzip2.\n";
const std::string EOF_MSG = "vorpex: unexpected end of file.\n";
const std::string OLD_COMP = "Old: Compressed Data Packet(tag 8)\n";
const std::string NEW_COMP = "New: Compressed Data Packet(tag 8)\n";

const std::string ALG[] = {
    "\tComp alg - Uncompressed(comp 0)\n",
    "\tComp alg - ZIP <RFC1951>(comp 1)\n",
    "\tComp alg - ZLIB <RFC1950>(comp 2)\n",
    "\tComp alg - BZip2(comp 3)\n",
};

// The packets inside every message made with gpg --sign (see
// data/compressed/README.md), listed with -u.
const std::string SIGNED_MESSAGE =
    "Old: One-Pass Signature Packet(tag 4)(13 bytes)\n"
    "\tNew version(3)\n"
    "\tSig type - Signature of a binary document(0x00).\n"
    "\tHash alg - SHA512(hash 10)\n"
    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
    "\tKey ID - 0x815A4ADEDFE16A15\n"
    "\tNext packet - other than one pass signature\n"
    "Old: Literal Data Packet(tag 11)(47 bytes)\n"
    "\tFormat - binary\n"
    "\tFilename - message.txt\n"
    "\tFile modified time - Mon Jan  1 00:00:00 UTC 2024\n"
    "\tLiteral - ...\n"
    "Old: Signature Packet(tag 2)(179 bytes)\n"
    "\tVer 4 - new\n"
    "\tSig type - Signature of a binary document(0x00).\n"
    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
    "\tHash alg - SHA512(hash 10)\n"
    "\tHashed Sub: unknown(sub 33)(21 bytes)\n"
    "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
    "\t\tTime - Mon Jan  1 00:00:00 UTC 2024\n"
    "\tSub: issuer key ID(sub 16)(8 bytes)\n"
    "\t\tKey ID - 0x815A4ADEDFE16A15\n"
    "\tHash left 2 bytes - 8a de \n"
    "\tRSA m^d mod n(1023 bits) - ...\n"
    "\t\t-> PKCS-1\n";

struct FileCase {
  std::string file;
  int alg;
};

const FileCase SIGNED_FILES[] = {
    {"sign-zip.gpg", 1},  {"sign-zip.asc", 1},   {"sign-zlib.gpg", 2},
    {"sign-zlib.asc", 2}, {"sign-bzip2.gpg", 3}, {"sign-bzip2.asc", 3},
};

void PrintTo(const FileCase& f, std::ostream* os) { *os << f.file; }

std::string file_case_name(const testing::TestParamInfo<FileCase>& info) { return case_name(info.param.file); }

class ByBuild : public CaseTest {};

TEST_P(ByBuild, ListsExactly) { expect_exact(); }

// In both builds: an algorithm beyond the four ends the run as it always did.
const Case UNKNOWN_ALGORITHM_CASES[] = {
    {"algorithm 4, new format", {}, hex("c8 03 04 aa bb"), NEW_COMP + "\tComp alg - unknown(comp 4)\n", NO_INFLATE, 1},
    {"algorithm 110, indeterminate length",
     {},
     hex("a3 6e 00"),
     OLD_COMP + "\tComp alg - unknown(comp 110)\n",
     NO_INFLATE,
     1},
    {"algorithm 255, partial body",
     {},
     hex("c8 e1 ff 00  01 00"),
     "New: Compressed Data Packet(tag 8)(2 bytes) partial start\n\tComp alg - unknown(comp 255)\n",
     NO_INFLATE,
     1},
};

INSTANTIATE_TEST_SUITE_P(UnknownAlgorithm, ByBuild, testing::ValuesIn(UNKNOWN_ALGORITHM_CASES), CaseName());

// ---- a build without compression: the algorithm is named and the run ends ----

class DefaultBuild : public CaseTest {};

TEST_P(DefaultBuild, EndsAtCompressedData) {
  if (compression_built) GTEST_SKIP() << "this build lists inside compressed data";
  expect_exact();
}

const Case DEFAULT_BUILD_CASES[] = {
    {"uncompressed, indeterminate length", {}, hex("a3 00  cd 03 61 62 63"), OLD_COMP + ALG[0], NO_INFLATE, 1},
    {"zip, one-octet length", {}, hex("c8 02 01 03"), NEW_COMP + ALG[1], NO_INFLATE, 1},
    {"zlib, old two-octet length", {}, hex("a1 00 03 02 78 9c"), OLD_COMP + ALG[2], NO_INFLATE, 1},
    {"bzip2, partial body",
     {},
     hex("c8 e1 03 42  01 5a"),
     "New: Compressed Data Packet(tag 8)(2 bytes) partial start\n" + ALG[3],
     NO_INFLATE,
     1},
    {"a packet before the compressed one is listed",
     {},
     hex("cd 03 61 62 63  a3 01 03 00"),
     "New: User ID Packet(tag 13)(3 bytes)\n\tUser ID - abc\n" + OLD_COMP + ALG[1],
     NO_INFLATE,
     1},
    {"a body too short for its algorithm octet", {}, hex("c8 00"), NEW_COMP, EOF_MSG, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, DefaultBuild, testing::ValuesIn(DEFAULT_BUILD_CASES), CaseName());

class DefaultBuildFiles : public testing::TestWithParam<FileCase> {};

TEST_P(DefaultBuildFiles, StopAtTheFirstPacket) {
  if (compression_built) GTEST_SKIP() << "this build lists inside compressed data";
  const FileCase& f = GetParam();
  EXPECT_EQ(run({"-u", test_path("data/compressed/" + f.file)}, ""), (Result{OLD_COMP + ALG[f.alg], NO_INFLATE, 1}));
}

INSTANTIATE_TEST_SUITE_P(Signed, DefaultBuildFiles, testing::ValuesIn(SIGNED_FILES), file_case_name);

// The message of the README's quick start (examples/signed-compressed.asc,
// as gpg 2.2 makes it): its literal data is listed with -l in a build with
// compression, and a build without it stops at the compressed data.
TEST(QuickStartExample, LiteralDataInsideTheCompressedPacket) {
  const std::string listing_inside =
      "Old: One-Pass Signature Packet(tag 4)(13 bytes)\n"
      "\tNew version(3)\n"
      "\tSig type - Signature of a binary document(0x00).\n"
      "\tHash alg - SHA512(hash 10)\n"
      "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
      "\tKey ID - 0x0E7B3BE4C6E144D7\n"
      "\tNext packet - other than one pass signature\n"
      "Old: Literal Data Packet(tag 11)(85 bytes)\n"
      "\tFormat - binary\n"
      "\tFilename - hello.txt\n"
      "\tFile modified time - Fri Jan  3 12:00:00 UTC 2025\n"
      "\tLiteral - Hello! gpg signed this text and compressed it, as it does by default.\n"
      "\n"
      "Old: Signature Packet(tag 2)(435 bytes)\n"
      "\tVer 4 - new\n"
      "\tSig type - Signature of a binary document(0x00).\n"
      "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
      "\tHash alg - SHA512(hash 10)\n"
      "\tHashed Sub: unknown(sub 33)(21 bytes)\n"
      "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
      "\t\tTime - Fri Jan  3 12:00:00 UTC 2025\n"
      "\tSub: issuer key ID(sub 16)(8 bytes)\n"
      "\t\tKey ID - 0x0E7B3BE4C6E144D7\n"
      "\tHash left 2 bytes - 46 f2 \n"
      "\tRSA m^d mod n(3072 bits) - ...\n"
      "\t\t-> PKCS-1\n";
  const Result expected =
      compression_built ? Result{OLD_COMP + ALG[1] + listing_inside, "", 0} : Result{OLD_COMP + ALG[1], NO_INFLATE, 1};
  EXPECT_EQ(run({"-lu", test_path("../examples/signed-compressed.asc")}, ""), expected);
}

#ifdef VORPEX_COMPRESSION

// ---- a build with zlib and libbz2: the packets inside are listed ----

// A piece of the data to compress: octets, or a count of zero octets.
struct Part {
  std::string text;
  size_t zeros = 0;
};

// The parts compressed one after the other as one stream, with algorithm
// `alg` (1 raw deflate, 2 zlib, 3 bzip2; 0 leaves them as they are), without
// ever holding the whole data.
std::string pack_parts(int alg, const std::vector<Part>& parts, int level = 9) {
  static const std::string zero_block(1 << 16, '\0');
  std::string out;
  char buf[1 << 16];
  auto each_piece = [&](auto&& feed) {
    for (const Part& part : parts) {
      if (!part.text.empty()) feed(part.text.data(), part.text.size());
      for (size_t left = part.zeros; left > 0;) {
        size_t n = left < zero_block.size() ? left : zero_block.size();
        feed(zero_block.data(), n);
        left -= n;
      }
    }
  };
  if (alg == 0) {
    each_piece([&](const char* p, size_t n) { out.append(p, n); });
  } else if (alg == 1 || alg == 2) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, alg == 1 ? -MAX_WBITS : MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2");
    auto run_deflate = [&](const char* p, size_t n, int flush) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
      z.avail_in = static_cast<uInt>(n);
      do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        deflate(&z, flush);
        out.append(buf, sizeof buf - z.avail_out);
      } while (z.avail_out == 0);
    };
    each_piece([&](const char* p, size_t n) { run_deflate(p, n, Z_NO_FLUSH); });
    run_deflate(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
  } else {
    bz_stream b{};
    if (BZ2_bzCompressInit(&b, level, 0, 0) != BZ_OK) throw std::runtime_error("BZ2_bzCompressInit");
    auto run_bzip2 = [&](const char* p, size_t n, int action) {
      b.next_in = const_cast<char*>(p);
      b.avail_in = static_cast<unsigned int>(n);
      int r;
      do {
        b.next_out = buf;
        b.avail_out = sizeof buf;
        r = BZ2_bzCompress(&b, action);
        out.append(buf, sizeof buf - b.avail_out);
      } while (action == BZ_FINISH ? r != BZ_STREAM_END : b.avail_in > 0);
    };
    each_piece([&](const char* p, size_t n) { run_bzip2(p, n, BZ_RUN); });
    run_bzip2(nullptr, 0, BZ_FINISH);
    BZ2_bzCompressEnd(&b);
  }
  return out;
}

std::string pack(int alg, const std::string& data) { return pack_parts(alg, {Part{data}}); }

// A compressed packet's body: the algorithm octet and the packed data.
std::string body(int alg, const std::string& data) { return std::string(1, static_cast<char>(alg)) + pack(alg, data); }

// An old-format compressed packet of indeterminate length.
std::string indeterminate(const std::string& body) { return hex("a3") + body; }

// A new-format packet whose body is cut into chunks of 2^`log2` octets, the
// last chunk taking what is left (with a one-, two- or five-octet length).
std::string partial_packet(int tag, const std::string& body, int log2) {
  size_t chunk = size_t{1} << log2;
  std::string out(1, static_cast<char>(0xc0 | tag));
  size_t at = 0;
  for (; body.size() - at > chunk; at += chunk) out += static_cast<char>(0xe0 + log2) + body.substr(at, chunk);
  return out + packet(0, body.substr(at)).substr(1);
}

const std::string USER_ID = hex("cd 03 61 62 63");
const std::string USER_ID_OUT = "New: User ID Packet(tag 13)(3 bytes)\n\tUser ID - abc\n";
const std::string MARKER = hex("ca 03 50 47 50");
const std::string MARKER_OUT = "New: Marker Packet(tag 10)(3 bytes)\n\tString - ...\n";
const std::string CORRUPT = "vorpex: corrupt compressed data.\n";
const std::string TRUNCATED = "vorpex: truncated compressed data.\n";

// A compressed packet of each algorithm holding `inner`, listed as the
// packets of `inner` are when they stand alone.
class EveryAlgorithm : public testing::TestWithParam<int> {};

TEST_P(EveryAlgorithm, ListsThePacketsInsideAsAStreamOfTheirOwn) {
  int alg = GetParam();
  struct Inner {
    std::string name;
    std::string octets;
  };
  // A symmetric-key session key packet whose string-to-key specifier
  // straddles the end of the first block of inflated data, so that more
  // compressed octets are fetched from the outer stream while it is read
  // (octets that do not compress follow it). Its length is reckoned with
  // the octet counter, which must count the inner stream alone meanwhile.
  std::string padding = packet(0, std::string(32768 - 6 - 6, 'p'));
  std::string noise;
  for (unsigned int x = 1; noise.size() < 3000;) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  const Inner inners[] = {
      {"user ID and marker", USER_ID + MARKER},
      {"session key across a block",
       padding + hex("c3 12  04 09  03 08 00 01 02 03 04 05 06 07 60  aa bb cc dd ee") + packet(0, noise)},
      {"partial literal data", hex("cb e3 62 00 00 00 00 00 78 79  e0 7a  00")},
  };
  for (const Inner& in : inners) {
    SCOPED_TRACE(in.name);
    Result alone = run({"-u", "-l"}, in.octets);
    ASSERT_EQ(alone.status, 0) << alone.err;
    for (bool old_format : {false, true}) {
      std::string input = old_format ? indeterminate(body(alg, in.octets)) : packet(8, body(alg, in.octets)) + MARKER;
      std::string out = (old_format ? OLD_COMP : NEW_COMP) + ALG[alg] + alone.out + (old_format ? "" : MARKER_OUT);
      EXPECT_EQ(run({"-u", "-l"}, input), (Result{out, "", 0}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, EveryAlgorithm, testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return std::to_string(info.param); });

// `s` with the octet at `at` (counted from the end when negative) changed.
std::string flip(std::string s, long at) {
  s[static_cast<size_t>(at < 0 ? static_cast<long>(s.size()) + at : at)] ^= 0x55;
  return s;
}

// `s` less its last `n` octets.
std::string cut(const std::string& s, size_t n) { return s.substr(0, s.size() - n); }

class Inflated : public CaseTest {};

TEST_P(Inflated, ListsExactly) { expect_exact(); }

// Raw deflate in stored blocks (RFC 1951, 3.2.4): the header octet (0 not
// the last block, 1 the last), LEN and its complement, the octets.
const std::string STORED_USER_ID = hex("00 05 00 fa ff  cd 03 61 62 63");
const std::string LAST_STORED_USER_ID = hex("01 05 00 fa ff  cd 03 61 62 63");
const std::string EMPTY_LAST_BLOCK = hex("03 00");  // fixed codes, end of block only

const Case INFLATED_CASES[] = {
    // Bodies of every length form.
    {"uncompressed, one-octet length", {}, hex("c8 06 00  cd 03 61 62 63"), NEW_COMP + ALG[0] + USER_ID_OUT, "", 0},
    {"uncompressed, indeterminate length takes the rest of the input",
     {},
     hex("a3 00  cd 03 61 62 63  ca 03 50 47 50"),
     OLD_COMP + ALG[0] + USER_ID_OUT + MARKER_OUT,
     "",
     0},
    {"stored deflate blocks",
     {},
     hex("c8 15 01  00 05 00 fa ff  cd 03 61 62 63  01 05 00 fa ff  ca 03 50 47 50"),
     NEW_COMP + ALG[1] + USER_ID_OUT + MARKER_OUT,
     "",
     0},
    {"further packets after the compressed one",
     {},
     packet(8, body(1, USER_ID)) + MARKER + USER_ID,
     NEW_COMP + ALG[1] + USER_ID_OUT + MARKER_OUT + USER_ID_OUT,
     "",
     0},
    {"a packet before the compressed one is listed",
     {},
     USER_ID + packet(8, body(2, MARKER)),
     USER_ID_OUT + NEW_COMP + ALG[2] + MARKER_OUT,
     "",
     0},
    // A length of 0 still reads the algorithm octet, after the body: the
    // body holds no data, and the next packet follows in the outer stream.
    {"zero length, uncompressed, holds nothing",
     {},
     hex("a1 00 00  00") + USER_ID,
     OLD_COMP + ALG[0] + USER_ID_OUT,
     "",
     0},
    {"zero length, deflate, is truncated data",
     {},
     hex("a1 00 00  01") + EMPTY_LAST_BLOCK + USER_ID,
     OLD_COMP + ALG[1],
     TRUNCATED,
     1},
    {"old format, four-octet length",
     {},
     hex("a2 00 00 00 0b 01") + LAST_STORED_USER_ID + hex("a1 00 06 00  cd 03 61 62 63"),
     OLD_COMP + ALG[1] + USER_ID_OUT + OLD_COMP + ALG[0] + USER_ID_OUT,
     "",
     0},
    {"partial body in chunks of 1 octet, no chunk lines",
     {},
     partial_packet(8, body(2, USER_ID + MARKER), 0) + USER_ID,
     "New: Compressed Data Packet(tag 8)(1 bytes) partial start\n" + ALG[2] + USER_ID_OUT + MARKER_OUT + USER_ID_OUT,
     "",
     0},
    {"partial body in chunks of 4 octets",
     {},
     partial_packet(8, body(3, USER_ID), 2) + MARKER,
     "New: Compressed Data Packet(tag 8)(4 bytes) partial start\n" + ALG[3] + USER_ID_OUT + MARKER_OUT,
     "",
     0},
    {"partial body whose last chunk runs to the end",
     {},
     hex("c8 e0 01  ff ff ff ff ff") + STORED_USER_ID + EMPTY_LAST_BLOCK + MARKER,
     "New: Compressed Data Packet(tag 8)(1 bytes) partial start\n" + ALG[1] + USER_ID_OUT,
     "",
     0},
    {"body of length 0xFFFFFFFF runs to the end",
     {},
     hex("c8 ff ff ff ff ff  01") + STORED_USER_ID + EMPTY_LAST_BLOCK + MARKER,
     NEW_COMP + ALG[1] + USER_ID_OUT,
     "",
     0},

    // The end of the inner stream.
    {"empty inflated data lists nothing", {}, packet(8, body(1, "")) + MARKER, NEW_COMP + ALG[1] + MARKER_OUT, "", 0},
    {"octets after the compressed data are passed over",
     {},
     packet(8, body(2, USER_ID) + hex("de ad be ef")) + MARKER,
     NEW_COMP + ALG[2] + USER_ID_OUT + MARKER_OUT,
     "",
     0},
    {"a packet inside that runs to the end ends the inner listing",
     {},
     packet(8, body(1, hex("b7 61 62 63"))) + MARKER,
     NEW_COMP + ALG[1] + "Old: User ID Packet(tag 13)(until eof)\n\tUser ID - \n" + MARKER_OUT,
     "",
     0},
    {"inflated data ending inside a packet",
     {},
     packet(8, body(1, hex("cd 05 61 62"))) + MARKER,
     NEW_COMP + ALG[1] + "New: User ID Packet(tag 13)(5 bytes)\n\tUser ID - ab",
     EOF_MSG,
     1},
    {"inflated data ending inside a header",
     {},
     packet(8, body(3, hex("cd"))) + MARKER,
     NEW_COMP + ALG[3] + "New: ",
     EOF_MSG,
     1},

    // Corrupt data, after whatever came before it.
    {"raw deflate with a reserved block type",
     {},
     hex("c8 0c 01") + STORED_USER_ID + hex("07") + MARKER,
     NEW_COMP + ALG[1] + USER_ID_OUT,
     CORRUPT,
     1},
    {"stored block whose length check fails", {}, hex("c8 06 01  01 05 00 00 00"), NEW_COMP + ALG[1], CORRUPT, 1},
    {"zlib header check fails", {}, hex("c8 03 02  78 00"), NEW_COMP + ALG[2], CORRUPT, 1},
    {"zlib check value wrong", {}, packet(8, flip(body(2, USER_ID), -1)), NEW_COMP + ALG[2] + USER_ID_OUT, CORRUPT, 1},
    {"bzip2 signature wrong", {}, packet(8, flip(body(3, USER_ID), 3)), NEW_COMP + ALG[3], CORRUPT, 1},
    {"bzip2 block check wrong", {}, packet(8, flip(body(3, USER_ID), 11)), NEW_COMP + ALG[3] + USER_ID_OUT, CORRUPT, 1},

    // Truncated data: the body ends before the compressed data does.
    {"raw deflate ends with its body",
     {},
     hex("c8 0b 01") + STORED_USER_ID + MARKER,
     NEW_COMP + ALG[1] + USER_ID_OUT,
     TRUNCATED,
     1},
    {"zlib check value missing",
     {},
     packet(8, cut(body(2, USER_ID), 4)) + MARKER,
     NEW_COMP + ALG[2] + USER_ID_OUT,
     TRUNCATED,
     1},
    {"bzip2 cut in its end-of-stream marker",
     {},
     packet(8, cut(body(3, USER_ID), 8)) + MARKER,
     NEW_COMP + ALG[3] + USER_ID_OUT,
     TRUNCATED,
     1},
    {"bzip2 cut in its first block",
     {},
     packet(8, cut(body(3, USER_ID), 20)) + MARKER,
     NEW_COMP + ALG[3],
     TRUNCATED,
     1},
    {"zlib body of one octet", {}, hex("c8 02 02 78") + MARKER, NEW_COMP + ALG[2], TRUNCATED, 1},
    {"input ends inside a body with a length",
     {},
     hex("c8 10 01") + STORED_USER_ID,
     NEW_COMP + ALG[1] + USER_ID_OUT,
     TRUNCATED,
     1},
    {"input ends inside an indeterminate body",
     {},
     hex("a3 01") + STORED_USER_ID,
     OLD_COMP + ALG[1] + USER_ID_OUT,
     TRUNCATED,
     1},
    {"input ends inside a partial chunk",
     {},
     hex("c8 e2 01 00 05 00  e3 fa ff"),
     "New: Compressed Data Packet(tag 8)(4 bytes) partial start\n" + ALG[1],
     TRUNCATED,
     1},
    // A chunk length is framing: cut there, the input ends as anywhere else.
    {"input ends before a chunk length",
     {},
     hex("c8 e2 01 00 05 00"),
     "New: Compressed Data Packet(tag 8)(4 bytes) partial start\n" + ALG[1],
     EOF_MSG,
     1},
    {"input ends inside the rest of a body after the data",
     {},
     hex("c8 10 01") + STORED_USER_ID + EMPTY_LAST_BLOCK,
     NEW_COMP + ALG[1] + USER_ID_OUT,
     EOF_MSG,
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, Inflated, testing::ValuesIn(INFLATED_CASES), CaseName());

class SignedFiles : public testing::TestWithParam<FileCase> {};

TEST_P(SignedFiles, ListThePacketsInside) {
  const FileCase& f = GetParam();
  EXPECT_EQ(run({"-u", test_path("data/compressed/" + f.file)}, ""),
            (Result{OLD_COMP + ALG[f.alg] + SIGNED_MESSAGE, "", 0}));
}

INSTANTIATE_TEST_SUITE_P(Signed, SignedFiles, testing::ValuesIn(SIGNED_FILES), file_case_name);

TEST(PipedFile, ListsThePartialLiteralInsideWithItsChunks) {
  std::string out = OLD_COMP + ALG[2] + SIGNED_MESSAGE.substr(0, SIGNED_MESSAGE.find("Old: Literal")) +
                    "New: Literal Data Packet(tag 11)(8192 bytes) partial start\n"
                    "\tFormat - binary\n"
                    "\tFilename - piped.txt\n"
                    "\tFile modified time - Mon Jan  1 00:00:00 UTC 2024\n"
                    "\tLiteral - ...\n";
  for (int i = 0; i < 9; ++i) out += "New: \t(8192 bytes) partial continue\n";
  out +=
      "New: \t(2048 bytes) partial continue\n"
      "New: \t(1024 bytes) partial continue\n"
      "New: \t(512 bytes) partial continue\n"
      "New: \t(511 bytes) partial end\n";
  std::string sig = SIGNED_MESSAGE.substr(SIGNED_MESSAGE.find("Old: Signature"));
  sig.replace(sig.find("8a de"), 5, "48 fc");
  sig.replace(sig.find("1023 bits"), 9, "1021 bits");
  EXPECT_EQ(run({"-u", test_path("data/compressed/piped-zlib.gpg")}, ""), (Result{out + sig, "", 0}));
}

// `levels` compressed packets of algorithm `alg` one inside the other, each
// followed by a user ID in the stream that holds it; the innermost holds a
// marker.
std::string nest(int levels, int alg) {
  std::string s = MARKER;
  for (int i = 0; i < levels; ++i) s = packet(8, body(alg, s)) + USER_ID;
  return s;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class Nesting : public testing::TestWithParam<int> {};

TEST_P(Nesting, ListsUpToTheBoundAndSkipsPastIt) {
  int alg = GetParam();
  std::string open = repeat(NEW_COMP + ALG[alg], MAX_COMPRESSION_NESTING);
  EXPECT_EQ(run({}, nest(MAX_COMPRESSION_NESTING, alg)),
            (Result{open + MARKER_OUT + repeat(USER_ID_OUT, MAX_COMPRESSION_NESTING), "", 0}));
  // One level more: the innermost packet is named and its body skipped, and
  // the listing goes on after it at every level.
  EXPECT_EQ(run({}, nest(MAX_COMPRESSION_NESTING + 1, alg)),
            (Result{open + NEW_COMP + ALG[alg] + repeat(USER_ID_OUT, MAX_COMPRESSION_NESTING + 1),
                    "vorpex: compressed data nested too deeply.\n", 0}));
}

// bzip2 streams of 900,000-octet blocks take the most memory: the arena
// holds one for every level.
INSTANTIATE_TEST_SUITE_P(Algorithms, Nesting, testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(NestingPastTheBound, SkipsEveryFormOfBody) {
  // Inside the eighth stream: a partial body, then one that runs to the end.
  std::string inner = partial_packet(8, body(1, USER_ID), 1) + MARKER + indeterminate(body(0, USER_ID + MARKER));
  std::string input = inner;
  for (int i = 0; i < MAX_COMPRESSION_NESTING; ++i) input = packet(8, body(0, input));
  std::string out = repeat(NEW_COMP + ALG[0], MAX_COMPRESSION_NESTING) +
                    "New: Compressed Data Packet(tag 8)(2 bytes) partial start\n" + ALG[1] + MARKER_OUT + OLD_COMP +
                    ALG[0];
  EXPECT_EQ(run({}, input), (Result{out, repeat("vorpex: compressed data nested too deeply.\n", 2), 0}));
}

// A tiny input that inflates to 100 MiB: a literal data packet of zeros and
// a user ID after it. It is listed as it is inflated, in fixed memory.
class Bomb : public testing::TestWithParam<int> {};

TEST_P(Bomb, ListsWhatFollowsTheInflatedZeros) {
  int alg = GetParam();
  constexpr size_t ZEROS = size_t{100} << 20;
  std::string literal = hex("cb ff") + std::string{0x06, 0x40, 0x00, 0x06} + hex("62 00 00 00 00 00");
  static_assert(ZEROS + 6 == 0x06400006);
  std::string compressed = pack_parts(alg, {{literal}, {"", ZEROS}, {USER_ID}});
  EXPECT_LT(compressed.size(), size_t{200} << 10);
  std::string out = NEW_COMP + ALG[alg] +
                    "New: Literal Data Packet(tag 11)(104857606 bytes)\n"
                    "\tFormat - binary\n"
                    "\tFilename - \n"
                    "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n"
                    "\tLiteral - ...\n" +
                    USER_ID_OUT + MARKER_OUT;
  EXPECT_EQ(run({"-u"}, packet(8, std::string(1, static_cast<char>(alg)) + compressed) + MARKER), (Result{out, "", 0}));
}

INSTANTIATE_TEST_SUITE_P(Algorithms, Bomb, testing::Values(1, 2, 3),
                         [](const auto& info) { return std::to_string(info.param); });

// GnuPG's test message of a literal data packet whose old-format length is
// 0xFFFFFFFF, inside bzip2 data, then its signature: the modern listing
// takes the length as the fixed one it is (RFC 4880, 4.2.1) and lists the
// signature after the 4 GiB of zeros; the classic listing stops at them.
TEST(LongBodyInside, FourGigabytePacket) {
  const std::string file = test_path("corpus/gnupg/tests_openpgp_4gb-packet.asc");
  Result r = run({"--modern", "-u", file}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Old: Literal Data Packet(tag 11)(4294967295 bytes)\n"), std::string::npos) << r.out;
  EXPECT_TRUE(
      r.out.ends_with("Old: Signature Packet(tag 2)(284 bytes)\n"
                      "\tVer 4 - new\n"
                      "\tSig type - Signature of a binary document(0x00).\n"
                      "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
                      "\tHash alg - SHA256(hash 8)\n"
                      "\tHashed Sub: signature creation time(sub 2)(4 bytes)\n"
                      "\t\tTime - Fri Aug 21 12:06:35 UTC 2015\n"
                      "\tSub: issuer key ID(sub 16)(8 bytes)\n"
                      "\t\tKey ID - 0xE149B3889E4DA08C\n"
                      "\tHash left 2 bytes - fe 34 \n"
                      "\tRSA m^d mod n(2048 bits) - ...\n"
                      "\t\t-> PKCS-1\n"))
      << r.out;
  r = run({"-u", file}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      r.out.ends_with("Old: Literal Data Packet(tag 11)(until eof)\n"
                      "\tFormat - binary\n"
                      "\tFilename - zeros\n"
                      "\tFile modified time - Fri Aug 21 12:05:52 UTC 2015\n"
                      "\tLiteral - ...\n"))
      << r.out;
}

#endif  // VORPEX_COMPRESSION

}  // namespace
