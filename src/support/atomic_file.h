// Replacing files without ever leaving a half-written one behind.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tessel {

// Writes the bytes to a temporary file in the target's directory, flushes it
// to disk, gives it the old file's permissions (or the usual ones for a new
// file), renames it over the target and syncs the directory. Where the file
// system allows (O_TMPFILE), the temporary file has no name until it is
// complete, so that a run killed while writing leaves nothing behind. A symbolic link
// is followed: the file it points to is replaced, the link stays. A target
// that exists but is not a regular file (a device, a pipe) is written in
// place. On any failure the old file is untouched, no temporary file is
// left, and false is returned with a short reason in *reason.
//
// FileFlush::kNone leaves out both flushes: the replacement stays atomic for
// every reader and against a killed process, but after a power failure the
// file may hold its old contents, or none. Only for files that the command
// that wrote them makes again.
enum class FileFlush { kToDisk, kNone };
bool replaceFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason = nullptr,
                           FileFlush flush = FileFlush::kToDisk);

// Fault injection for tests: while set, every write made by
// replaceFileAtomically first asks the hook, and fails as a full device
// would when it returns false. Pass nullptr to remove it.
void setWriteFailureHook(std::function<bool(const std::string& path)> hook);

}  // namespace tessel
