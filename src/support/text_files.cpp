/*
 * Reads a whole file into a string, dropping a leading UTF-8 byte-order mark and turning CR LF
 * into LF, and writes text through replaceFileAtomically so that a failed write keeps the old
 * file.
 */
#include "support/text_files.h"

#include "support/atomic_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace tessel {

std::string readTextFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::string();
  // Only regular files have a length to read; a directory opens but has none.
  struct stat info;
  std::string raw;
  bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<unsigned long long>(info.st_size) < raw.max_size();
  if (ok) {
    try {
      raw.resize(static_cast<size_t>(info.st_size));
      ok = std::fread(&raw[0], 1, raw.size(), file) == raw.size();
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  std::fclose(file);
  if (!ok) return std::string();

  size_t start = 0;
  if (raw.size() > 2 && static_cast<unsigned char>(raw[0]) == 0xEF &&
      static_cast<unsigned char>(raw[1]) == 0xBB && static_cast<unsigned char>(raw[2]) == 0xBF) {
    start = 3;
  }
  std::string text;
  text.reserve(raw.size() - start);
  for (size_t i = start; i < raw.size(); ++i) {
    // A CR is dropped only when an LF follows it, so a lone CR or a final CR stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  return text;
}

bool writeTextFile(const std::string& path, const std::string& text) {
  return replaceFileAtomically(path, text.data(), std::strlen(text.c_str()));
}

}  // namespace tessel
