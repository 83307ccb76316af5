// The reference dot pattern and its two file forms.
//
// v1 binary dot file (little-endian, no header): int32 N, then N records of
// binary64 x, binary64 y. It holds no resolution.
// v2 JSON dot file: { "dots" : [ [x, y], ... ], "resolution" : [ w, h ] }.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// One reference dot, in display pixels: x from the left edge, y measured
// upward from the bottom edge (a rendered image shows it at x, height - y).
struct PatternDot {
  double x = 0.0;
  double y = 0.0;
};

// One eye's display resolution and its ordered reference dots. A dot's
// identifier is its 1-based position in `dots`.
struct DotPattern {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<PatternDot> dots;
};

// Each reader and writer prints its own "ERROR:  ..." line on failure.
bool readDotPatternBinary(const std::string& path, int32_t width, int32_t height, DotPattern& pattern);
bool writeDotPatternBinary(const DotPattern& pattern, const std::string& path);
bool readDotPatternJson(const std::string& path, DotPattern& pattern);
// The JSON writer refuses a pattern with a dot at NaN or infinity.
bool writeDotPatternJson(const DotPattern& pattern, const std::string& path);

// /convertdots: binary file in, JSON file out. Nothing is written when the
// read fails. True when the output file was written.
bool convertBinaryDotsToJson(const std::string& inputPath, const std::string& outputPath, int32_t width,
                             int32_t height);

// /convertjson: JSON file in, binary file out (the resolution is dropped).
// True when the output file was written.
bool convertJsonDotsToBinary(const std::string& inputPath, const std::string& outputPath);

}  // namespace tessel
