/*
 * Path helpers built on POSIX stat and mkdir. isDirectory and joinPath treat "/" and "\" alike,
 * while createDirectories splits paths only on "/".
 */
#include "support/paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

namespace tessel {

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

std::string withoutTrailingSlash(const std::string& path) {
  if (!path.empty() && isSlash(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

}  // namespace

std::string joinPath(const std::string& a, const std::string& b, const std::string& separator) {
  if (a.empty()) return b;
  return withoutTrailingSlash(a) + separator + b;
}

std::string normalizeSlashes(const std::string& path, const std::string& separator) {
  std::string result;
  result.reserve(path.size());
  for (char c : path) {
    if (isSlash(c))
      result += separator;
    else
      result += c;
  }
  return result;
}

bool isDirectory(const std::string& path) {
  // One trailing slash is dropped before stat, so "dir/" and "dir\" both test "dir".
  const std::string normalized = withoutTrailingSlash(normalizeSlashes(path, "/"));
  if (normalized.empty()) return false;
  struct stat info;
  if (stat(normalized.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode);
}

bool pathExists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool createDirectories(const std::string& path) {
  if (isDirectory(path)) return true;

  // Longest existing directory prefix ending just before a "/" (the first
  // character never counts as a separator).
  size_t existingEnd = 0;
  // Scans backward for a "/" whose prefix is already a directory. For "a/b/c" with only "a"
  // existing, existingEnd becomes 1, and the calls below then create "a/b" and "a/b/c".
  for (size_t i = path.size(); i-- > 1;) {
    if (path[i] == '/' && isDirectory(path.substr(0, i))) {
      existingEnd = i;
      break;
    }
  }
  for (size_t i = existingEnd + 1; i < path.size(); ++i) {
    // The results of these mkdir calls are ignored; the final call decides the result.
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
  }
  if (mkdir(path.c_str(), 0777) == 0) return true;
  // EEXIST also holds when a file is in the way, a case that ensureDirectory catches with
  // isDirectory.
  return errno == EEXIST;
}

bool ensureDirectory(const std::string& path) { return createDirectories(path) && isDirectory(path); }

}  // namespace tessel
