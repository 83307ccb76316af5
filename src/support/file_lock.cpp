#include "support/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessel {

namespace {

// The lock file, created when missing. A lock file another user left, which
// this user may not write, is opened for reading: flock needs no more.
int openLockFile(const std::string& path) {
  const int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(path.c_str(), O_RDWR | flags, 0666);
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | flags, 0666);
  return fd;
}

// True when fd is still the file at the path: a holder that gave the lock
// back removed it, and then the lock just obtained guards nothing.
bool stillAtPath(int fd, const std::string& path) {
  struct stat locked;
  struct stat current;
  return fstat(fd, &locked) == 0 && stat(path.c_str(), &current) == 0 && locked.st_dev == current.st_dev &&
         locked.st_ino == current.st_ino;
}

}  // namespace

FileLock::~FileLock() { release(); }

LockOutcome FileLock::acquire(const std::string& lockPath, std::chrono::milliseconds wait, std::string* reason,
                              const std::function<void()>& onWaiting) {
  release();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause(1);
  bool waiting = false;
  for (;;) {
    const int fd = openLockFile(lockPath);
    if (fd < 0) {
      if (reason) *reason = std::strerror(errno);
      return LockOutcome::Failed;
    }
    // Polled rather than blocking, so that the wait has a bound.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        if (reason) *reason = std::strerror(errno);
        close(fd);
        return LockOutcome::Failed;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        close(fd);
        return LockOutcome::TimedOut;
      }
      if (!waiting && onWaiting) onWaiting();
      waiting = true;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    if (stillAtPath(fd, lockPath)) {
      fd_ = fd;
      path_ = lockPath;
      removal_.reset(lockPath);
      return LockOutcome::Locked;
    }
    close(fd);
  }
}

void FileLock::release() {
  if (fd_ < 0) return;
  // Removed while still locked: whoever waits on this file finds it gone
  // and locks the next one.
  unlink(path_.c_str());
  removal_.release();
  close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace tessel
