// Both dot pattern file forms: the first input byte chooses the reader, the
// rest is the file. Whatever the reader accepts must write and read back to
// the same dots.
#include "dots/dot_pattern.h"

#include "fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessel_fuzz::silenceStandardOutput();
  if (size < 1) return 0;
  const bool binary = data[0] & 1;
  const std::string& path = tessel_fuzz::writeInputFile(data + 1, size - 1);

  tessel::DotPattern pattern;
  const bool ok = binary ? tessel::readDotPatternBinary(path, 64, 48, pattern)
                         : tessel::readDotPatternJson(path, pattern);
  if (!ok || pattern.dots.empty()) return 0;

  static const tessel_fuzz::ScratchInputFile copyFile(".copy");
  const std::string& copy = copyFile.path();
  tessel::DotPattern back;
  if (binary) {
    if (!tessel::writeDotPatternBinary(pattern, copy) ||
        !tessel::readDotPatternBinary(copy, pattern.width, pattern.height, back))
      std::abort();
  } else {
    if (!tessel::writeDotPatternJson(pattern, copy) || !tessel::readDotPatternJson(copy, back)) std::abort();
  }
  if (back.dots.size() != pattern.dots.size() || back.width != pattern.width || back.height != pattern.height)
    std::abort();
  for (size_t i = 0; i < back.dots.size(); ++i) {
    // Binary copies keep every bit; the JSON text keeps every finite value.
    const double a[2] = {pattern.dots[i].x, pattern.dots[i].y};
    const double b[2] = {back.dots[i].x, back.dots[i].y};
    for (int k = 0; k < 2; ++k) {
      if (binary ? std::memcmp(&a[k], &b[k], sizeof(double)) != 0 : a[k] != b[k]) std::abort();
    }
  }
  return 0;
}
