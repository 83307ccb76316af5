/*
 * Counts the used photographs' corners in each cell of a coarse grid laid over the image, then
 * derives the share of covered cells and of each side's edge cells, and draws all of this as a
 * plot. measureCornerCoverage fills the CornerCoverage that uncoveredSides and writeCoveragePlot
 * then read, so it must have been measured for the same image size the plot is drawn with. The
 * plot shades the cells from their counts, draws each used photograph's corners over them in a
 * colour of its own, and adds the axes and titles last.
 */
#include "camera_calibration/corner_coverage.h"

#include "plotting/plot_canvas.h"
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
  // The counts are sized before the image size is checked, so every cell can always be indexed;
  // with an unusable size the shares stay 0.
  coverage.corners.assign(static_cast<size_t>(coverage.columns * coverage.rows), 0);
  if (imageSize.width <= 0 || imageSize.height <= 0) return coverage;
  for (const BoardPhoto& photo : photos) {
    if (!photo.used) continue;
    for (const cv::Point2f& corner : photo.corners) {
      const int32_t i = cellIndex(corner.x, imageSize.width, coverage.columns);
      const int32_t j = cellIndex(corner.y, imageSize.height, coverage.rows);
      // Row by row: cell (i, j) is at j * columns + i, the layout that sideShare and the plot read
      // too.
      ++coverage.corners[static_cast<size_t>(j * coverage.columns + i)];
    }
  }
  int32_t covered = 0;
  for (int32_t count : coverage.corners) covered += count > 0 ? 1 : 0;
  coverage.share = static_cast<double>(covered) / static_cast<double>(coverage.corners.size());
  // With vertical set it walks down column `fixed` (left or right side), otherwise along row
  // `fixed` (top or bottom). Example: 3 of 6 left cells hit gives 0.5.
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
    // Strictly less: a side at exactly kCoveredEdgeShare, such as 3 of 6 cells, counts as covered.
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
  // The image at most 720 pixels wide in a frame with room for the axes.
  const double scale = std::min(1.0, 720.0 / imageSize.width);
  // A 1280 x 720 image gives scale 0.5625 and a drawing area of 720 x 405 placed at (70, 60);
  // narrower images are drawn at their own size.
  PlotAxes axes;
  axes.area = cv::Rect(70, 60, std::max(1, static_cast<int>(std::lround(imageSize.width * scale))),
                       std::max(1, static_cast<int>(std::lround(imageSize.height * scale))));
  // Image pixels from -0.5 to size - 0.5 (pixel centres at whole numbers),
  // y downward as in the image.
  axes.x0 = -0.5;
  axes.x1 = imageSize.width - 0.5;
  axes.y0 = imageSize.height - 0.5;
  axes.y1 = -0.5;
  cv::Mat plot(axes.area.y + axes.area.height + 60, axes.area.x + axes.area.width + 20, CV_8UC3,
               cv::Scalar(255, 255, 255));
  // Starting at 1 keeps the shading divisor above zero when no corner was counted.
  int32_t most = 1;
  for (int32_t count : coverage.corners) most = std::max(most, count);
  for (int32_t j = 0; j < coverage.rows; ++j) {
    for (int32_t i = 0; i < coverage.columns; ++i) {
      // Cell edges are interpolated in image coordinates and then turned into plot pixels; the
      // filled rectangle stops one pixel short of b, so neighbouring cells do not overlap.
      const cv::Point2d a = axes.toPixel(axes.x0 + (axes.x1 - axes.x0) * i / coverage.columns,
                                         axes.y1 + (axes.y0 - axes.y1) * j / coverage.rows);
      const cv::Point2d b = axes.toPixel(axes.x0 + (axes.x1 - axes.x0) * (i + 1) / coverage.columns,
                                         axes.y1 + (axes.y0 - axes.y1) * (j + 1) / coverage.rows);
      const int32_t count = coverage.corners[static_cast<size_t>(j * coverage.columns + i)];
      // Covered cells in green, darker with more corners; uncovered ones pink.
      const double f = static_cast<double>(count) / most;
      // Colours are in the library's blue-green-red order: the fullest cell gets (80, 180, 80).
      const cv::Scalar colour = count > 0 ? cv::Scalar(200 - 120 * f, 240 - 60 * f, 200 - 120 * f)
                                          : cv::Scalar(210, 210, 255);
      cv::rectangle(plot, cv::Point(static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y))),
                    cv::Point(static_cast<int>(std::lround(b.x)) - 1, static_cast<int>(std::lround(b.y)) - 1),
                    colour, cv::FILLED);
    }
  }
  const cv::Scalar palette[6] = {{200, 60, 30}, {30, 120, 220}, {160, 40, 160},
                                 {20, 160, 160}, {60, 60, 60},  {40, 40, 200}};
  size_t index = 0;
  for (const BoardPhoto& photo : photos) {
    if (!photo.used) continue;
    // Colours repeat after six used photographs; unused photographs do not advance the index.
    const cv::Scalar& colour = palette[index++ % 6];
    for (const cv::Point2f& corner : photo.corners) {
      // cv::circle reads both the centre and the radius with 4 fractional bits, so a radius of 2 *
      // 16 is two pixels and the centre is placed in sixteenths of a pixel.
      cv::circle(plot, axes.toFixed(corner.x, corner.y), 2 * 16, colour, cv::FILLED, cv::LINE_AA, 4);
    }
  }
  char heading[64];
  std::snprintf(heading, sizeof heading, "Corners cover %.0f %% of the image", 100.0 * coverage.share);
  char xTitle[128];
  std::snprintf(xTitle, sizeof xTitle, "image x, pixels   (edges covered: left %.0f, right %.0f, top %.0f, bottom %.0f %%)",
                100.0 * coverage.edgeShare[0], 100.0 * coverage.edgeShare[1], 100.0 * coverage.edgeShare[2],
                100.0 * coverage.edgeShare[3]);
  drawPlotAxes(plot, axes, xTitle, "image y, pixels", heading);
  // Any reason for a failed write is handed back through `reason`.
  return writeImageFile(path, plot, &reason);
}

}  // namespace tessel
