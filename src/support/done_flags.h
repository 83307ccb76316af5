// Flags of work done, for a job on one thread that needs the result of a
// job on another. The work can be abandoned (a job threw): every waiter then
// wakes, so that none waits forever for a result that will not come.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace tessel {

class DoneFlags {
 public:
  explicit DoneFlags(size_t count) : done_(count, false) {}

  // Sets flag `index` when it leaves scope, however its job ends.
  class Marker {
   public:
    Marker(DoneFlags& flags, size_t index) : flags_(flags), index_(index) {}
    ~Marker() { flags_.mark(index_); }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;

   private:
    DoneFlags& flags_;
    size_t index_;
  };

  void mark(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[index] = true;
    changed_.notify_all();
  }

  void abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }

  // Waits until flags first ... last are all set: true then, false when the
  // work was abandoned first.
  bool waitFor(size_t first, size_t last) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto allSet = [&] {
      for (size_t index = first; index <= last; ++index) {
        if (!done_[index]) return false;
      }
      return true;
    };
    changed_.wait(lock, [&] { return abandoned_ || allSet(); });
    return allSet();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;
  bool abandoned_ = false;
};

}  // namespace tessel
