// Every file under a directory with its bytes, for checking what a run
// wrote, changed or left behind.
#pragma once

#include "test_support/test_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>

namespace tessel_test {

// Paths relative to root; directories appear as "name/" with no bytes.
inline void listFilesInto(const std::string& root, const std::string& relative,
                          std::map<std::string, std::string>& files) {
  DIR* dir = opendir((relative.empty() ? root : root + "/" + relative).c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = relative.empty() ? name : relative + "/" + name;
    struct stat info;
    if (lstat((root + "/" + child).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      files[child + "/"] = "";
      listFilesInto(root, child, files);
    } else {
      files[child] = readBytes(root + "/" + child);
    }
  }
  closedir(dir);
}

inline std::map<std::string, std::string> filesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  listFilesInto(root, "", files);
  return files;
}

}  // namespace tessel_test
