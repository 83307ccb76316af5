#include "support/atomic_file.h"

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

void setReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

// The path a symbolic link finally points to; the path itself otherwise.
std::string resolveLinks(const std::string& path) {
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

bool writeInPlace(const std::string& path, const char* bytes, size_t size, std::string* reason) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) {
    setReason(reason, std::strerror(errno));
    return false;
  }
  bool ok = writeAll(fd, path, bytes, size);
  const int savedErrno = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
  } else if (!ok) {
    errno = savedErrno;
  }
  if (!ok) setReason(reason, std::strerror(errno));
  return ok;
}

std::string temporaryName(const std::string& target, int attempt) {
  return target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(attempt);
}

// Gives the complete unnamed file of fd a temporary name next to the target
// (through its /proc/self/fd entry, which needs no privilege). Sets
// `temporary`; false with errno set when no name could be given.
bool linkUnnamedFile(int fd, const std::string& target, std::string& temporary) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = temporaryName(target, attempt);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return false;
}

}  // namespace

void setWriteFailureHook(std::function<bool(const std::string& path)> hook) { writeFailureHook() = std::move(hook); }

bool replaceFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason,
                           FileFlush flush) {
  const std::string target = resolveLinks(path);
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

  const std::string directory = directoryOf(target);
  // The new contents go first into a file without a name, where the system
  // supports one: a run that is killed while writing then leaves nothing
  // behind. It gets a name only once it is complete and on disk.
  bool named = false;
  int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY, 0666);
  std::string temporary;
  if (fd < 0) {
    named = true;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temporary = temporaryName(target, attempt);
      fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    setReason(reason, std::strerror(errno));
    return false;
  }

  bool ok = writeAll(fd, target, bytes, size);
  if (ok && exists) ok = fchmod(fd, existing.st_mode & 07777) == 0;
  if (ok && flush == FileFlush::kToDisk) ok = fsync(fd) == 0;
  int savedErrno = errno;
  if (ok && !named) {
    ok = linkUnnamedFile(fd, target, temporary);
    savedErrno = errno;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    if (!temporary.empty()) unlink(temporary.c_str());
    setReason(reason, std::strerror(savedErrno));
    return false;
  }

  if (flush == FileFlush::kNone) return true;
  int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

}  // namespace tessel
