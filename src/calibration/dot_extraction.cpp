#include "calibration/dot_extraction.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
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

std::vector<ImageDot> ExtractCaptureDots(cv::Mat& capture, bool allDotsImage, DotExtractionBuffers& buffers,
                                         DotDrops& drops) {
  drops = DotDrops();
  std::vector<ImageDot> dots;
  if (capture.empty() || capture.type() != CV_8UC1 || capture.cols > kMaxCaptureSide ||
      capture.rows > kMaxCaptureSide) {
    return dots;
  }
  cv::Mat& labels = buffers.labels;
  std::vector<ComponentPixel>& pixels = buffers.pixels;  // every blob pixel, grouped by label
  std::vector<size_t>& blobEnd = buffers.blobEnd;        // per label: one past its last pixel in `pixels`

  // The capture serves as its own mask: its nonzero pixels are those above 1.
  cv::threshold(capture, capture, 1, 0, cv::THRESH_TOZERO);
  // 32-bit labels: 16-bit ones would silently wrap on captures with more
  // than 65535 blobs and merge unrelated pixels.
  const int labelCount =
      cv::connectedComponentsWithStats(capture, labels, buffers.stats, buffers.centroids, 8, CV_32S);

  // Lay the blobs out one after the other; blobEnd[g] starts as blob g's
  // first slot and advances while its pixels are collected.
  blobEnd.assign(size_t(labelCount), 0);
  size_t total = 0;
  for (int g = 1; g < labelCount; ++g) {
    blobEnd[size_t(g)] = total;
    total += size_t(buffers.stats.at<int32_t>(g, cv::CC_STAT_AREA));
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

  size_t begin = 0;
  for (int g = 1; g < labelCount; ++g) {
    const size_t end = blobEnd[size_t(g)];
    const ComponentPixel* blob = pixels.data() + begin;
    const size_t count = end - begin;
    begin = end;
    if (count < kMinDotPixels) {
      // Only the first kMaxListedDrops of a kind can be listed.
      if (++drops.small <= kMaxListedDrops) drops.listed.push_back(DotDrop{false, 0, 0});
      continue;
    }
    if (allDotsImage) {
      if (const ComponentPixel* clipped = firstBorderPixel(blob, count, capture.cols, capture.rows)) {
        if (++drops.clipped <= kMaxListedDrops) drops.listed.push_back(DotDrop{true, clipped->x, clipped->y});
        continue;
      }
    }
    dots.push_back(DotCentroid(blob, count));
  }
  return dots;
}

void PrintDotDrops(const std::vector<DotDrops>& captures) {
  size_t small = 0;
  size_t clipped = 0;
  for (const DotDrops& drops : captures) {
    for (const DotDrop& drop : drops.listed) {
      if (!drop.clipped && ++small <= kMaxListedDrops) std::printf("WARNING:  Dot dropped due to too few pixels.\n");
      if (drop.clipped && ++clipped <= kMaxListedDrops) {
        std::printf("WARNING:  Dot dropped due to sensor clipping ( %d, %d ).\n", drop.x, drop.y);
      }
    }
    // Drops beyond those a capture lists are beyond the listed ones of all.
    small += drops.small - std::count_if(drops.listed.begin(), drops.listed.end(),
                                         [](const DotDrop& drop) { return !drop.clipped; });
    clipped += drops.clipped - std::count_if(drops.listed.begin(), drops.listed.end(),
                                             [](const DotDrop& drop) { return drop.clipped; });
  }
  if (small > kMaxListedDrops) {
    std::printf("WARNING:  %zu more dots dropped due to too few pixels, not listed.\n", small - kMaxListedDrops);
  }
  if (clipped > kMaxListedDrops) {
    std::printf("WARNING:  %zu more dots dropped due to sensor clipping, not listed.\n", clipped - kMaxListedDrops);
  }
}

std::vector<std::vector<ImageDot>> ExtractImageDots(const std::vector<cv::Mat>& captures, bool verbose) {
  if (verbose) std::printf("image dot extraction:\n");
  std::vector<std::vector<ImageDot>> result(captures.size());
  std::vector<DotDrops> drops(captures.size());
  DotExtractionBuffers buffers;
  cv::Mat capture;
  for (size_t k = 0; k < captures.size(); ++k) {
    captures[k].copyTo(capture);
    result[k] = ExtractCaptureDots(capture, k == 0, buffers, drops[k]);
  }
  if (verbose) PrintDotDrops(drops);
  return result;
}

}  // namespace tessel
