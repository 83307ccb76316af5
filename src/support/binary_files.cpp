/*
 * Reads a whole regular file into a byte vector, refusing non-regular files, files over maxSize
 * and files whose length changed after stat.
 */
#include "support/binary_files.h"

#include <sys/stat.h>

#include <cstdio>

namespace tessel {

bool readBinaryFile(const std::string& path, size_t maxSize, std::vector<unsigned char>& bytes) {
  bytes.clear();
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxSize) return false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes.resize(static_cast<size_t>(info.st_size));
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
  // One more read must hit EOF without error, so a file that grew since stat is refused rather
  // than cut short.
  const bool atEnd = std::fgetc(file) == EOF && !std::ferror(file);
  std::fclose(file);
  return got == bytes.size() && atEnd;
}

}  // namespace tessel
