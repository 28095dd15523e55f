// Several file operands: the modern and JSON listings list each in turn
// ("-" is standard input), each from a fresh state and as it would be listed
// alone; the text listing names each file before its listing, JSON names it
// in the start record; a file that cannot be opened or ends in a fatal
// diagnostic does not stop the next; the status is the highest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "radix64.h"

namespace {

// A file holding `contents` for the life of the object.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& contents) {
    char name[] = "/tmp/vorpex-files-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0 || write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) std::abort();
    close(fd);
    path = name;
  }
  ~TempFile() { unlink(path.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

const std::string USER_ID = hex("cd 01 41");
const std::string USER_ID_OUT = "New: User ID Packet(tag 13)(1 bytes)\n\tUser ID - A\n";
// A public-key encrypted session key, which tells the encrypted data after
// it what kind of key came before; and encrypted data.
const std::string PKESK = hex(R"(
  c1 0e                      # new format, tag 1, 14 octets
  03 01 23 45 67 89 ab cd ef # version 3, key ID
  01 00 10 ab cd             # RSA, a 16-bit integer
)");
const std::string SED = hex("c9 02 aa bb");
// A user ID cut off by the end of the input, in the middle of its line.
const std::string CUT = hex("b4 05 41");
const std::string EOF_MSG = "vorpex: unexpected end of file.\n";

std::string heading(const std::string& name) { return "==> " + name + " <==\n"; }

// The text of several listings as the run puts them one after the other.
std::string joined(const std::vector<std::pair<std::string, std::string>>& listings) {
  std::string s;
  for (const auto& [name, out] : listings) {
    if (!s.empty()) s += "\n";
    s += heading(name) + out;
  }
  return s;
}

TEST(SeveralFiles, EachListedAsAlone) {
  TempFile key(armor(USER_ID));  // armored, then binary: the byte source starts afresh
  TempFile session(PKESK);
  TempFile data(SED);  // without the session key before it
  Result alone_key = run({"--modern", key.path}, "");
  Result alone_session = run({"--modern", session.path}, "");
  Result alone_data = run({"--modern", data.path}, "");
  Result alone_stdin = run({"--modern"}, USER_ID);
  ASSERT_EQ(alone_key, (Result{USER_ID_OUT, "", 0}));
  ASSERT_EQ(alone_data.status, 0);
  // The session key's mode would change the encrypted data's line: a run
  // of the two as one stream shows it.
  ASSERT_NE(run({"--modern"}, PKESK + SED).out, alone_session.out + alone_data.out);

  EXPECT_EQ(run({"--modern", key.path, session.path, "-", data.path}, USER_ID),
            (Result{joined({{key.path, alone_key.out},
                            {session.path, alone_session.out},
                            {"standard input", alone_stdin.out},
                            {data.path, alone_data.out}}),
                    "", 0}));
  // One operand: no heading.
  EXPECT_EQ(run({"--modern", key.path}, ""), alone_key);
  EXPECT_EQ(run({"--modern", "-"}, USER_ID), alone_stdin);
}

TEST(SeveralFiles, JsonRecordsOfEachFile) {
  TempFile key(armor(USER_ID));
  TempFile session(PKESK);
  Result alone_key = run({"--json", key.path}, "");
  Result alone_session = run({"--json", session.path}, "");
  Result alone_stdin = run({"--json"}, SED);
  EXPECT_EQ(alone_key.out.substr(0, alone_key.out.find('\n')),
            R"({"record":"start","schema":"vorpex-listing","schema_version":2,"features":[],"file":")" + key.path +
                R"(","input":"armored","armor_label":"PGP MESSAGE"})");
  EXPECT_NE(alone_stdin.out.find(R"("file":null,"input":"binary")"), std::string::npos);
  EXPECT_EQ(run({"--json", "-"}, SED), alone_stdin);

  EXPECT_EQ(run({"--json", key.path, "-", session.path}, SED),
            (Result{alone_key.out + alone_stdin.out + alone_session.out, "", 0}));
}

// A file that cannot be opened, or a fatal diagnostic inside one, ends that
// file's listing; the next is listed and the status is the highest.
TEST(SeveralFiles, FailuresDoNotStopTheNext) {
  TempFile cut(CUT);
  TempFile key(USER_ID);
  const std::string missing = "/nonexistent/b.gpg";
  const std::string no_file = "vorpex: can't open /nonexistent/b.gpg: No such file or directory.\n";
  const std::string cut_out = "Old: User ID Packet(tag 13)(5 bytes)\n\tUser ID - A";

  EXPECT_EQ(run({"--modern", missing, key.path}, ""),
            (Result{heading(missing) + "\n" + heading(key.path) + USER_ID_OUT, no_file, 1}));
  EXPECT_EQ(run({"--modern", missing}, ""), (Result{"", no_file, 1}));
  // The line that the fatal diagnostic cut off is ended before the next.
  EXPECT_EQ(
      run({"--modern", cut.path, "-", key.path}, ""),
      (Result{heading(cut.path) + cut_out + "\n\n" + heading("standard input") + "\n" + heading(key.path) + USER_ID_OUT,
              EOF_MSG + EOF_MSG, 1}));

  Result json = run({"--json", missing, cut.path, key.path}, "");
  EXPECT_EQ(json.err, no_file + EOF_MSG);
  EXPECT_EQ(json.status, 1);
  std::vector<std::string> lines = lines_of(json.out);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], R"({"record":"start","schema":"vorpex-listing","schema_version":2,"features":[],)"
                      R"("file":"/nonexistent/b.gpg",)"
                      R"("input":null})");
  EXPECT_EQ(lines[1], R"({"record":"end","packets":0,"status":1,)"
                      R"("error":"can't open /nonexistent/b.gpg: No such file or directory."})");
  EXPECT_NE(lines[2].find(R"("file":")" + cut.path + "\""), std::string::npos);
  EXPECT_EQ(lines[4], R"({"record":"end","packets":1,"status":1,"error":"unexpected end of file."})");
  EXPECT_NE(lines[5].find(R"("file":")" + key.path + "\""), std::string::npos);
  EXPECT_EQ(lines[7], R"({"record":"end","packets":1,"status":0,"error":null})");
}

// The classic listing keeps its single operand; the built program lists
// several files as the in-process run does.
TEST(SeveralFiles, ClassicListsTheFirstAndTheProgramTheSame) {
  TempFile key(USER_ID);
  EXPECT_EQ(run({key.path, "-", "/nonexistent/b.gpg"}, ""), (Result{USER_ID_OUT, "", 0}));
  EXPECT_EQ(run({"-"}, USER_ID), (Result{"", "vorpex: can't open -.\n", 1}));
  std::vector<std::string> args = {"--modern", key.path, "-", "/nonexistent/b.gpg"};
  EXPECT_EQ(run_process(args, USER_ID), run(args, USER_ID));
  EXPECT_EQ(run_process(args, USER_ID).status, 1);
}

}  // namespace
