// A uniform grid over the dots placed so far, answering "how close is the
// nearest dot" without visiting every dot.
//
// Distances are squared Euclidean distances computed as dx * dx + dy * dy,
// exactly as a scan over all dots would compute them, so the answer is the
// same number a full scan gives.
#pragma once

#include <cstdint>
#include <vector>

#include "dots/dot_pattern.h"

namespace tessel {

struct NearestDotGrid {
  // The region covered, [originX, originX + extentX) x [originY, originY + extentY),
  // in whole pixels; every dot and query point lies inside it.
  int64_t originX = 0;
  int64_t originY = 0;
  int64_t extentX = 1;
  int64_t extentY = 1;

  int64_t cellSize = 1;  // whole pixels, so cell borders fall between pixel centres
  int64_t cellsX = 1;
  int64_t cellsY = 1;
  std::vector<int32_t> cellFirst;  // per cell: most recently added dot, or -1
  std::vector<int32_t> nextInCell;  // per dot: the dot added before it to the same cell, or -1
  const PatternDot* dots = nullptr;
  int32_t dotCount = 0;
  int32_t builtFor = 0;  // dot count the cell size was chosen for
};

// An empty grid over the region.
NearestDotGrid makeNearestDotGrid(int64_t originX, int64_t originY, int64_t extentX, int64_t extentY);

// Brings the grid up to date with dots[0 ... count-1]: new dots are added,
// and the cells are rebuilt at a finer size whenever the count has doubled.
// `dots` must stay valid until the next call.
void updateNearestDotGrid(NearestDotGrid& grid, const PatternDot* dots, int32_t count);

// The smallest squared distance from (x, y) to a dot of the grid, provided
// it is greater than `floor`. When some dot lies at a squared distance of at
// most `floor`, the search may stop there and return that distance instead.
// Needs at least one dot.
double nearestDotSquaredDistance(const NearestDotGrid& grid, double x, double y, double floor);

}  // namespace tessel
