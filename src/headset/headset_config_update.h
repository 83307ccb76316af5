// Changing the headset configuration file while other runs may change it
// too: two calibrations of its two eyes at once, or /addinverses beside
// them. Each update reads, changes and writes the file holding an exclusive
// lock on it, so that no run's change is lost.
//
// The lock is an advisory lock (flock) on "<file>.lock" beside the file (for
// a symbolic link, beside the file it points to), which exists only while
// a run holds it (file_lock.h). The file itself is still replaced whole by a
// rename.
#pragma once

#include "headset/headset_config.h"
#include "support/file_lock.h"

#include <chrono>
#include <functional>
#include <string>

namespace tessel {

// How long a run waits for the lock before it gives up. A run holds it for
// a read, a save and, for /addinverses, two inverse fits: about a tenth of
// a second. Two minutes lets hundreds of queued runs, or a slow network
// file system, pass; yet a run stopped while holding the lock (suspended
// with Ctrl-Z, hung on a lost network mount) is reported instead of
// blocking its waiters for ever.
constexpr std::chrono::milliseconds kHeadsetConfigLockWait(120000);

// The lock file of the configuration at the path.
std::string headsetConfigLockPath(const std::string& path);

// Takes the configuration's lock into `lock`, waiting at most `wait`.
// Prints "Waiting for another run ..." when the lock is not free at first,
// and an error line naming the file when it cannot be taken: the lock file
// cannot be created, or the wait ran out.
bool lockHeadsetConfig(const std::string& path, FileLock& lock,
                       std::chrono::milliseconds wait = kHeadsetConfigLockWait);

// Under the configuration's lock: reads the file, applies the change to
// the record and saves it with its revision raised by one. Prints the error
// line of a failed read, lock or save; a change that returns false stops
// the update (it prints its own error) and the file stays as it was.
bool updateHeadsetConfig(const std::string& path, const std::function<bool(HeadsetConfig& config)>& change,
                         std::chrono::milliseconds wait = kHeadsetConfigLockWait);

}  // namespace tessel
