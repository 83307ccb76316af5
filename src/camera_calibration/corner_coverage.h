// How much of the image the detected corners cover. A camera calibrated
// from photographs that all show the board in the middle extrapolates badly
// towards the edges, where the lens bends most.
//
// The image is divided into a coarse grid of cells; a cell is covered when
// at least one detected corner lies in it. The edge cells are those of the
// outermost ring, counted per side.
#pragma once

#include "camera_calibration/board_corners.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

constexpr int32_t kCoverageGridColumns = 8;
constexpr int32_t kCoverageGridRows = 6;
// A side counts as covered when at least this share of its edge cells is.
constexpr double kCoveredEdgeShare = 0.5;

struct CornerCoverage {
  int32_t columns = kCoverageGridColumns;
  int32_t rows = kCoverageGridRows;
  std::vector<int32_t> corners;  // per cell, row by row: corners in it
  double share = 0.0;            // covered cells / all cells
  double edgeShare[4] = {};      // left, right, top, bottom: covered share of the side's cells
};

extern const char* const kCoverageSideNames[4];  // "left", "right", "top", "bottom"

CornerCoverage measureCornerCoverage(const std::vector<BoardPhoto>& photos, cv::Size imageSize);

// The sides whose edge cells are covered less than kCoveredEdgeShare.
std::vector<std::string> uncoveredSides(const CornerCoverage& coverage);

// A plot of the image (drawn at most 720 pixels wide, with axes in image
// pixels): the grid with covered cells shaded by their corner count,
// uncovered ones marked, and every used photograph's corners. False with the reason when it cannot be written.
bool writeCoveragePlot(const std::string& path, const CornerCoverage& coverage,
                       const std::vector<BoardPhoto>& photos, cv::Size imageSize, std::string& reason);

}  // namespace tessel
