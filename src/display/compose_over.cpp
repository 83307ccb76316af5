/*
 * Composites an 8-bit four-channel foreground centred over an 8-bit background and writes the
 * result. composeOver reads and checks both images and widens a copy of the background to four
 * channels. centredOverlap finds the shared rectangle on each axis. Only that rectangle is
 * converted to floats in [0, 1], blended by blendOver and converted back into the copy, so pixels
 * outside it keep the background's values. The alpha channel is dropped again when the background
 * had none.
 */
#include "display/compose_over.h"

#include "support/image_files.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>

namespace tessel {
namespace {

// 1/255 in single precision: one 8-bit step as a value in [0, 1].
constexpr float kUnitPerStep = 1.0f / 255.0f;
// Composite alphas at or below this count as fully transparent.
constexpr float kTransparentAlpha = 1e-6f;

// Used only to name a rejected depth in the error lines.
const char* depthName(int depth) {
  switch (depth) {
    case CV_8U: return "8-bit unsigned";
    case CV_8S: return "8-bit signed";
    case CV_16U: return "16-bit unsigned";
    case CV_16S: return "16-bit signed";
    case CV_32S: return "32-bit signed";
    case CV_32F: return "32-bit float";
    case CV_64F: return "64-bit float";
    case CV_16F: return "16-bit float";
    default: return "unknown";
  }
}

// Where a foreground of length fgLength, centred on a background of length
// bgLength, overlaps it along one axis.
struct Overlap {
  int bgBegin;
  int fgBegin;
  int length;  // <= 0 when there is no overlap
};

Overlap centredOverlap(int bgLength, int fgLength) {
  // The offset is negative when the foreground is larger. For example, with bg 2 and fg 5, offset
  // = -3/2 = -1, begin 0, end min(2, 4) = 2, fgBegin 1 and length 2. With bg 100 and fg 40, offset
  // 30 gives begin 30, fgBegin 0 and length 40.
  const int offset = (bgLength - fgLength) / 2;  // truncated toward zero
  const int begin = std::max(0, offset);
  const int end = std::min(bgLength, fgLength + offset);
  return {begin, begin - offset, end - begin};
}

// Porter-Duff over on straight alpha; all three images are CV_32FC4 of one
// size with values in [0, 1].
void blendOver(const cv::Mat& fg, const cv::Mat& bg, cv::Mat& out) {
  for (int y = 0; y < out.rows; ++y) {
    const cv::Vec4f* f = fg.ptr<cv::Vec4f>(y);
    const cv::Vec4f* b = bg.ptr<cv::Vec4f>(y);
    cv::Vec4f* o = out.ptr<cv::Vec4f>(y);
    for (int x = 0; x < out.cols; ++x) {
      const float af = f[x][3];
      const float ab = b[x][3];
      const float keep = 1.0f - af;
      // The result alpha is af + ab(1 - af). The colour is the premultiplied sum divided by it, to
      // return to straight alpha. For example, af 0.5 over ab 1 gives ao 1 and colour 0.5 f + 0.5
      // b.
      const float ao = af + ab * keep;
      // A near-zero composite alpha yields a black, transparent pixel instead of a division by a
      // tiny value.
      const bool transparent = ao <= kTransparentAlpha;
      const float divisor = transparent ? 1.0f : ao;
      for (int k = 0; k < 3; ++k) {
        o[x][k] = transparent ? 0.0f : (f[x][k] * af + b[x][k] * ab * keep) / divisor;
      }
      o[x][3] = ao;
    }
  }
}

}  // namespace

bool composeOver(const std::string& foregroundPath, const std::string& backgroundPath,
                 const std::string& outputPath) {
  const ImageLimits limits;
  const ImageRead foregroundRead = readImage(foregroundPath, cv::IMREAD_UNCHANGED, limits);
  if (foregroundRead.outcome != ImageReadOutcome::kRead) {
    printImageNotRead(foregroundRead, "Failed to load foreground image: " + foregroundPath, "Foreground image",
                      foregroundPath, limits);
    return false;
  }
  const cv::Mat& foreground = foregroundRead.image;
  // The channel count is checked before the depth, so a 3-channel 16-bit foreground reports the
  // channels.
  if (foreground.channels() != 4) {
    std::printf("Foreground must be RGBA (4 channels), got %d\n", foreground.channels());
    return false;
  }
  if (foreground.depth() != CV_8U) {
    std::printf("Foreground must have 8-bit channels, got %s\n", depthName(foreground.depth()));
    return false;
  }

  const ImageRead backgroundRead = readImage(backgroundPath, cv::IMREAD_UNCHANGED, limits);
  if (backgroundRead.outcome != ImageReadOutcome::kRead) {
    printImageNotRead(backgroundRead, "Failed to load background image: " + backgroundPath, "Background image",
                      backgroundPath, limits);
    return false;
  }
  const cv::Mat& background = backgroundRead.image;
  const int backgroundChannels = background.channels();
  if (backgroundChannels != 1 && backgroundChannels != 3 && backgroundChannels != 4) {
    std::printf("Unsupported background channel count: %d\n", backgroundChannels);
    return false;
  }
  if (background.depth() != CV_8U) {
    std::printf("Background must have 8-bit channels, got %s\n", depthName(background.depth()));
    return false;
  }

  cv::Mat output;
  // cvtColor gives grey and colour backgrounds the maximum alpha, so the blend treats them as
  // fully covered.
  if (backgroundChannels == 1) {
    cv::cvtColor(background, output, cv::COLOR_GRAY2BGRA);
  } else if (backgroundChannels == 3) {
    cv::cvtColor(background, output, cv::COLOR_BGR2BGRA);
  } else {
    // The clone keeps the read image unchanged while output(bgRect) is overwritten in place below.
    output = background.clone();
  }

  const Overlap across = centredOverlap(output.cols, foreground.cols);
  const Overlap down = centredOverlap(output.rows, foreground.rows);
  if (across.length <= 0 || down.length <= 0) {
    std::printf("No overlapping region between foreground and background.\n");
    return false;
  }
  const cv::Rect fgRect(across.fgBegin, down.fgBegin, across.length, down.length);
  const cv::Rect bgRect(across.bgBegin, down.bgBegin, across.length, down.length);

  cv::Mat fgValues;
  cv::Mat bgValues;
  // A scale of 1/255 maps 0..255 onto 0..1, the range blendOver expects.
  foreground(fgRect).convertTo(fgValues, CV_32F, kUnitPerStep);
  output(bgRect).convertTo(bgValues, CV_32F, kUnitPerStep);
  cv::Mat composite(bgRect.size(), CV_32FC4);
  blendOver(fgValues, bgValues, composite);
  cv::Mat outputRegion = output(bgRect);
  // outputRegion has the same size and type as the conversion result, so the converted values land
  // inside output. A scale of 255 returns to 0..255 with rounding and saturation.
  composite.convertTo(outputRegion, CV_8U, 255.0);

  // Drops the alpha for 1- and 3-channel backgrounds, so a grey input is written as 3-channel
  // colour.
  if (backgroundChannels != 4) cv::cvtColor(output, output, cv::COLOR_BGRA2BGR);
  if (!writeImageFile(outputPath, output)) {
    std::printf("Failed to write output image: %s\n", outputPath.c_str());
    return false;
  }
  return true;
}

}  // namespace tessel
