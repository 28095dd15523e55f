// vorpex_run is reentrant: every file of tests/corpus listed on 8 threads
// at once, in the classic, modern and JSON listings, gives what one run
// after another gives. Run under ThreadSanitizer in CI, which also reports
// any state that two runs share.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

struct Job {
  std::string option;  // "" for the classic listing
  std::string file;
};

std::vector<Job> corpus_jobs() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test_path("corpus")))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<Job> jobs;
  for (const char* option : {"", "--modern", "--json"})
    for (const std::string& f : files) jobs.push_back({option, f});
  return jobs;
}

Result list(const Job& job) {
  std::vector<std::string> args;
  if (!job.option.empty()) args.push_back(job.option);
  args.push_back(job.file);
  return run_with_digests(args, "");
}

TEST(Reentrant, EightThreadsListTheCorpusAsOneRunAfterAnother) {
  const std::vector<Job> jobs = corpus_jobs();
  ASSERT_GT(jobs.size(), 30u);
  std::vector<Result> sequential;
  sequential.reserve(jobs.size());
  for (const Job& job : jobs) sequential.push_back(list(job));

  // Every thread takes the next job until none is left; the jobs are
  // interleaved so that the three listings run at the same time.
  std::vector<Result> threaded(jobs.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
        size_t k = i % 3 * (jobs.size() / 3) + i / 3;  // classic, modern, JSON, classic, ...
        threaded[k] = list(jobs[k]);
      }
    });
  for (std::thread& t : threads) t.join();

  for (size_t k = 0; k < jobs.size(); ++k)
    EXPECT_EQ(threaded[k], sequential[k]) << jobs[k].option << " " << jobs[k].file;
}

}  // namespace
