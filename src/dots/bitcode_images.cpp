#include "dots/bitcode_images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include <opencv2/core.hpp>

#include "dots/bit_code.h"
#include "dots/dot_drawing.h"
#include "support/guarded_run.h"
#include "support/image_files.h"
#include "support/ordered_jobs.h"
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

// The frame pixels drawDot may change for a dot at (cx, cy) of radius r,
// with a pixel to spare on every side; empty when it can change none.
cv::Rect dotFootprint(const cv::Mat& frame, double cx, double cy, double r) {
  const double e = std::ceil(r);
  if (!(e >= 0.0) || !std::isfinite(cx) || !std::isfinite(cy)) return cv::Rect();
  const double x0 = std::max(0.0, std::floor(cx - e) - 1.0);
  const double x1 = std::min(static_cast<double>(frame.cols), std::floor(cx + e) + 2.0);
  const double y0 = std::max(0.0, std::floor(cy - e) - 1.0);
  const double y1 = std::min(static_cast<double>(frame.rows), std::floor(cy + e) + 2.0);
  if (!(x0 < x1 && y0 < y1)) return cv::Rect();
  return cv::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

// A frame buffer of one worker: black but for the dots of the last frame
// drawn into it, whose footprints are kept so that only they are cleared.
struct FrameBuffer {
  cv::Mat frame;
  std::vector<cv::Rect> drawn;

  void clear() {
    for (const cv::Rect& area : drawn) frame(area).setTo(cv::Scalar::all(0));
    drawn.clear();
  }
};

void renderFrame(FrameBuffer& buffer, const DotPattern& pattern, const std::vector<uint32_t>& codes, float radius,
                 const FrameContent& content) {
  buffer.clear();
  const double offsetX = content.rightEye ? static_cast<double>(pattern.width) : 0.0;
  const double height = static_cast<double>(pattern.height);
  for (size_t i = 0; i < pattern.dots.size(); ++i) {
    if (content.bit >= 0 && ((codes[i] >> content.bit) & 1u) == 0) continue;
    const PatternDot& dot = pattern.dots[i];
    const double cx = dot.x + offsetX;
    const double cy = height - dot.y;
    const cv::Rect footprint = dotFootprint(buffer.frame, cx, cy, radius);
    if (footprint.empty()) continue;
    buffer.drawn.push_back(footprint);
    drawDot(buffer.frame, content.colour, cx, cy, radius);
  }
}

// One image of the set: what it shows and where it goes.
struct FrameJob {
  FrameContent content;
  std::string path;
};

// Renders and writes the images on the tool's threads, each worker into a
// frame of its own; the error line of an image that cannot be written is
// printed in the order of the images, and rendering goes on.
bool writeImageSet(const DotPattern& pattern, const std::string& leftDir, const std::string& rightDir,
                   int32_t diameter) {
  const float radius = dotRadius(diameter);
  const int32_t nbits = bitCodeBitCount(pattern.dots.size());
  std::vector<uint32_t> codes(pattern.dots.size());
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = dotBitCode(static_cast<uint32_t>(i + 1), nbits);

  std::vector<FrameJob> jobs;
  for (int c = 0; c < 3; ++c) {
    const std::string prefix = std::string("bb_darts_") + kColourNames[c];
    for (int bit = -1; bit <= nbits; ++bit) {
      const std::string name = bit < 0 ? prefix + "_all.png" : prefix + "_" + std::to_string(bit) + ".png";
      jobs.push_back(FrameJob{FrameContent{c, bit, false}, joinPath(leftDir, name)});
      jobs.push_back(FrameJob{FrameContent{c, bit, true}, joinPath(rightDir, name)});
    }
  }

  const int threads = toolThreadCount();
  std::vector<FrameBuffer> buffers(static_cast<size_t>(threads));
  std::vector<char> failed(jobs.size(), 0);
  std::vector<std::string> reasons(jobs.size());  // per image that could not be written: why
  const auto work = [&](size_t index, int worker) {
    FrameBuffer& buffer = buffers[static_cast<size_t>(worker)];
    if (buffer.frame.empty()) buffer.frame = cv::Mat::zeros(pattern.height, 2 * pattern.width, CV_8UC3);
    renderFrame(buffer, pattern, codes, radius, jobs[index].content);
    failed[index] = !writeImageFile(jobs[index].path, buffer.frame, &reasons[index]);
  };
  bool allWritten = true;
  const auto finish = [&](size_t index) {
    if (!failed[index]) return true;
    std::printf("ERROR:  Could not write bit code dot image ( %s ): %s.\n", jobs[index].path.c_str(),
                reasons[index].c_str());
    allWritten = false;
    return true;
  };
  runOrderedJobs(jobs.size(), threads, work, finish);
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
