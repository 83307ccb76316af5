// What a directory holds: the names in it, or every file under it with its
// bytes, for checking what a run wrote, changed or left behind.
#pragma once

#include "test_support/test_files.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>

namespace tessel_test {

// The names of the entries in a directory (none when it cannot be read).
inline std::set<std::string> entryNames(const std::string& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    names.insert(entry->path().filename().string());
  }
  return names;
}

// Every entry under root by its path relative to root, with its bytes;
// directories appear as "name/" with no bytes. Links to directories are not
// followed, and what cannot be read is left out.
inline std::map<std::string, std::string> filesUnder(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(root, fs::directory_options::skip_permission_denied, error), end;
       !error && entry != end; entry.increment(error)) {
    std::error_code statusError;
    const fs::file_status status = entry->symlink_status(statusError);
    if (statusError) continue;
    const std::string relative = entry->path().lexically_relative(root).string();
    if (fs::is_directory(status)) {
      files[relative + "/"] = "";
    } else {
      files[relative] = readBytes(entry->path().string());
    }
  }
  return files;
}

}  // namespace tessel_test
