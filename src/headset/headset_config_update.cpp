/*
 * Serialises read-modify-write cycles on a headset configuration across runs through a lock file
 * derived from the configuration's path. updateHeadsetConfig takes the lock, loads the file,
 * applies the caller's change and saves it. The FileLock is local to updateHeadsetConfig, so it
 * lives until that function returns on every path.
 */
#include "headset/headset_config_update.h"

#include "support/atomic_file.h"

#include <cstdio>

namespace tessel {

std::string headsetConfigLockPath(const std::string& path) { return replacedFilePath(path) + ".lock"; }

bool lockHeadsetConfig(const std::string& path, FileLock& lock, std::chrono::milliseconds wait) {
  const std::string lockPath = headsetConfigLockPath(path);
  std::string reason;
  // The callback prints a note for a run that must wait; acquire decides whether and when to call
  // it.
  const LockOutcome outcome = lock.acquire(lockPath, wait, &reason, [&] {
    std::printf("Waiting for another run to finish with the headset configuration ( %s ).\n", path.c_str());
  });
  switch (outcome) {
    case LockOutcome::Locked:
      return true;
    // The wait is reported in seconds. Example: a wait of 30000 ms prints 30.
    case LockOutcome::TimedOut:
      std::printf("ERROR:  Another run has kept the headset configuration locked for %g seconds; giving up ( %s ).\n",
                  double(wait.count()) / 1000.0, path.c_str());
      return false;
    case LockOutcome::Failed:
      // Failed leaves the switch, and the code below prints both the lock-file reason and the
      // write failure.
      break;
  }
  std::printf("ERROR:  Could not create the lock file ( %s ): %s.\n", lockPath.c_str(), reason.c_str());
  std::printf("ERROR:  Could not write hmd file ( %s ).\n", path.c_str());
  return false;
}

bool updateHeadsetConfig(const std::string& path, const std::function<bool(HeadsetConfig& config)>& change,
                         std::chrono::milliseconds wait) {
  FileLock lock;
  if (!lockHeadsetConfig(path, lock, wait)) return false;
  HeadsetConfig config;
  std::string error;
  // Every change starts from the file's contents as read while holding the lock, so edits saved by
  // another run are not overwritten.
  if (!loadHeadsetConfig(config, error, path)) {
    std::printf("ERROR:  Could not read HMD JSON file ( %s ).\n", path.c_str());
    return false;
  }
  // A change that returns false ends the update without saving, so the file stays as it was read.
  if (!change(config)) return false;
  if (!saveHeadsetConfig(config, path)) {
    std::printf("ERROR:  Could not write hmd file ( %s ).\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace tessel
