#include "calibration/dot_extraction.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <limits>

namespace tessel {

namespace {

constexpr int kMaxCaptureSide = 65535;

// The first pixel of the blob (in raster order) on the image border, or null.
const ComponentPixel* firstBorderPixel(const ComponentPixel* pixels, size_t count, int width, int height) {
  const int lastColumn = width - 1;
  const int lastRow = height - 1;
  for (size_t i = 0; i < count; ++i) {
    const ComponentPixel& p = pixels[i];
    if (p.x == 0 || p.y == 0 || p.x == lastColumn || p.y == lastRow) return &p;
  }
  return nullptr;
}

}  // namespace

ImageDot DotCentroid(const ComponentPixel* pixels, size_t count) {
  double sum = 0.0;
  double sumX = 0.0;
  double sumY = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double v = pixels[i].value;
    sum += v;
    sumX += v * pixels[i].x;
    sumY += v * pixels[i].y;
  }
  if (!(sum > 0.0)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return ImageDot{nan, nan};
  }
  return ImageDot{sumX / sum, sumY / sum};
}

namespace {

void reportUnlistedDrops(size_t drops, const char* reason) {
  if (drops > kMaxListedDrops) std::printf("WARNING:  %zu more dots dropped %s, not listed.\n", drops - kMaxListedDrops, reason);
}

}  // namespace

std::vector<std::vector<ImageDot>> ExtractImageDots(const std::vector<cv::Mat>& captures, bool verbose) {
  if (verbose) std::printf("image dot extraction:\n");
  std::vector<std::vector<ImageDot>> result(captures.size());

  // Working images and tables, reused from one capture to the next.
  cv::Mat mask, labels, stats, centroids;
  std::vector<ComponentPixel> pixels;  // every blob pixel, grouped by label
  std::vector<size_t> blobEnd;         // per label: one past its last pixel in `pixels`
  size_t smallDrops = 0;               // blobs dropped for too few pixels
  size_t clippedDrops = 0;             // blobs dropped for touching the border

  for (size_t k = 0; k < captures.size(); ++k) {
    const cv::Mat& capture = captures[k];
    if (capture.empty() || capture.type() != CV_8UC1 || capture.cols > kMaxCaptureSide ||
        capture.rows > kMaxCaptureSide) {
      continue;
    }
    cv::threshold(capture, mask, 1, 255, cv::THRESH_BINARY);
    // 32-bit labels: 16-bit ones would silently wrap on captures with more
    // than 65535 blobs and merge unrelated pixels.
    const int labelCount = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);

    // Lay the blobs out one after the other; blobEnd[g] starts as blob g's
    // first slot and advances while its pixels are collected.
    blobEnd.assign(size_t(labelCount), 0);
    size_t total = 0;
    for (int g = 1; g < labelCount; ++g) {
      blobEnd[size_t(g)] = total;
      total += size_t(stats.at<int32_t>(g, cv::CC_STAT_AREA));
    }
    pixels.resize(total);

    // One raster pass: each blob's pixels come out in raster order.
    for (int row = 0; row < capture.rows; ++row) {
      const int32_t* labelRow = labels.ptr<int32_t>(row);
      const uint8_t* valueRow = capture.ptr<uint8_t>(row);
      for (int column = 0; column < capture.cols; ++column) {
        const int32_t g = labelRow[column];
        if (g == 0) continue;
        pixels[blobEnd[size_t(g)]++] = ComponentPixel{uint16_t(column), uint16_t(row), valueRow[column]};
      }
    }

    std::vector<ImageDot>& dots = result[k];
    size_t begin = 0;
    for (int g = 1; g < labelCount; ++g) {
      const size_t end = blobEnd[size_t(g)];
      const ComponentPixel* blob = pixels.data() + begin;
      const size_t count = end - begin;
      begin = end;
      if (count < kMinDotPixels) {
        if (verbose && ++smallDrops <= kMaxListedDrops) std::printf("WARNING:  Dot dropped due to too few pixels.\n");
        continue;
      }
      if (k == 0) {
        if (const ComponentPixel* clipped = firstBorderPixel(blob, count, capture.cols, capture.rows)) {
          if (verbose && ++clippedDrops <= kMaxListedDrops)
            std::printf("WARNING:  Dot dropped due to sensor clipping ( %d, %d ).\n", clipped->x, clipped->y);
          continue;
        }
      }
      dots.push_back(DotCentroid(blob, count));
    }
  }
  if (verbose) {
    reportUnlistedDrops(smallDrops, "due to too few pixels");
    reportUnlistedDrops(clippedDrops, "due to sensor clipping");
  }
  return result;
}

}  // namespace tessel
