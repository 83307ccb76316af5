#include "camera_calibration/corner_coverage.h"

#include "support/image_files.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel {

const char* const kCoverageSideNames[4] = {"left", "right", "top", "bottom"};

namespace {

int32_t cellIndex(double position, int32_t extent, int32_t cells) {
  // Pixel centres at whole numbers: the image spans -0.5 ... extent - 0.5.
  const double f = (position + 0.5) / extent;
  return std::clamp(static_cast<int32_t>(std::floor(f * cells)), 0, cells - 1);
}

}  // namespace

CornerCoverage measureCornerCoverage(const std::vector<BoardPhoto>& photos, cv::Size imageSize) {
  CornerCoverage coverage;
  coverage.corners.assign(static_cast<size_t>(coverage.columns * coverage.rows), 0);
  if (imageSize.width <= 0 || imageSize.height <= 0) return coverage;
  for (const BoardPhoto& photo : photos) {
    if (!photo.used) continue;
    for (const cv::Point2f& corner : photo.corners) {
      const int32_t i = cellIndex(corner.x, imageSize.width, coverage.columns);
      const int32_t j = cellIndex(corner.y, imageSize.height, coverage.rows);
      ++coverage.corners[static_cast<size_t>(j * coverage.columns + i)];
    }
  }
  int32_t covered = 0;
  for (int32_t count : coverage.corners) covered += count > 0 ? 1 : 0;
  coverage.share = static_cast<double>(covered) / static_cast<double>(coverage.corners.size());
  auto sideShare = [&](bool vertical, int32_t fixed) {
    const int32_t n = vertical ? coverage.rows : coverage.columns;
    int32_t hit = 0;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = vertical ? fixed : k;
      const int32_t j = vertical ? k : fixed;
      hit += coverage.corners[static_cast<size_t>(j * coverage.columns + i)] > 0 ? 1 : 0;
    }
    return static_cast<double>(hit) / n;
  };
  coverage.edgeShare[0] = sideShare(true, 0);
  coverage.edgeShare[1] = sideShare(true, coverage.columns - 1);
  coverage.edgeShare[2] = sideShare(false, 0);
  coverage.edgeShare[3] = sideShare(false, coverage.rows - 1);
  return coverage;
}

std::vector<std::string> uncoveredSides(const CornerCoverage& coverage) {
  std::vector<std::string> sides;
  for (int side = 0; side < 4; ++side) {
    if (coverage.edgeShare[side] < kCoveredEdgeShare) sides.push_back(kCoverageSideNames[side]);
  }
  return sides;
}

bool writeCoveragePlot(const std::string& path, const CornerCoverage& coverage,
                       const std::vector<BoardPhoto>& photos, cv::Size imageSize, std::string& reason) {
  if (imageSize.width <= 0 || imageSize.height <= 0) {
    reason = "no photograph gave the image size";
    return false;
  }
  const double scale = std::min(1.0, 800.0 / imageSize.width);
  const int width = std::max(1, static_cast<int>(std::lround(imageSize.width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(imageSize.height * scale)));
  const int banner = 28;
  cv::Mat plot(height + banner, width, CV_8UC3, cv::Scalar(255, 255, 255));
  int32_t most = 1;
  for (int32_t count : coverage.corners) most = std::max(most, count);
  for (int32_t j = 0; j < coverage.rows; ++j) {
    for (int32_t i = 0; i < coverage.columns; ++i) {
      const cv::Point a(i * width / coverage.columns, j * height / coverage.rows);
      const cv::Point b((i + 1) * width / coverage.columns - 1, (j + 1) * height / coverage.rows - 1);
      const int32_t count = coverage.corners[static_cast<size_t>(j * coverage.columns + i)];
      // Covered cells in green, darker with more corners; uncovered ones pink.
      const double f = static_cast<double>(count) / most;
      const cv::Scalar colour = count > 0 ? cv::Scalar(200 - 120 * f, 240 - 60 * f, 200 - 120 * f)
                                          : cv::Scalar(210, 210, 255);
      cv::rectangle(plot, a, b, colour, cv::FILLED);
      cv::rectangle(plot, a, b, cv::Scalar(160, 160, 160), 1);
    }
  }
  const cv::Scalar palette[6] = {{200, 60, 30}, {30, 120, 220}, {160, 40, 160},
                                 {20, 160, 160}, {60, 60, 60},  {40, 40, 200}};
  size_t index = 0;
  for (const BoardPhoto& photo : photos) {
    if (!photo.used) continue;
    const cv::Scalar& colour = palette[index++ % 6];
    for (const cv::Point2f& corner : photo.corners) {
      const cv::Point p(static_cast<int>(std::lround((corner.x + 0.5) * scale - 0.5)),
                        static_cast<int>(std::lround((corner.y + 0.5) * scale - 0.5)));
      cv::circle(plot, p, 2, colour, cv::FILLED, cv::LINE_AA);
    }
  }
  char caption[160];
  std::snprintf(caption, sizeof caption, "corners cover %.0f %% of the image; edges L %.0f R %.0f T %.0f B %.0f %%",
                100.0 * coverage.share, 100.0 * coverage.edgeShare[0], 100.0 * coverage.edgeShare[1],
                100.0 * coverage.edgeShare[2], 100.0 * coverage.edgeShare[3]);
  cv::putText(plot, caption, cv::Point(6, height + 19), cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(40, 40, 40), 1,
              cv::LINE_AA);
  return writeImageFile(path, plot, &reason);
}

}  // namespace tessel
