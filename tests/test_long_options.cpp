// The long options: --help and --version on standard output, abbreviations,
// and glibc's complaints about a long option it refuses, each followed by
// the whole help on standard error with status 2, the status of a usage
// error (an unknown letter keeps the usage text and status 0).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#ifdef VORPEX_COMPRESSION
#include <bzlib.h>
#include <zlib.h>
#endif
#ifdef VORPEX_DIGESTS
#include <nettle/version.h>
#endif

#include "harness.h"
#include "version.h"
#include "vorpex.h"

namespace {

// Expected on standard error for -h and after each complaint about a refused option. HELP begins
// with the same text, so a change to one option line here changes both expectations.
const std::string USAGE =
    "vorpex -h|-v\n"
    "vorpex [-agilmpu] [PGPfile]\n"
    "\t -h -- displays this help\n"
    "\t -v -- displays version\n"
    "\t -a -- accepts ASCII input only\n"
    "\t -g -- selects alternate dump format\n"
    "\t -i -- dumps integer packets\n"
    "\t -l -- dumps literal packets\n"
    "\t -m -- dumps marker packets\n"
    "\t -p -- dumps private packets\n"
    "\t -u -- displays UTC time\n";

const std::string HELP = USAGE +
                         "Long options:\n"
                         "\t --json    -- lists as JSON Lines, one record per packet (implies --modern)\n"
                         "\t --modern  -- names and decodes RFC 9580, LibrePGP and post-quantum packets\n" +
                         (digests_built ? "\t             with the computed fingerprint and key ID of each key\n"
                                        : "\t             (computed fingerprints need a build with VORPEX_DIGESTS)\n") +
                         "\t --hex     -- shows every octet under its line, with its offset (implies --modern)\n"
                         "\t --help    -- displays this help on standard output\n"
                         "\t --version -- displays version on standard output\n";

const std::string VERSION = "vorpex version " VORPEX_RELEASE ", an OpenPGP packet lister; no warranty\n";

// The lines that --version writes after the version line, for each build:
// @ZLIB@, @BZIP2@ and @NETTLE@ stand for the libraries' versions.
struct FeatureLines {
  bool compression;
  bool digests;
  std::string text;
};
const FeatureLines FEATURE_LINES[] = {
    {false, false,
     "Features: none\n"
     "Compression: absent (compressed data ends the listing; a build with zlib and libbz2 lists it)\n"
     "Digests: absent (no computed fingerprints; a build with Nettle computes them)\n"},
    {true, false,
     "Features: compression\n"
     "Compression: zlib @ZLIB@, libbz2 @BZIP2@ (lists inside compressed data)\n"
     "Digests: absent (no computed fingerprints; a build with Nettle computes them)\n"},
    {false, true,
     "Features: digests\n"
     "Compression: absent (compressed data ends the listing; a build with zlib and libbz2 lists it)\n"
     "Digests: Nettle @NETTLE@ (computed fingerprints and key IDs in the modern listing)\n"},
    {true, true,
     "Features: compression digests\n"
     "Compression: zlib @ZLIB@, libbz2 @BZIP2@ (lists inside compressed data)\n"
     "Digests: Nettle @NETTLE@ (computed fingerprints and key IDs in the modern listing)\n"},
};

[[maybe_unused]] void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// This build's feature lines. zlib's version is the one its header names
// (the library's own in a build against it); libbz2 reports its version
// and date ("1.0.8, 13-Jul-2019"), of which the lines give the version.
std::string build_feature_lines() {
  std::string text;
  for (const FeatureLines& f : FEATURE_LINES)
    if (f.compression == compression_built && f.digests == digests_built) text = f.text;
#ifdef VORPEX_COMPRESSION
  std::string bzip2 = BZ2_bzlibVersion();
  replace_all(text, "@ZLIB@", ZLIB_VERSION);
  replace_all(text, "@BZIP2@", bzip2.substr(0, bzip2.find(',')));
#endif
#ifdef VORPEX_DIGESTS
  replace_all(text, "@NETTLE@", std::to_string(NETTLE_VERSION_MAJOR) + "." + std::to_string(NETTLE_VERSION_MINOR));
#endif
  return text;
}

// --version: the version line, then the build's features.
const std::string LONG_VERSION = VERSION + build_feature_lines();

// 0xcd is 0xc0 for the new packet format plus tag 13, 01 is the body length and 41 is "A". The
// --help and --version cases pass it as input too, and expect no listing of it.
const std::string USER_ID = hex("cd 01 41");
const std::string USER_ID_OUT = "New: User ID Packet(tag 13)(1 bytes)\n\tUser ID - A\n";

class LongOptions : public CaseTest {};

TEST_P(LongOptions, RunExactly) { expect_exact(); }

const Case LONG_OPTION_CASES[] = {
    {"--help on standard output", {"--help"}, USER_ID, HELP, "", 0},
    {"--version on standard output", {"--version"}, USER_ID, LONG_VERSION, "", 0},
    {"-h keeps standard error", {"-h", "--help"}, "", "", USAGE, 0},
    {"the first of --help and -v decides", {"--help", "-v"}, "", HELP, "", 0},
    {"-v before --help", {"-v", "--help"}, "", "", VERSION, 0},
    {"an abbreviation", {"--vers"}, "", LONG_VERSION, "", 0},
    {"-v is the version line alone", {"-v", "--version"}, "", "", VERSION, 0},
    {"the first of --version and -v decides", {"--version", "-v"}, "", LONG_VERSION, "", 0},
    {"--modern alone lists text", {"--modern"}, USER_ID, USER_ID_OUT, "", 0},
    // An unknown letter keeps the usage text and status 0, also beside
    // long options.
    {"an unknown letter after --json", {"--json", "-x"}, USER_ID, "", "vorpex: invalid option -- 'x'\n" + USAGE, 0},
    {"a mistyped --json lists nothing", {"--jsno"}, USER_ID, "", "vorpex: unrecognized option '--jsno'\n" + HELP, 2},
    {"a refused option after the operand",
     {"in.gpg", "--modrn"},
     "",
     "",
     "vorpex: unrecognized option '--modrn'\n" + HELP,
     2},
    {"unknown", {"--jason"}, USER_ID, "", "vorpex: unrecognized option '--jason'\n" + HELP, 2},
    {"unknown with a value", {"--x=1"}, "", "", "vorpex: unrecognized option '--x=1'\n" + HELP, 2},
    {"a value refused", {"--json=yes"}, "", "", "vorpex: option '--json' doesn't allow an argument\n" + HELP, 2},
    {"a value refused, named in full",
     {"--hel=1"},
     "",
     "",
     "vorpex: option '--help' doesn't allow an argument\n" + HELP,
     2},
    {"an empty name matches every option",
     {"--=1"},
     "",
     "",
     "vorpex: option '--=1' is ambiguous; possibilities: '--json' '--modern' '--help' '--version' '--hex'\n" + HELP,
     2},
    {"a refused option decides before a later -v",
     {"--jason", "-v"},
     "",
     "",
     "vorpex: unrecognized option '--jason'\n" + HELP,
     2},
};

INSTANTIATE_TEST_SUITE_P(Cases, LongOptions, testing::ValuesIn(LONG_OPTION_CASES), CaseName());

// An abbreviation of --json lists as JSON.
TEST(LongOptionsJson, Abbreviation) {
  Result json = run({"--json"}, USER_ID);
  EXPECT_EQ(run({"--js"}, USER_ID), json);
  // Equality alone would also hold if both spellings listed plain text, so the first 10 characters
  // are checked to be the start of a JSON record.
  EXPECT_EQ(json.out.substr(0, 10), R"({"record":)");
}

// The feature lines name what the build lists, and every library version
// is filled in.
TEST(LongOptionsVersion, FeatureLines) {
  const std::string lines = build_feature_lines();
  EXPECT_EQ(lines.find('@'), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Features: none\n") == 0, !compression_built && !digests_built) << lines;
  EXPECT_EQ(lines.find(" compression") != std::string::npos, compression_built) << lines;
  EXPECT_EQ(lines.find("Digests: absent") == std::string::npos, digests_built) << lines;
}

// The program's own run, where glibc's getopt_long is the one that parses;
// in a static program the libraries' versions are the ones of their headers.
TEST(LongOptionsProcess, Version) {
  EXPECT_EQ(run_process({"--version"}, ""), (Result{LONG_VERSION, "", 0}));
  EXPECT_EQ(run_process({"-v"}, ""), (Result{"", VERSION, 0}));
}

TEST(LongOptionsProcess, HelpAndComplaint) {
  EXPECT_EQ(run_process({"--help"}, ""), (Result{HELP, "", 0}));
  EXPECT_EQ(run_process({"--json=1"}, ""),
            (Result{"", "vorpex: option '--json' doesn't allow an argument\n" + HELP, 2}));
  EXPECT_EQ(run_process({"--jsno", "x.asc"}, ""), (Result{"", "vorpex: unrecognized option '--jsno'\n" + HELP, 2}));
}

// --help and --version write to standard output; a write that fails there
// is reported with status 1 ("vorpex --help >/dev/full"). -h and -v write
// to standard error and are not concerned.
TEST(LongOptionsProcess, WriteErrorOfHelpAndVersion) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const std::vector<std::string> asked[] = {{"--help"}, {"--version"}, {"--vers"}};
  for (const std::vector<std::string>& args : asked) {
    FILE* err = std::tmpfile();
    FILE* in = file_with("");
    pid_t pid = spawn(args, fileno(in), full, fileno(err));
    EXPECT_EQ(wait_for(pid), 1) << args[0];
    EXPECT_EQ(slurp(err), "vorpex: write error: No space left on device.\n") << args[0];
    std::fclose(in);
    std::fclose(err);
  }
  close(full);
}

// The same in-process, on a stream whose writes fail.
TEST(LongOptionsWriteError, InProcess) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  FILE* in = file_with("");
  FILE* err = std::tmpfile();
  Argv argv("vorpex", {"--help"});
  EXPECT_EQ(vorpex_run(argv.argc(), argv.argv(), in, full, err), 1);
  EXPECT_EQ(slurp(err), "vorpex: write error: No space left on device.\n");
  std::fclose(full);
  std::fclose(in);
  std::fclose(err);
}

}  // namespace
