#include "dots/bitcode_images.h"

#include <cstdio>
#include <exception>
#include <vector>

#include <opencv2/core.hpp>

#include "dots/bit_code.h"
#include "dots/dot_drawing.h"
#include "support/guarded_run.h"
#include "support/image_files.h"
#include "support/paths.h"

namespace tessel {

namespace {

const char* const kColourNames[3] = {"red", "green", "blue"};

// What one image shows: every dot (bit < 0) or the dots whose code has the
// bit set, in one colour, for one eye.
struct FrameContent {
  int colour = 0;
  int bit = -1;
  bool rightEye = false;
};

void renderFrame(cv::Mat& frame, const DotPattern& pattern, const std::vector<uint32_t>& codes, float radius,
                 const FrameContent& content) {
  frame.setTo(cv::Scalar::all(0));
  const double offsetX = content.rightEye ? static_cast<double>(pattern.width) : 0.0;
  const double height = static_cast<double>(pattern.height);
  for (size_t i = 0; i < pattern.dots.size(); ++i) {
    if (content.bit >= 0 && ((codes[i] >> content.bit) & 1u) == 0) continue;
    const PatternDot& dot = pattern.dots[i];
    drawDot(frame, content.colour, dot.x + offsetX, height - dot.y, radius);
  }
}

// Renders and writes one image; a file that cannot be written is reported
// and rendering goes on.
bool writeFrame(cv::Mat& frame, const DotPattern& pattern, const std::vector<uint32_t>& codes, float radius,
                const FrameContent& content, const std::string& path) {
  renderFrame(frame, pattern, codes, radius, content);
  std::string reason;
  if (writeImageFile(path, frame, &reason)) return true;
  std::printf("ERROR:  Could not write bit code dot image ( %s ): %s.\n", path.c_str(), reason.c_str());
  return false;
}

bool writeImageSet(const DotPattern& pattern, const std::string& leftDir, const std::string& rightDir,
                   int32_t diameter) {
  const float radius = dotRadius(diameter);
  const int32_t nbits = bitCodeBitCount(pattern.dots.size());
  std::vector<uint32_t> codes(pattern.dots.size());
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = dotBitCode(static_cast<uint32_t>(i + 1), nbits);

  // One frame buffer serves every image: each is cleared and drawn afresh.
  cv::Mat frame(pattern.height, 2 * pattern.width, CV_8UC3);
  bool allWritten = true;
  for (int c = 0; c < 3; ++c) {
    const std::string prefix = std::string("bb_darts_") + kColourNames[c];
    for (int bit = -1; bit <= nbits; ++bit) {
      const std::string name = bit < 0 ? prefix + "_all.png" : prefix + "_" + std::to_string(bit) + ".png";
      allWritten &= writeFrame(frame, pattern, codes, radius, FrameContent{c, bit, false}, joinPath(leftDir, name));
      allWritten &= writeFrame(frame, pattern, codes, radius, FrameContent{c, bit, true}, joinPath(rightDir, name));
    }
  }
  return allWritten;
}

}  // namespace

bool renderBitCodeImages(const DotPattern& pattern, const std::string& outputDir, int32_t diameter) {
  if (pattern.dots.size() > kMaxBitCodeDots) {
    std::printf("ERROR:  A pattern of %zu dots is too large for bit code images, which number at most %zu dots "
                "( %s ).\n",
                pattern.dots.size(), kMaxBitCodeDots, outputDir.c_str());
    return false;
  }
  if (pattern.width < 1 || pattern.width > kMaxCaptureEyeSide || pattern.height < 1 ||
      pattern.height > kMaxCaptureEyeSide) {
    std::printf("ERROR:  Dot pattern resolution %d x %d is outside 1 ... %d per side; no bit code dot images "
                "written ( %s ).\n",
                pattern.width, pattern.height, kMaxCaptureEyeSide, outputDir.c_str());
    return false;
  }
  const std::string leftDir = joinPath(outputDir, "left");
  const std::string rightDir = joinPath(outputDir, "right");
  if (!ensureDirectory(leftDir) || !ensureDirectory(rightDir)) {
    std::printf("ERROR:  Could not write bit code dot images ( %s ).\n", outputDir.c_str());
    return false;
  }
  try {
    return writeImageSet(pattern, leftDir, rightDir, diameter);
  } catch (const std::exception& error) {
    std::printf("ERROR:  Could not write bit code dot images ( %s ): %s.\n", outputDir.c_str(),
                describeException(error).c_str());
  }
  return false;
}

bool makeBitCodeImages(const std::string& inputPath, const std::string& outputDir, int32_t diameter) {
  DotPattern pattern;
  if (!readDotPatternJson(inputPath, pattern)) return false;
  return renderBitCodeImages(pattern, outputDir, diameter);
}

}  // namespace tessel
