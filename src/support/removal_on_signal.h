// Files that must not outlive an interrupted process: a temporary file about
// to be renamed over its target, a lock file. While such a file is
// registered, a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) first
// removes it and then ends the process as the signal would have (same
// signal, core dump for SIGQUIT). SIGKILL cannot be caught: a process killed
// with it leaves its registered files behind.
//
// The handlers are installed on the first registration and stay; a signal
// the process ignores (SIG_IGN, as under nohup) or already handles itself is
// left alone. Registration is safe from several threads at once; at most
// kRemovalOnSignalSlots files are registered at a time, and a file beyond
// that is simply not removed by a signal.
#pragma once

#include <string>

namespace tessel {

constexpr int kRemovalOnSignalSlots = 32;

// Registers the path (it need not exist yet) for as long as the object
// lives, or until release().
class RemovalOnSignal {
 public:
  RemovalOnSignal() = default;
  explicit RemovalOnSignal(const std::string& path);
  ~RemovalOnSignal();
  RemovalOnSignal(const RemovalOnSignal&) = delete;
  RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

  // Registers the path in place of the one held, if any.
  void reset(const std::string& path);
  // Unregisters: the file is now renamed, removed, or meant to stay.
  void release();

 private:
  int slot_ = -1;
};

}  // namespace tessel
