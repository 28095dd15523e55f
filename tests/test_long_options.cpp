// The long options: --help and --version on standard output, abbreviations,
// and glibc's complaints about a long option it refuses, each followed by
// the whole help on standard error with status 2, the status of a usage
// error (an unknown letter keeps the usage text and status 0).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "harness.h"
#include "version.h"
#include "vorpex.h"

namespace {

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
                         "\t --help    -- displays this help on standard output\n"
                         "\t --version -- displays version on standard output\n";

const std::string VERSION = "vorpex version " VORPEX_RELEASE ", an OpenPGP packet lister; no warranty\n";

const std::string USER_ID = hex("cd 01 41");
const std::string USER_ID_OUT = "New: User ID Packet(tag 13)(1 bytes)\n\tUser ID - A\n";

class LongOptions : public CaseTest {};

TEST_P(LongOptions, RunExactly) { expect_exact(); }

const Case LONG_OPTION_CASES[] = {
    {"--help on standard output", {"--help"}, USER_ID, HELP, "", 0},
    {"--version on standard output", {"--version"}, USER_ID, VERSION, "", 0},
    {"-h keeps standard error", {"-h", "--help"}, "", "", USAGE, 0},
    {"the first of --help and -v decides", {"--help", "-v"}, "", HELP, "", 0},
    {"-v before --help", {"-v", "--help"}, "", "", VERSION, 0},
    {"an abbreviation", {"--vers"}, "", VERSION, "", 0},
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
     {"--he=1"},
     "",
     "",
     "vorpex: option '--help' doesn't allow an argument\n" + HELP,
     2},
    {"an empty name matches every option",
     {"--=1"},
     "",
     "",
     "vorpex: option '--=1' is ambiguous; possibilities: '--json' '--modern' '--help' '--version'\n" + HELP,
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
  EXPECT_EQ(json.out.substr(0, 10), R"({"record":)");
}

// The program's own run, where glibc's getopt_long is the one that parses.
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
