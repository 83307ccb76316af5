// Small helpers for tests that work with files: a fresh scratch directory per
// test, and whole-file byte access.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessel_test {

// A new empty directory under the temporary directory, removed with its
// contents when the object goes away.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/tessel_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error) std::fprintf(stderr, "could not remove %s: %s\n", path_.c_str(), error.message().c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// FNV-1a (64 bits) of the files' bytes one after another, to pin down what
// a writer produces without keeping the files.
inline uint64_t filesHash(const std::vector<std::string>& paths) {
  uint64_t hash = 14695981039346656037ull;
  for (const std::string& path : paths) {
    for (const char byte : readBytes(path)) {
      hash ^= static_cast<uint8_t>(byte);
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

inline bool fileExists(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

}  // namespace tessel_test
