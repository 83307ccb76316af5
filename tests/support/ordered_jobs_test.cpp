#include "support/ordered_jobs.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tessel;

namespace {

// Jobs end out of order (early ones take longest); finish still sees them
// in order, one at a time, each once, also when no thread can be started.
TEST(OrderedJobs, FinishesInIndexOrderWhateverTheThreads) {
  for (const int startLimit : {-1, 0, 2}) {
    SCOPED_TRACE("start limit " + std::to_string(startLimit));
    setThreadStartLimitForTests(startLimit);
    const size_t count = 40;
    std::vector<std::atomic<int>> runs(count);
    std::set<int> workers;
    std::vector<size_t> finished;
    std::atomic<int> inFinish{0};
    bool overlapped = false;
    const bool ok = runOrderedJobs(
        count, 6,
        [&](size_t index, int worker) {
          std::this_thread::sleep_for(std::chrono::microseconds(200 * ((count - index) % 7)));
          ++runs[index];
          static std::mutex mutex;
          std::lock_guard<std::mutex> lock(mutex);
          workers.insert(worker);
        },
        [&](size_t index) {
          if (++inFinish != 1) overlapped = true;
          finished.push_back(index);
          --inFinish;
          return true;
        });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(overlapped);
    std::vector<size_t> expected(count);
    for (size_t i = 0; i < count; ++i) expected[i] = i;
    EXPECT_EQ(finished, expected);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    const size_t allowed = startLimit < 0 ? 6 : size_t(startLimit) + 1;
    // Which threads took jobs depends on scheduling (under load the started
    // threads may take them all); only their numbers are fixed.
    EXPECT_LE(workers.size(), allowed);
    EXPECT_GE(*workers.begin(), 0);
    EXPECT_LT(*workers.rbegin(), int(allowed));
    if (startLimit == 0) {
      EXPECT_EQ(workers, std::set<int>{0});
    }
  }
  setThreadStartLimitForTests(-1);
}

// A finish that says stop, or a job that throws, ends the run: later jobs
// are not finished, and the exception reaches the caller.
TEST(OrderedJobs, StopsAtARefusalOrAnException) {
  std::vector<size_t> finished;
  EXPECT_FALSE(runOrderedJobs(
      20, 4, [](size_t, int) {},
      [&](size_t index) {
        finished.push_back(index);
        return index != 5;
      }));
  EXPECT_EQ(finished, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));

  finished.clear();
  EXPECT_THROW(runOrderedJobs(
                   20, 4,
                   [](size_t index, int) {
                     if (index == 3) throw std::runtime_error("job 3");
                   },
                   [&](size_t index) {
                     finished.push_back(index);
                     return true;
                   }),
               std::runtime_error);
  for (size_t index : finished) EXPECT_LT(index, 3u);
}

// The library's setting falls to the threads that could be started, the
// calling thread included, and stays when all could.
TEST(OrderedJobs, LibraryThreadsLimitedToStartable) {
  const int saved = cv::getNumThreads();
  cv::setNumThreads(6);
  EXPECT_EQ(limitLibraryThreadsToStartable(), 6);
  EXPECT_EQ(cv::getNumThreads(), 6);
  setThreadStartLimitForTests(2);
  EXPECT_EQ(limitLibraryThreadsToStartable(), 3);
  EXPECT_EQ(cv::getNumThreads(), 3);
  setThreadStartLimitForTests(-1);
  cv::setNumThreads(saved);
}

}  // namespace
