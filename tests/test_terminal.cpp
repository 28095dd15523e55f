// Texts from the input listed to a terminal: the octets that a terminal
// would obey as controls are shown in the "\x%02x" form instead; to a pipe
// or a file every octet is copied unchanged, and "-g" is the same anywhere.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "harness.h"
#include "test_paths.h"

namespace {

using namespace std::string_literals;

enum class Output { terminal, pipe };

// Runs the built program with its standard output on a pseudo-terminal
// (in raw mode, so that the line discipline adds no carriage returns) or
// on a pipe, and collects what it writes there.
Result run_to(Output kind, const std::vector<std::string>& args, const std::string& input) {
  int reader = -1;
  int writer = -1;
  if (kind == Output::terminal) {
    if (openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    termios t{};
    tcgetattr(writer, &t);
    cfmakeraw(&t);
    tcsetattr(writer, TCSANOW, &t);
  } else {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    reader = fds[0];
    writer = fds[1];
  }
  FILE* in = file_with(input);
  FILE* err = std::tmpfile();
  pid_t pid = spawn(args, fileno(in), writer, fileno(err), "vorpex", reader);
  close(writer);
  Result r;
  r.out = read_until_closed(reader);
  close(reader);
  r.status = wait_for(pid);
  r.err = slurp(err);
  std::fclose(in);
  std::fclose(err);
  return r;
}

struct TerminalCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string on_terminal;
  std::string on_pipe;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

// A user ID that sets the terminal's title (ESC ] 0 ; t BEL), then a tab,
// CR, DEL, NUL, UTF-8 "é", a line feed and a letter.
const std::string TITLE_UID = hex("b4 0f  41 1b 5d 30 3b 74 07 09 0d 7f 00 c3 a9 0a 42");
const std::string TITLE_UID_HEAD = "Old: User ID Packet(tag 13)(15 bytes)\n\tUser ID - ";
const std::string TITLE_UID_G = TITLE_UID_HEAD + "A\\x1b]0;t\\x07\\x09\\x0d\\x7f\\x00\\xc3\\xa9\\x0aB\n";

const TerminalCase TERMINAL_CASES[] = {
    {"user ID with an escape sequence",
     {},
     TITLE_UID,
     TITLE_UID_HEAD + "A\\x1b]0;t\\x07\t\\x0d\\x7f\\x00\xc3\xa9\nB\n",
     TITLE_UID_HEAD + "A\x1b]0;t\x07\t\r\x7f\0\xc3\xa9\nB\n"s},
    {"user ID with -g", {"-g"}, TITLE_UID, TITLE_UID_G, TITLE_UID_G},
    {"every control octet",
     {},
     hex("b4 22  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"
         "10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 7f"),
     "Old: User ID Packet(tag 13)(34 bytes)\n\tUser ID - "
     "\\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\t\n\\x0b\\x0c\\x0d\\x0e\\x0f"
     "\\x10\\x11\\x12\\x13\\x14\\x15\\x16\\x17\\x18\\x19\\x1a\\x1b\\x1c\\x1d\\x1e\\x1f \\x7f\n",
     "Old: User ID Packet(tag 13)(34 bytes)\n\tUser ID - "
     "\0\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\x0d\x0e\x0f"
     "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f \x7f\n"s},
    {"literal data with -l clears no screen",
     {"-u", "-l"},
     hex("ac 0b 74 01 1b 00 00 00 00  1b 5b 32 4a"),
     "Old: Literal Data Packet(tag 11)(11 bytes)\n\tFormat - text\n\tFilename - \\x1b\n"
     "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n\tLiteral - \\x1b[2J\n",
     "Old: Literal Data Packet(tag 11)(11 bytes)\n\tFormat - text\n\tFilename - \x1b\n"
     "\tFile modified time - Thu Jan  1 00:00:00 UTC 1970\n\tLiteral - \x1b[2J\n"},
    {"marker with -m",
     {"-m"},
     hex("a8 03 50 07 50"),
     "Old: Marker Packet(tag 10)(3 bytes)\n\tString - P\\x07P\n",
     "Old: Marker Packet(tag 10)(3 bytes)\n\tString - P\x07P\n"},
    // The dump form is hexadecimal already and stays as it is.
    {"trust in the dump format",
     {},
     hex("b0 02 1b 07"),
     "Old: Trust Packet(tag 12)(2 bytes)\n\tTrust - 1b 07 \n",
     "Old: Trust Packet(tag 12)(2 bytes)\n\tTrust - 1b 07 \n"},
};

class Terminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(Terminal, ShowsControlsOnATerminalOnly) {
  const TerminalCase& c = GetParam();
  EXPECT_EQ(run_to(Output::terminal, c.args, c.input), (Result{c.on_terminal, "", 0}));
  EXPECT_EQ(run_to(Output::pipe, c.args, c.input), (Result{c.on_pipe, "", 0}));
  EXPECT_EQ(run_process(c.args, c.input), (Result{c.on_pipe, "", 0}));
}

INSTANTIATE_TEST_SUITE_P(Cases, Terminal, testing::ValuesIn(TERMINAL_CASES), CaseName());

// A listing cut short by a fatal diagnostic keeps what it listed, on a
// terminal as elsewhere.
TEST(TerminalOutput, FatalEndKeepsTheListing) {
  std::string input = hex("b4 02 41 1b  b4 05 41");
  std::string listed =
      "Old: User ID Packet(tag 13)(2 bytes)\n\tUser ID - A\\x1b\n"
      "Old: User ID Packet(tag 13)(5 bytes)\n\tUser ID - A";
  EXPECT_EQ(run_to(Output::terminal, {}, input), (Result{listed, "vorpex: unexpected end of file.\n", 1}));
}

}  // namespace
