#include "support/text_files.h"

#include <cstdio>
#include <cstring>

namespace tessel {

std::string readTextFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::string();
  std::string raw;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  long length = ok ? std::ftell(file) : -1;
  if (length > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
    raw.resize(static_cast<size_t>(length));
    ok = std::fread(&raw[0], 1, raw.size(), file) == raw.size();
  } else {
    ok = false;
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
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  return text;
}

bool writeTextFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  const size_t length = std::strlen(text.c_str());
  bool ok = std::fwrite(text.data(), 1, length, file) == length;
  ok = (std::fclose(file) == 0) && ok;
  return ok;
}

}  // namespace tessel
