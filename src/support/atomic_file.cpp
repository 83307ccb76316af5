#include "support/atomic_file.h"

#include "support/removal_on_signal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

namespace {

std::function<bool(const std::string&)>& writeFailureHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}

std::function<bool(ReplaceStep, const std::string&)>& replaceStepHook() {
  static std::function<bool(ReplaceStep, const std::string&)> hook;
  return hook;
}

void setReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool writeAll(int fd, const std::string& path, const char* bytes, size_t size) {
  const auto& hook = writeFailureHook();
  while (size > 0) {
    if (hook && !hook(path)) {
      errno = ENOSPC;
      return false;
    }
    ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Closes fd; ok stays true only when the close worked too. errno describes
// the first failure.
bool closeAfter(int fd, bool ok) {
  const int savedErrno = errno;
  if (close(fd) != 0) return false;
  if (!ok) errno = savedErrno;
  return ok;
}

bool writeInPlace(const std::string& path, const char* bytes, size_t size, std::string* reason) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    setReason(reason, std::strerror(errno));
    return false;
  }
  const bool ok = closeAfter(fd, writeAll(fd, path, bytes, size));
  if (!ok) setReason(reason, std::strerror(errno));
  return ok;
}

// Why this user may not replace the existing regular file; empty when it
// may. It must be writable in place (the directory's permission alone would
// let the rename through) and have no other name.
std::string replacementRefusal(const std::string& target, const struct stat& existing) {
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES || errno == EPERM) return "it is write-protected";
    if (errno == EROFS) return "it is on a read-only file system";
    return std::strerror(errno);
  }
  if (existing.st_nlink > 1) {
    return "it has " + std::to_string(existing.st_nlink) +
           " hard links, and replacing it would leave its other names with the old contents";
  }
  return std::string();
}

std::string temporaryName(const std::string& target, int attempt) {
  return target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(attempt);
}

// The bytes into fd, with the old file's permissions when there is one, and
// on to the disk when asked. False with errno set on failure.
bool fillAndSync(int fd, const std::string& target, const char* bytes, size_t size, const struct stat* existing,
                 FileFlush flush) {
  if (!writeAll(fd, target, bytes, size)) return false;
  if (existing && fchmod(fd, existing->st_mode & 07777) != 0) return false;
  return flush == FileFlush::kNone || fsync(fd) == 0;
}

// Closes the temporary file and, when it was written whole, renames it over
// the target; on any failure removes it, with the reason. Either way its
// registration for removal on a signal ends.
bool closeAndRename(int fd, bool written, const std::string& temporary, const std::string& target,
                    RemovalOnSignal& removal, std::string* reason) {
  bool ok = closeAfter(fd, written);
  if (ok && replaceStepHook()) replaceStepHook()(ReplaceStep::BeforeRename, temporary);
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    setReason(reason, std::strerror(errno));
    unlink(temporary.c_str());
  }
  removal.release();
  return ok;
}

// Gives the complete unnamed file of fd a temporary name next to the target
// (through its /proc/self/fd entry, which needs no privilege), registered for
// removal on a signal before it exists. False with errno set when no name
// could be given.
bool linkUnnamedFile(int fd, const std::string& target, std::string& temporary, RemovalOnSignal& removal) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = temporaryName(target, attempt);
    const auto& hook = replaceStepHook();
    if (hook && !hook(ReplaceStep::LinkingUnnamedFile, temporary)) {
      errno = ENOENT;
      break;
    }
    removal.reset(temporary);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    const int savedErrno = errno;
    removal.release();
    errno = savedErrno;
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return false;
}

enum class Outcome { Replaced, Failed, NeedsName };

// The new contents go first into a file without a name: a run that is
// killed while writing then leaves nothing behind. It gets a name only once
// it is complete and on disk. NeedsName when the file system has no unnamed
// files or the finished one cannot be named (no /proc); the caller then
// writes a named temporary file.
Outcome replaceThroughUnnamedFile(const std::string& target, const std::string& directory, const char* bytes,
                                  size_t size, const struct stat* existing, FileFlush flush, std::string* reason) {
  const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return Outcome::NeedsName;
  if (!fillAndSync(fd, target, bytes, size, existing, flush)) {
    setReason(reason, std::strerror(errno));
    close(fd);
    return Outcome::Failed;
  }
  std::string temporary;
  RemovalOnSignal removal;
  if (!linkUnnamedFile(fd, target, temporary, removal)) {
    close(fd);
    return Outcome::NeedsName;
  }
  return closeAndRename(fd, true, temporary, target, removal, reason) ? Outcome::Replaced : Outcome::Failed;
}

// The new contents under a temporary name from the start; the name is
// registered for removal on a signal before the file is created.
bool replaceThroughNamedFile(const std::string& target, const char* bytes, size_t size, const struct stat* existing,
                             FileFlush flush, std::string* reason) {
  RemovalOnSignal removal;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporaryName(target, attempt);
    removal.reset(temporary);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    setReason(reason, std::strerror(errno));
    return false;
  }
  const bool written = fillAndSync(fd, target, bytes, size, existing, flush);
  return closeAndRename(fd, written, temporary, target, removal, reason);
}

}  // namespace

std::string replacedFilePath(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char target[PATH_MAX];
    ssize_t length = readlink(current.c_str(), target, sizeof(target) - 1);
    if (length < 0) return current;
    target[length] = '\0';
    if (target[0] == '/') {
      current = target;
    } else {
      const size_t slash = current.rfind('/');
      current = (slash == std::string::npos) ? std::string(target) : current.substr(0, slash + 1) + target;
    }
  }
  return current;
}

void setWriteFailureHook(std::function<bool(const std::string& path)> hook) { writeFailureHook() = std::move(hook); }

void setReplaceStepHook(std::function<bool(ReplaceStep step, const std::string& temporary)> hook) {
  replaceStepHook() = std::move(hook);
}

bool replaceFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason,
                           FileFlush flush) {
  const std::string target = replacedFilePath(path);
  const char* bytes = static_cast<const char*>(data);

  struct stat existing;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) {
      setReason(reason, "is a directory");
      return false;
    }
    return writeInPlace(target, bytes, size, reason);
  }
  if (exists) {
    const std::string refusal = replacementRefusal(target, existing);
    if (!refusal.empty()) {
      setReason(reason, refusal);
      return false;
    }
  }

  const std::string directory = directoryOf(target);
  const struct stat* old = exists ? &existing : nullptr;
  Outcome outcome = replaceThroughUnnamedFile(target, directory, bytes, size, old, flush, reason);
  if (outcome == Outcome::NeedsName) {
    outcome = replaceThroughNamedFile(target, bytes, size, old, flush, reason) ? Outcome::Replaced : Outcome::Failed;
  }
  if (outcome != Outcome::Replaced) return false;
  if (flush == FileFlush::kNone) return true;

  int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

}  // namespace tessel
