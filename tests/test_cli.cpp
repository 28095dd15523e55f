// The command line: options and their order, the usage text and the version
// line, the file operand, the program name in diagnostics, read and write
// errors, and the reset of all state between in-process runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "harness.h"
#include "radix64.h"
#include "streams.h"
#include "test_paths.h"
#include "version.h"

namespace {

std::string usage_text(const std::string& prog) {
  return prog + " -h|-v\n" + prog +
         " [-agilmpu] [PGPfile]\n"
         "\t -h -- displays this help\n"
         "\t -v -- displays version\n"
         "\t -a -- accepts ASCII input only\n"
         "\t -g -- selects alternate dump format\n"
         "\t -i -- dumps integer packets\n"
         "\t -l -- dumps literal packets\n"
         "\t -m -- dumps marker packets\n"
         "\t -p -- dumps private packets\n"
         "\t -u -- displays UTC time\n";
}

std::string version_line(const std::string& prog) {
  return prog + " version " VORPEX_RELEASE ", an OpenPGP packet lister; no warranty\n";
}

const std::string USAGE = usage_text("vorpex");
const std::string VERSION = version_line("vorpex");
const std::string EOF_MSG = "vorpex: unexpected end of file.\n";

// A public-key encrypted session key whose one integer shows "-i".
const std::string PKESK = hex(R"(
  c1 0e                      # new format, tag 1, 14 octets
  03 01 23 45 67 89 ab cd ef # version 3, key ID
  01 00 10 ab cd             # RSA, a 16-bit integer
)");
const std::string PKESK_HEAD =
    "New: Public-Key Encrypted Session Key Packet(tag 1)(14 bytes)\n"
    "\tNew version(3)\n"
    "\tKey ID - 0x0123456789ABCDEF\n"
    "\tPub alg - RSA Encrypt or Sign(pub 1)\n";
const std::string PKESK_TAIL = "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n";
const std::string PKESK_SHOWN = PKESK_HEAD + "\tRSA m^e mod n(16 bits) - ab cd \n" + PKESK_TAIL;
const std::string PKESK_HIDDEN = PKESK_HEAD + "\tRSA m^e mod n(16 bits) - ...\n" + PKESK_TAIL;

const std::string RESERVED = hex("80 00");
const std::string RESERVED_OUT = "Old: Reserved(tag 0)(0 bytes)\n";

const Case OPTION_CASES[] = {
    {"no arguments reads standard input", {}, RESERVED, RESERVED_OUT, "", 0},
    {"-h", {"-h"}, RESERVED, "", USAGE, 0},
    {"-v", {"-v"}, RESERVED, "", VERSION, 0},
    {"-hv is the usage text", {"-hv"}, "", "", USAGE, 0},
    {"-vh is the version line", {"-vh"}, "", "", VERSION, 0},
    {"-h -v is the usage text", {"-h", "-v"}, "", "", USAGE, 0},
    {"unknown letter", {"-x"}, RESERVED, "", "vorpex: invalid option -- 'x'\n" + USAGE, 0},
    {"unknown letter after a known one", {"-ix"}, RESERVED, "", "vorpex: invalid option -- 'x'\n" + USAGE, 0},
    {"unknown letter before -v", {"-xv"}, "", "", "vorpex: invalid option -- 'x'\n" + USAGE, 0},
    {"-v before an unknown letter", {"-vx"}, "", "", VERSION, 0},
    {"-h before an unknown letter", {"-hx"}, "", "", USAGE, 0},
    {"a question mark is an unknown letter", {"-?"}, "", "", "vorpex: invalid option -- '?'\n" + USAGE, 0},
    {"-ai refuses binary input", {"-ai"}, PKESK, "", "vorpex: binary input is not allowed.\n", 1},
    {"-ai lists armored input with integers", {"-ai"}, armor(PKESK), PKESK_SHOWN, "", 0},
    {"-ia is the same", {"-i", "-a"}, armor(PKESK), PKESK_SHOWN, "", 0},
    {"integers hidden without -i", {}, PKESK, PKESK_HIDDEN, "", 0},
    {"-i", {"-i"}, PKESK, PKESK_SHOWN, "", 0},
    {"-i twice", {"-i", "-i"}, PKESK, PKESK_SHOWN, "", 0},
    {"-ii", {"-ii"}, PKESK, PKESK_SHOWN, "", 0},
    {"operand - names a file", {"-"}, RESERVED, "", "vorpex: can't open -.\n", 1},
    {"missing file", {"no such file.gpg"}, RESERVED, "", "vorpex: can't open no such file.gpg.\n", 1},
    {"-- ends the options", {"--", "-i"}, RESERVED, "", "vorpex: can't open -i.\n", 1},
    // getopt moves options behind the operand to the front, so "-h" decides
    // the run before the operand is opened.
    {"option after the operand", {"no such file.gpg", "-h"}, "", "", USAGE, 0},
};

class Options : public CaseTest {};

TEST_P(Options, RunsExactly) { expect_exact(); }

INSTANTIATE_TEST_SUITE_P(Cases, Options, testing::ValuesIn(OPTION_CASES), CaseName());

// A file that exists for the length of one test.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& contents) {
    char name[] = "/tmp/vorpex-test-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0 || write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) std::abort();
    close(fd);
    path = name;
  }
  ~TempFile() { unlink(path.c_str()); }
};

TEST(Operand, FileReplacesStandardInput) {
  TempFile f(PKESK);
  EXPECT_EQ(run({f.path}, RESERVED), (Result{PKESK_HIDDEN, "", 0}));
  EXPECT_EQ(run({"-i", f.path}, ""), (Result{PKESK_SHOWN, "", 0}));
}

TEST(Operand, SecondOperandIsNeverOpened) {
  TempFile f(RESERVED);
  EXPECT_EQ(run({f.path, "/nonexistent/second.gpg"}, ""), (Result{RESERVED_OUT, "", 0}));
  TempFile g(PKESK);
  EXPECT_EQ(run({f.path, g.path}, ""), (Result{RESERVED_OUT, "", 0}));
}

TEST(Operand, EmptyFile) {
  TempFile f("");
  EXPECT_EQ(run({f.path}, RESERVED), (Result{"", EOF_MSG, 1}));
}

// A directory opens but cannot be read: the first-octet peek fails, which is
// reported as the read error it is, before "-a" is looked at.
TEST(Operand, DirectoryIsAReadError) {
  const Result want{"", "vorpex: read error: Is a directory.\n", 1};
  EXPECT_EQ(run({TEST_SOURCE_DIR}, ""), want);
  EXPECT_EQ(run({"-a", TEST_SOURCE_DIR}, ""), want);
  EXPECT_EQ(run_process({TEST_SOURCE_DIR}, ""), want);
  EXPECT_EQ(run_process({"-a", TEST_SOURCE_DIR}, ""), want);
}

TEST(Operand, DirectoryOnStandardInput) {
  EXPECT_EQ(run_streams({}, std::fopen(TEST_SOURCE_DIR, "rb")),
            (Result{"", "vorpex: read error: Is a directory.\n", 1}));
}

// The program name is what follows the last '/' of argv[0]; the complaint
// about an unknown letter comes from getopt, which uses argv[0] whole.
struct NameCase {
  std::string name;
  std::string argv0;
  std::vector<std::string> args;
  std::string err;
};

const NameCase NAME_CASES[] = {
    {"plain name", "vorpex", {}, "vorpex: unexpected end of file.\n"},
    {"path", "/usr/local/bin/vorpex", {}, "vorpex: unexpected end of file.\n"},
    {"relative path", "tools/pgp/lister", {"-"}, "lister: can't open -.\n"},
    {"backslashes only", "C:\\tools\\vorpex.exe", {}, "C:\\tools\\vorpex.exe: unexpected end of file.\n"},
    {"trailing slash", "tools/", {}, ": unexpected end of file.\n"},
    {"root alone", "/", {"-a"}, ": binary input is not allowed.\n"},
    {"usage with a path", "/opt/bin/lister", {"-h"}, usage_text("lister")},
    {"usage with a trailing slash", "bin/", {"-h"}, usage_text("")},
    {"version with a path", "./lister", {"-v"}, version_line("lister")},
    {"unknown letter with a path", "a/b/c", {"-x"}, "a/b/c: invalid option -- 'x'\n" + usage_text("c")},
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ProgramName : public testing::TestWithParam<NameCase> {};

TEST_P(ProgramName, PrefixesDiagnostics) {
  const NameCase& c = GetParam();
  Result r = run_process(c.args, "", c.argv0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramName, testing::ValuesIn(NAME_CASES), CaseName());

// Runs the program with standard input holding `input` and standard output
// on `out_fd`, or closed when `out_fd` is negative. The status is 128 plus the signal number when a signal ended
// the process; SIGPIPE has its default action, whatever the test runner set.
Result run_process_to(int out_fd, const std::vector<std::string>& args, const std::string& input) {
  FILE* in = file_with(input);
  FILE* err = std::tmpfile();
  Result r;
  r.status = wait_for(spawn(args, fileno(in), out_fd, fileno(err)));
  r.err = slurp(err);
  std::fclose(in);
  std::fclose(err);
  return r;
}

const std::string FULL_MSG = "vorpex: write error: No space left on device.\n";

TEST(WriteError, DevFullInProcess) {
  EXPECT_EQ(run_streams({}, std::tmpfile(), std::fopen("/dev/full", "w")), (Result{"", EOF_MSG, 1}));
  EXPECT_EQ(run_streams({}, file_with(RESERVED), std::fopen("/dev/full", "w")), (Result{"", FULL_MSG, 1}));
}

TEST(WriteError, DevFullProcess) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(run_process_to(fd, {}, RESERVED), (Result{"", FULL_MSG, 1}));
  // A listing longer than any buffer fails while the run goes on.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += RESERVED;
  EXPECT_EQ(run_process_to(fd, {}, many), (Result{"", FULL_MSG, 1}));
  // Nothing written, nothing to fail.
  EXPECT_EQ(run_process_to(fd, {"-v"}, ""), (Result{"", VERSION, 0}));
  close(fd);
}

TEST(WriteError, ClosedStandardOutput) {
  EXPECT_EQ(run_process_to(-1, {}, RESERVED), (Result{"", "vorpex: write error: Bad file descriptor.\n", 1}));
  EXPECT_EQ(run_process_to(-1, {"-h"}, RESERVED), (Result{"", USAGE, 0}));
}

TEST(WriteError, ClosedPipeRaisesSigpipe) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  EXPECT_EQ(run_process_to(p[1], {}, RESERVED), (Result{"", "", 128 + SIGPIPE}));
  close(p[1]);
}

// Every run starts from scratch: flags, getopt's scan, the byte source and
// the decoders' memory of earlier packets.
TEST(InProcess, EachRunStartsAfresh) {
  // "-hv" stops getopt inside the cluster, before the 'v'.
  EXPECT_EQ(run({"-hv"}, ""), (Result{"", USAGE, 0}));
  EXPECT_EQ(run({"-h"}, ""), (Result{"", USAGE, 0}));
  EXPECT_EQ(run({"-ix"}, ""), (Result{"", "vorpex: invalid option -- 'x'\n" + USAGE, 0}));
  EXPECT_EQ(run({}, PKESK), (Result{PKESK_HIDDEN, "", 0}));
  EXPECT_EQ(run({"-a"}, armor(PKESK)), (Result{PKESK_HIDDEN, "", 0}));
  EXPECT_EQ(run({}, armor(RESERVED)), (Result{RESERVED_OUT, "", 0}));
  EXPECT_EQ(run_streams({}, failing_input(RESERVED)),
            (Result{RESERVED_OUT, "vorpex: read error: Input/output error.\n", 1}));
  EXPECT_EQ(run({}, RESERVED), (Result{RESERVED_OUT, "", 0}));
  EXPECT_EQ(run({}, hex("80 05 01")), (Result{"Old: Reserved(tag 0)(5 bytes)\n", EOF_MSG, 1}));
  EXPECT_EQ(run({}, RESERVED), (Result{RESERVED_OUT, "", 0}));
  // A symmetric-key session key in one run says nothing to the next.
  const std::string data = "Old: Symmetrically Encrypted Data Packet(tag 9)(0 bytes)\n";
  EXPECT_EQ(run({}, hex("8c 04 04 09 00 02  a4 00")),
            (Result{"Old: Symmetric-Key Encrypted Session Key Packet(tag 3)(4 bytes)\n"
                    "\tNew version(4)\n"
                    "\tSym alg - AES with 256-bit key(sym 9)\n"
                    "\tSimple string-to-key(s2k 0):\n"
                    "\t\tHash alg - SHA1(hash 2)\n" +
                        data + "\tEncrypted data [sym alg is specified in sym-key encrypted session key]\n",
                    "", 0}));
  EXPECT_EQ(run({}, hex("a4 00")),
            (Result{data + "\tEncrypted data [sym alg is IDEA, simple string-to-key]\n", "", 0}));
}

}  // namespace
