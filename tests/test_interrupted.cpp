// Reads interrupted by a signal: a program that embeds vorpex_run and
// installs a signal handler without SA_RESTART sees its reads fail with
// EINTR. The listing of a pipe fed slowly, under a timer signal every
// millisecond, must be complete and the same as without the signals.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "radix64.h"
#include "vorpex.h"

namespace {

std::atomic<int> alarms;

void on_alarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

// The timer and the handler for the life of the object; the disposition
// and the timer are restored after.
class AlarmEveryMillisecond {
 public:
  AlarmEveryMillisecond() {
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read fails with EINTR
    sigaction(SIGALRM, &sa, &old_action_);
    itimerval every{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every, &old_timer_);
  }
  ~AlarmEveryMillisecond() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old_action_, nullptr);
    setitimer(ITIMER_REAL, &old_timer_, nullptr);
  }
  AlarmEveryMillisecond(const AlarmEveryMillisecond&) = delete;
  AlarmEveryMillisecond& operator=(const AlarmEveryMillisecond&) = delete;

 private:
  struct sigaction old_action_ {};
  itimerval old_timer_{};
};

// One in-process run that reads `input` from a pipe, written a few octets
// at a time with pauses by another thread, while the timer interrupts this
// one. The writer blocks SIGALRM, so that every signal lands in the reader.
Result run_interrupted(const std::vector<std::string>& args, const std::string& input) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  sigset_t alarm_only;
  sigset_t before;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm_only, &before);
  std::thread writer([&input, fd = fds[1]] {
    constexpr size_t STEP = 13;  // a pipe holds far more: no write blocks
    usleep(5000);                // the first-octet peek waits, and is interrupted
    for (size_t at = 0; at < input.size(); at += STEP) {
      size_t n = std::min(STEP, input.size() - at);
      if (write(fd, input.data() + at, n) != static_cast<ssize_t>(n)) break;
      usleep(1000);
    }
    close(fd);
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  FILE* in = fdopen(fds[0], "rb");
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  Argv argv("vorpex", args);
  Result r;
  {
    AlarmEveryMillisecond timer;
    r.status = vorpex_run(argv.argc(), argv.argv(), in, out, err);
  }
  writer.join();
  r.out = slurp(out);
  r.err = slurp(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

struct InterruptedCase {
  std::string name;
  std::vector<std::string> args;
  std::string file;  // below tests/
  bool twice;        // the file's contents twice: two armored blocks
};

void PrintTo(const InterruptedCase& c, std::ostream* os) { *os << c.name; }

// Each reader of the input: the first-octet peek, binary blocks, the armor
// search's lines, the radix-64 text, the rest of the input that the
// classic listing throws away, and the search for the next block.
const InterruptedCase CASES[] = {
    {"binary key", {"-i"}, "data/armor/key.gpg", false},
    {"armored key", {"-i"}, "data/armor/key.asc", false},
    {"armored key twice, classic", {"-i"}, "data/armor/key.asc", true},
    {"armored key twice, modern", {"--modern", "-i"}, "data/armor/key.asc", true},
    {"clear-signed text, JSON", {"--json"}, "data/armor/clear.asc", false},
    {"binary message, JSON", {"--json", "-l"}, "data/armor/msg.gpg", false},
};

class Interrupted : public testing::TestWithParam<InterruptedCase> {};

TEST_P(Interrupted, ListsCompletely) {
  const InterruptedCase& c = GetParam();
  std::string input = read_test_file(c.file);
  if (c.twice) input += input;
  Result unhindered = run_with_digests(c.args, input);
  ASSERT_EQ(unhindered.status, 0) << unhindered.err;
  alarms = 0;
  EXPECT_EQ(run_interrupted(c.args, input), unhindered);
  // The reads were interrupted: the run lasted many milliseconds.
  EXPECT_GT(alarms.load(), 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted, testing::ValuesIn(CASES), CaseName());

}  // namespace
