// Replacing files without ever leaving a half-written one behind.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tessel {

// Writes the bytes to a temporary file in the target's directory, flushes it
// to disk, gives it the old file's permissions (or the usual ones for a new
// file), renames it over the target and syncs the directory.
//
// Where the file system allows (O_TMPFILE), the temporary file has no name
// until it is complete, so that a run killed while writing leaves nothing
// behind; it is named through /proc/self/fd, and where that fails (no /proc
// in a container or chroot) the bytes are written again under a temporary
// name. From the moment a temporary name exists until the rename, a
// terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes the
// temporary file before it ends the process (removal_on_signal.h).
//
// A symbolic link is followed: the file it points to is replaced, the link
// stays. An existing file is replaced only when this user could also write
// it in place (a file of mode 0444, or one owned by another user, is
// refused even in a directory this user may write to) and when it has no
// other hard link (replacing it would give its other names the old
// contents). A target that exists but is not a regular file (a device, a
// pipe) is written in place. On any failure the old file is untouched, no
// temporary file is left, and false is returned with a short reason in
// *reason.
//
// FileFlush::kNone leaves out both flushes: the replacement stays atomic for
// every reader and against a killed process, but after a power failure the
// file may hold its old contents, or none. Only for files that the command
// that wrote them makes again.
enum class FileFlush { kToDisk, kNone };
bool replaceFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason = nullptr,
                           FileFlush flush = FileFlush::kToDisk);

// The file replaceFileAtomically(path, ...) replaces: the path, or the file
// a symbolic link at the path finally points to.
std::string replacedFilePath(const std::string& path);

// Fault injection for tests: while set, every write made by
// replaceFileAtomically first asks the hook, and fails as a full device
// would when it returns false. Pass nullptr to remove it.
void setWriteFailureHook(std::function<bool(const std::string& path)> hook);

// Test hooks at the steps of a replacement that need a temporary name,
// called with that name.
enum class ReplaceStep {
  // Before the unnamed file is linked: false makes the link fail as it does
  // where /proc is not mounted.
  LinkingUnnamedFile,
  // After the temporary file is complete and named, just before the rename
  // (the result is ignored; a test may pause here).
  BeforeRename,
};
void setReplaceStepHook(std::function<bool(ReplaceStep step, const std::string& temporary)> hook);

}  // namespace tessel
