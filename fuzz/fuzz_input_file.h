// The fuzzers' input handed to the file readers as a real file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace tessel_fuzz {

// The scratch file of this process, removed when the process exits (the
// fuzzer ends by calling exit(), which destroys it; a crash leaves it, beside
// the crash input that matters).
class ScratchInputFile {
 public:
  explicit ScratchInputFile(const char* suffix)
      : path_("/tmp/tessel_fuzz_" + std::to_string(getpid()) + suffix) {}
  ~ScratchInputFile() { std::remove(path_.c_str()); }
  ScratchInputFile(const ScratchInputFile&) = delete;
  ScratchInputFile& operator=(const ScratchInputFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes the bytes to one scratch file per process and returns its path.
inline const std::string& writeInputFile(const uint8_t* data, size_t size, const char* suffix = "") {
  static const ScratchInputFile scratch(suffix);
  const std::string& path = scratch.path();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return path;
}

// Silences the readers' error lines so the fuzzer's own output stays readable.
inline void silenceStandardOutput() {
  static bool done = false;
  if (!done) {
    done = std::freopen("/dev/null", "w", stdout) != nullptr;
  }
}

}  // namespace tessel_fuzz
