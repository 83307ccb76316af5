/*
 * Runs numbered jobs on several threads, hands their results to a finishing callback strictly in
 * index order, and probes how many threads the process can start. In runOrderedJobs, the caller
 * and the started threads share one JobQueue. Each thread takes the next index under the mutex,
 * works without holding it, marks the index done, and only one thread at a time drains finished
 * results in order.
 */
#include "support/ordered_jobs.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessel {

namespace {

std::atomic<int> threadStartLimit{-1};

// Starts body(worker) for worker = 1 ... wanted - 1 on threads of their
// own, stopping at the first thread that cannot be started.
void startThreads(int wanted, const std::function<void(int)>& body, std::vector<std::thread>& threads) {
  const int limit = threadStartLimit.load();
  for (int worker = 1; worker < wanted; ++worker) {
    // The limit counts only the threads started in this call; the calling thread is not counted.
    if (limit >= 0 && int(threads.size()) >= limit) return;
    try {
      threads.emplace_back(body, worker);
    } catch (const std::system_error&) {
      return;
    } catch (const std::bad_alloc&) {
      return;
    }
  }
}

struct JobQueue {
  std::mutex mutex;
  size_t next = 0;            // the next index handed out
  size_t finished = 0;        // indices below have been given to finish
  std::vector<char> done;     // per index: its work has ended
  bool finishing = false;     // a thread is calling finish
  bool stop = false;
  bool allFinished = true;
  std::exception_ptr error;

  void fail(std::exception_ptr exception) {
    // Only the first exception is kept. stop ends the handing out of indices, and allFinished
    // makes the result false.
    if (!error) error = exception;
    stop = true;
    allFinished = false;
  }
};

}  // namespace

int toolThreadCount() { return std::max(1, cv::getNumThreads()); }

bool runOrderedJobs(size_t count, int threads, const std::function<void(size_t, int)>& work,
                    const std::function<bool(size_t)>& finish) {
  JobQueue queue;
  queue.done.assign(count, 0);

  const auto body = [&](int worker) {
    for (;;) {
      size_t index = 0;
      {
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (queue.stop || queue.next >= count) return;
        index = queue.next++;
      }
      try {
        work(index, worker);
      } catch (...) {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.fail(std::current_exception());
        return;
      }
      std::unique_lock<std::mutex> lock(queue.mutex);
      queue.done[index] = 1;
      // Another thread is draining and rechecks done under the mutex after each finish, so this
      // index is picked up there. For example, if job 1 ends before job 0, done[0] is still 0 and
      // nothing is finished until job 0 ends; then finish(0) and finish(1) run in turn.
      if (queue.finishing) continue;
      queue.finishing = true;
      while (!queue.stop && queue.finished < count && queue.done[queue.finished]) {
        const size_t next = queue.finished;
        // finish runs without the mutex so that other threads can keep taking and completing jobs
        // meanwhile; the finishing flag keeps a second thread out.
        lock.unlock();
        bool ok = false;
        std::exception_ptr thrown;
        try {
          ok = finish(next);
        } catch (...) {
          thrown = std::current_exception();
        }
        lock.lock();
        ++queue.finished;
        if (thrown) {
          queue.fail(thrown);
        } else if (!ok) {
          queue.stop = true;
          queue.allFinished = false;
        }
      }
      queue.finishing = false;
    }
  };

  std::vector<std::thread> started;
  // A count of 0 still asks for one thread, the caller, which returns at once, so the result is
  // true.
  startThreads(int(std::min<size_t>(size_t(std::max(threads, 1)), std::max<size_t>(count, 1))), body, started);
  body(0);
  for (std::thread& thread : started) thread.join();
  if (queue.error) std::rethrow_exception(queue.error);
  return queue.allFinished;
}

int limitLibraryThreadsToStartable() {
  const int wanted = toolThreadCount();
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  // Every probe thread lives until all have been started, so that they
  // count together.
  const auto wait = [&](int) {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait(lock, [&] { return release; });
  };
  std::vector<std::thread> started;
  startThreads(wanted, wait, started);
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  released.notify_all();
  for (std::thread& thread : started) thread.join();
  // The calling thread adds one: with 8 wanted and 5 probe threads started, the setting becomes 6.
  const int startable = int(started.size()) + 1;
  if (startable < wanted) cv::setNumThreads(startable);
  return std::min(startable, wanted);
}

void setThreadStartLimitForTests(int limit) { threadStartLimit = limit; }

}  // namespace tessel
