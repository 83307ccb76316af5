// Numbered jobs spread over threads, their results taken in number order.
//
// The tool's parallel work uses as many threads as the image library's
// thread setting (cv::getNumThreads, changed with cv::setNumThreads). A
// thread that cannot be started (the process is out of threads or memory)
// is not an error: the work goes on with the threads that did start, down
// to the calling thread alone.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <system_error>
#include <type_traits>

namespace tessel {

// The threads the tool's parallel work uses: cv::getNumThreads(), at least 1.
int toolThreadCount();

// Starts fn on a thread of its own, beside the caller's work, when the tool
// works on more than one thread. On one thread, or when no thread can be
// started, fn is not run and the future is not valid: the caller then does
// the work itself, in its turn.
template <typename Fn>
std::future<std::invoke_result_t<Fn>> startOnThreadOfItsOwn(Fn&& fn) {
  if (toolThreadCount() == 1) return {};
  try {
    return std::async(std::launch::async, std::forward<Fn>(fn));
  } catch (const std::system_error&) {
    return {};
  }
}

// Calls work(index, worker) for every index 0 ... count - 1 on up to
// `threads` threads: the calling thread (worker 0) and threads started here
// (workers 1, 2, ...). Indices are handed out in increasing order, one at a
// time to each thread, so at most `threads` jobs are in flight and a job
// may wait for an earlier one. As soon as jobs 0 ... i have all finished,
// finish(i) is called, in index order and never two at once, on whichever
// thread finished last. When finish returns false, or work or finish
// throws, no further job is started; the first exception is thrown again
// here once every thread has stopped. True when every finish returned true.
bool runOrderedJobs(size_t count, int threads, const std::function<void(size_t index, int worker)>& work,
                    const std::function<bool(size_t index)>& finish);

// The image library's thread setting limited to the threads this process
// can start now: tries to start the threads it asks for and, when some
// fail, lowers the setting to those that started (counting the calling
// thread). Returns the setting.
int limitLibraryThreadsToStartable();

// Fault injection for tests: while set to n >= 0, starting a thread fails
// after n threads have been started by runOrderedJobs or
// limitLibraryThreadsToStartable (per call). -1 removes the limit.
void setThreadStartLimitForTests(int limit);

}  // namespace tessel
