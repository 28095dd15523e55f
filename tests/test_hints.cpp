// Hints: with standard error on a terminal, a classic listing that met what
// only --modern or another build lists ends with one line on standard error
// that says so, after every diagnostic. The listing, the diagnostics and
// the status are those of the same run with standard error on a file, and
// that run (as every test of the classic listing) never has the line.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "harness.h"
#include "radix64.h"
#include "vorpex.h"

namespace {

// Runs the built program with its standard error on a pseudo-terminal (raw,
// so that the line discipline adds no carriage returns), or on a file when
// `terminal` is false, and its standard output on a file.
Result run_with_errors_on(bool terminal, const std::vector<std::string>& args, const std::string& input) {
  if (!terminal) {
    FILE* in = file_with(input);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Result r;
    r.status = wait_for(spawn(args, fileno(in), fileno(out), fileno(err)));
    r.out = slurp(out);
    r.err = slurp(err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return r;
  }
  int reader = -1;
  int writer = -1;
  if (openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  termios t{};
  tcgetattr(writer, &t);
  cfmakeraw(&t);
  tcsetattr(writer, TCSANOW, &t);
  FILE* in = file_with(input);
  FILE* out = std::tmpfile();
  pid_t pid = spawn(args, fileno(in), fileno(out), writer, "vorpex", reader);
  close(writer);
  Result r;
  r.err = read_until_closed(reader);
  close(reader);
  r.status = wait_for(pid);
  r.out = slurp(out);
  std::fclose(in);
  std::fclose(out);
  return r;
}

const std::string MODERN =
    "vorpex: hint: the input uses OpenPGP features newer than RFC 4880; use --modern to list them.\n";
const std::string ARMOR =
    "vorpex: hint: the input holds further armored blocks, which were not read; use --modern to list them.\n";
const std::string MODERN_AND_ARMOR =
    "vorpex: hint: the input uses OpenPGP features newer than RFC 4880 and holds further armored blocks;"
    " use --modern to list them.\n";
const std::string COMPRESSION =
    "vorpex: hint: this build does not list inside compressed data; use a build with zlib and libbz2 (see "
    "README).\n";
const std::string COMPRESSION_AND_MODERN =
    "vorpex: hint: this build does not list inside compressed data, nor what is newer than RFC 4880;"
    " use --modern in a build with zlib and libbz2 (see README).\n";

const std::string USER_ID = hex("cd 01 41");
const std::string ED25519_KEY = read_test_file("corpus/gnupg/tests_openpgp_samplekeys_eddsa-sample-1-pub.asc");
// A stored deflate block around a user ID.
const std::string COMPRESSED = hex("c8 0b 01  01 05 00 fa ff  cd 03 41 42 43");

struct HintCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string hint;  // the line at the end on a terminal; empty: none
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

const HintCase HINT_CASES[] = {
    {"gpg's Ed25519 key: unknown(pub 22)", {}, ED25519_KEY, MODERN},
    {"a v6 key: after the fatal unknown version", {}, hex("98 01 06"), MODERN},
    {"a v6 key from RFC 9580",
     {},
     read_test_file("corpus/rnp/src_tests_data_RFC9580_A.3.transferable-pubkey-v6.asc"),
     MODERN},
    {"a v6 session key, its Key ID a fingerprint", {}, hex("c1 0d 06  01 02 03 04 05 06 07 08  01 00 08 ff"), MODERN},
    {"an ECDH session key shown as PKCS-1", {}, hex("c1 0c 03  01 02 03 04 05 06 07 08  12 aa bb"), MODERN},
    {"a v6 session key and v2 encrypted data from RFC 9580",
     {},
     read_test_file("corpus/rnp/src_tests_data_RFC9580_A.8.5-v6pkesk-v2seipd"),
     MODERN},
    {"a v2 encrypted data packet", {}, hex("d2 02 02 00"), MODERN},
    {"a v5 signature", {}, hex("c2 01 05"), MODERN},
    {"a v6 one-pass signature", {}, hex("c4 0d 06 00 08 01  01 02 03 04 05 06 07 08  01"), MODERN},
    {"issuer fingerprint subpacket", {}, hex("c2 10 04 00 01 08  00 03  02 21 00  00 00  aa bb  00 08 ff"), MODERN},
    {"SHA3-256", {}, hex("c4 0d 03 00 0c 01  01 02 03 04 05 06 07 08  01"), MODERN},
    {"the padding packet's tag", {}, hex("d5 01 00"), MODERN},
    // A v4 signature whose hashed area holds one subpacket.
    {"features: SEIPD v2", {}, hex("c2 10 04 00 01 08  00 03  02 1e 09  00 00  aa bb  00 08 ff"), MODERN},
    {"key flags: timestamping in the second octet",
     {},
     hex("c2 11 04 00 01 08  00 04  03 1b 02 08  00 00  aa bb  00 08 ff"),
     MODERN},
    {"Argon2 in a v4 symmetric session key", {}, hex("c3 04 04 07 04 00"), MODERN},
    {"two armored blocks", {}, armor(USER_ID) + armor(USER_ID), ARMOR},
    {"a key and two blocks", {}, ED25519_KEY + armor(USER_ID), MODERN_AND_ARMOR},
    {"a block with no line end after it", {}, armor(USER_ID) + "-----BEGIN PGP MESSAGE-----", ARMOR},
    {"a bare opening line after the block", {}, armor(USER_ID) + "text\n-----BEGIN PGP\n", ARMOR},
    // No hint: the classic listing lists all of it.
    {"an RFC 4880 user ID", {}, USER_ID, ""},
    {"one block and a clear-signed opening line", {}, armor(USER_ID) + "-----BEGIN PGP SIGNED MESSAGE-----\n", ""},
    {"one block and an indented opening line", {}, armor(USER_ID) + " -----BEGIN PGP MESSAGE-----\n", ""},
    {"a reserved subpacket type", {}, hex("c2 10 04 00 01 08  00 03  02 24 00  00 00  aa bb  00 08 ff"), ""},
    // The values left to private use are only named by the modern listing.
    {"a private subpacket type", {}, hex("c2 10 04 00 01 08  00 03  02 64 00  00 00  aa bb  00 08 ff"), ""},
    {"a private hash algorithm", {}, hex("c4 0d 03 00 64 01  01 02 03 04 05 06 07 08  01"), ""},
    {"a private revocation reason", {}, hex("c2 11 04 20 01 08  00 04  03 1d 64 41  00 00  aa bb  00 08 ff"), ""},
    {"features: modification detection", {}, hex("c2 10 04 00 01 08  00 03  02 1e 01  00 00  aa bb  00 08 ff"), ""},
    {"key flags: one octet", {}, hex("c2 10 04 00 01 08  00 03  02 1b 03  00 00  aa bb  00 08 ff"), ""},
    // The modern listings list it themselves.
    {"--modern", {"--modern"}, ED25519_KEY + armor(USER_ID), ""},
    {"--json", {"--json"}, hex("98 01 06"), ""},
};

class Hints : public testing::TestWithParam<HintCase> {};

TEST_P(Hints, OnATerminalOnly) {
  const HintCase& c = GetParam();
  Result redirected = run_with_errors_on(false, c.args, c.input);
  EXPECT_EQ(redirected.err.find("hint:"), std::string::npos);
  Result want = redirected;
  want.err += c.hint;
  EXPECT_EQ(run_with_errors_on(true, c.args, c.input), want);
  // In-process, standard error is a file.
  EXPECT_EQ(run(c.args, c.input), run_process(c.args, c.input));
}

INSTANTIATE_TEST_SUITE_P(Cases, Hints, testing::ValuesIn(HINT_CASES), CaseName());

// Compressed data: the default build stops there, and says what lists it;
// a build with zlib and libbz2 lists inside and has nothing to say.
TEST(HintsCompression, WhereTheBuildStops) {
  Result redirected = run_with_errors_on(false, {}, COMPRESSED);
  Result want = redirected;
  if (!compression_built) {
    ASSERT_EQ(redirected.err, "vorpex: can't uncompress without zlib/bzip2.\n");
    want.err += COMPRESSION;
  }
  EXPECT_EQ(run_with_errors_on(true, {}, COMPRESSED), want);
  // With a value that --modern names before it, one line says both.
  Result both = run_with_errors_on(false, {}, hex("d5 01 00") + COMPRESSED);
  want = both;
  want.err += compression_built ? MODERN : COMPRESSION_AND_MODERN;
  EXPECT_EQ(run_with_errors_on(true, {}, hex("d5 01 00") + COMPRESSED), want);
}

}  // namespace
