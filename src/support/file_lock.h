// An exclusive advisory lock between processes, held on a lock file
// (flock). Processes that agree to take the lock before they touch a shared
// file take turns; nothing stops a process that does not.
//
// The lock file is created when the lock is taken and removed when it is
// given back, so that none is left lying about. Removing a lock file is safe
// because a process that obtains the lock checks that the file it locked is
// still the one at the path, and otherwise starts again. A process ended by
// a terminating signal removes the lock file too (removal_on_signal.h); one
// killed with SIGKILL leaves it behind, unlocked: the next holder takes it
// over and removes it.
#pragma once

#include "support/removal_on_signal.h"

#include <chrono>
#include <functional>
#include <string>

namespace tessel {

enum class LockOutcome {
  Locked,
  TimedOut,  // another process held the lock for the whole wait
  Failed,    // the lock file cannot be created or opened; see the reason
};

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on the lock file at the path (a symbolic link there is
  // refused), waiting up to `wait` for another holder to give it back.
  // onWaiting, when given, is called once if the lock is not free at
  // first. Failed comes with a short reason in *reason. A lock already held
  // by this object is given back first.
  LockOutcome acquire(const std::string& lockPath, std::chrono::milliseconds wait, std::string* reason = nullptr,
                      const std::function<void()>& onWaiting = nullptr);

  // Removes the lock file and gives the lock back; nothing when not held.
  void release();

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
  RemovalOnSignal removal_;
};

}  // namespace tessel
