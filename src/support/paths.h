// Path joining and directory tools.
#pragma once

#include <string>

namespace tessel {

// a + separator + b, after dropping one trailing "/" or "\" from a.
// An empty a gives b unchanged.
std::string joinPath(const std::string& a, const std::string& b, const std::string& separator = "/");

// Every "/" and "\" replaced by the separator.
std::string normalizeSlashes(const std::string& path, const std::string& separator = "/");

// True when the path names an existing directory. An empty path is not one.
bool isDirectory(const std::string& path);

// True when something exists at the path (a symbolic link counts when what
// it points to exists).
bool pathExists(const std::string& path);

// Creates the directory and any missing parents (mode 0777 before the
// umask). True when the path is a directory already, or creating its last
// component succeeds or finds it existing.
bool createDirectories(const std::string& path);

// createDirectories(path) and then isDirectory(path).
bool ensureDirectory(const std::string& path);

}  // namespace tessel
