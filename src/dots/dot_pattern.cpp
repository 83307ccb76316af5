/*
 * Reads and writes a dot pattern in a binary form and a JSON form. The binary reader checks the
 * stored count against the file's size before it reads any records. The binary writer builds the
 * whole file in one buffer before writing it. Every reader leaves the dots empty when it fails.
 * Each converter pairs one reader with one writer, and the write happens only when the read
 * succeeds.
 */
#include "dots/dot_pattern.h"

#include "support/atomic_file.h"
#include "support/json_read.h"
#include "support/json_write.h"
#include "support/text_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tessel {

// Native int32 and double bytes are copied straight to and from the file, which gives the stated
// layout only on a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the binary dot file is read and written as little-endian");

namespace {

// The file holds a 4-byte count, then 16-byte records, each two binary64 values.
constexpr long kCountBytes = 4;
constexpr long kRecordBytes = 16;

void reportPathError(const char* what, const std::string& path) {
  std::printf("ERROR:  %s ( %s ).\n", what, path.c_str());
}

}  // namespace

bool readDotPatternBinary(const std::string& path, int32_t width, int32_t height, DotPattern& pattern) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    reportPathError("Could not open dot pattern file", path);
    return false;
  }
  // The binary form stores no resolution, so the caller supplies it. Width and height are set even
  // when the read later fails.
  pattern.width = width;
  pattern.height = height;
  pattern.dots.clear();

  // The count is checked against the records the file really holds before
  // anything is allocated for it.
  long fileSize = -1;
  // If the seek or the tell fails, fileSize stays -1 and the size test below rejects the file.
  if (std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
  int32_t count = -1;
  bool ok = fileSize >= kCountBytes && std::fseek(file, 0, SEEK_SET) == 0 &&
            std::fread(&count, sizeof(count), 1, file) == 1;
  // A 36-byte file has room for (36 - 4) / 16 = 2 records, so a count of 3 is rejected. Bytes past
  // the counted records are ignored.
  ok = ok && count >= 0 && count <= (fileSize - kCountBytes) / kRecordBytes;
  if (ok) {
    pattern.dots.resize(static_cast<size_t>(count));
    for (PatternDot& dot : pattern.dots) {
      double xy[2];
      // A short read fails the whole file rather than keeping the dots read so far.
      if (std::fread(xy, sizeof(double), 2, file) != 2) {
        ok = false;
        break;
      }
      dot.x = xy[0];
      dot.y = xy[1];
    }
  }
  std::fclose(file);
  if (!ok) {
    // Dots read before a failure are dropped, so the caller never sees a partial list.
    pattern.dots.clear();
    reportPathError("Could not read dot pattern file", path);
    return false;
  }
  return true;
}

bool writeDotPatternBinary(const DotPattern& pattern, const std::string& path) {
  std::string bytes;
  const int32_t count = static_cast<int32_t>(pattern.dots.size());
  // The buffer is sized at 4 + 16 * N bytes, and the loop below fills every byte of it.
  bytes.resize(static_cast<size_t>(kCountBytes + kRecordBytes * static_cast<long>(pattern.dots.size())));
  char* out = &bytes[0];
  std::memcpy(out, &count, sizeof(count));
  out += sizeof(count);
  for (const PatternDot& dot : pattern.dots) {
    std::memcpy(out, &dot.x, sizeof(double));
    std::memcpy(out + sizeof(double), &dot.y, sizeof(double));
    out += kRecordBytes;
  }
  // The whole file is handed over in one call, from the buffer built above.
  if (!replaceFileAtomically(path, bytes.data(), bytes.size())) {
    reportPathError("Could not open dot pattern file", path);
    return false;
  }
  return true;
}

bool readDotPatternJson(const std::string& path, DotPattern& pattern) {
  // On any failure the dots stay empty. Width and height are left untouched until validation
  // passes.
  pattern.dots.clear();
  Json::Value root;
  if (!parseJsonText(readTextFile(path), root)) {
    reportPathError("Could not parse dot pattern JSON file", path);
    return false;
  }
  const Json::Value* resolution = jsonFindMember(root, "resolution");
  const Json::Value* dots = jsonFindMember(root, "dots");
  // The resolution must have exactly two entries, and there must be at least one dot.
  if (!resolution || !resolution->isArray() || resolution->size() != 2 || !dots || !dots->isArray() ||
      dots->size() < 1) {
    reportPathError("Invalid dot pattern JSON file", path);
    return false;
  }
  pattern.width = jsonElementInt(*resolution, 0);
  pattern.height = jsonElementInt(*resolution, 1);
  pattern.dots.resize(dots->size());
  for (Json::ArrayIndex i = 0; i < dots->size(); ++i) {
    const Json::Value& dot = (*dots)[i];
    pattern.dots[i].x = jsonElementDouble(dot, 0);
    pattern.dots[i].y = jsonElementDouble(dot, 1);
  }
  return true;
}

bool writeDotPatternJson(const DotPattern& pattern, const std::string& path) {
  // JSON has no form for NaN or infinity that its readers take back.
  for (size_t i = 0; i < pattern.dots.size(); ++i) {
    if (!std::isfinite(pattern.dots[i].x) || !std::isfinite(pattern.dots[i].y)) {
      std::printf("ERROR:  Not writing the dot pattern: dot %zu is not at a finite position ( %s ).\n", i + 1,
                  path.c_str());
      return false;
    }
  }
  JsonNode root = jsonObject();
  JsonNode& resolution = root["resolution"];
  resolution.append(jsonInt(pattern.width));
  resolution.append(jsonInt(pattern.height));
  JsonNode& dots = root["dots"];  // stays null when there are no dots
  for (const PatternDot& dot : pattern.dots) {
    JsonNode& xy = dots.append(jsonArray());
    xy.append(jsonDouble(dot.x));
    xy.append(jsonDouble(dot.y));
  }
  if (!writeTextFile(path, writeStyledJson(root))) {
    reportPathError("Could not write dot pattern to json file", path);
    return false;
  }
  return true;
}

bool convertBinaryDotsToJson(const std::string& inputPath, const std::string& outputPath, int32_t width,
                             int32_t height) {
  DotPattern pattern;
  // The && short-circuits, so the JSON writer runs only after a successful read.
  return readDotPatternBinary(inputPath, width, height, pattern) && writeDotPatternJson(pattern, outputPath);
}

bool convertJsonDotsToBinary(const std::string& inputPath, const std::string& outputPath) {
  DotPattern pattern;
  return readDotPatternJson(inputPath, pattern) && writeDotPatternBinary(pattern, outputPath);
}

}  // namespace tessel
