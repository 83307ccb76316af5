/*
 * Buckets dots on a square grid for fast nearest-dot queries. Each cell holds a singly linked list
 * of dot indices: cellFirst gives the head and nextInCell the links. updateNearestDotGrid keeps a
 * pointer to the caller's array and links only the newly appended dots. It re-chooses the cells
 * whenever the count has doubled. A query searches square rings of cells outward from the query
 * point, and it stops once no outer ring can hold a closer dot.
 */
#include "dots/nearest_dot_grid.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// Example: with origin 10 and size 4, x = 17.5 floors to 17, and (17 - 10) / 4 gives cell 1.
// Points outside the extent are clamped into the edge cells.
int64_t cellIndex(double coordinate, int64_t origin, int64_t cellSize, int64_t cells) {
  const int64_t cell = (static_cast<int64_t>(std::floor(coordinate)) - origin) / cellSize;
  return std::min(std::max(cell, int64_t{0}), cells - 1);
}

// Each dot is pushed onto the head of its cell's list, so later dots are visited first.
void addDot(NearestDotGrid& grid, int32_t index) {
  const PatternDot& dot = grid.dots[index];
  const int64_t cx = cellIndex(dot.x, grid.originX, grid.cellSize, grid.cellsX);
  const int64_t cy = cellIndex(dot.y, grid.originY, grid.cellSize, grid.cellsY);
  int32_t& first = grid.cellFirst[static_cast<size_t>(cy * grid.cellsX + cx)];
  grid.nextInCell[static_cast<size_t>(index)] = first;
  first = index;
}

// Cells of about one dot each for `count` dots, and never many more cells
// than dots.
void chooseCells(NearestDotGrid& grid, int32_t count) {
  const double area = static_cast<double>(grid.extentX) * static_cast<double>(grid.extentY);
  // Example: a 100 x 100 extent with 4 dots gives size ceil(sqrt(2500)) = 50, so 2 x 2 cells.
  int64_t size = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::sqrt(area / count))));
  const int64_t maxCells = 4 * static_cast<int64_t>(count) + 64;
  for (;;) {
    const int64_t cellsX = (grid.extentX + size - 1) / size;
    const int64_t cellsY = (grid.extentY + size - 1) / size;
    // Comparing against a quotient avoids overflowing cellsX * cellsY. The size doubles until the
    // cells number at most 4 * count + 64.
    if (cellsX <= maxCells / cellsY) {
      grid.cellsX = cellsX;
      grid.cellsY = cellsY;
      break;
    }
    size *= 2;
  }
  grid.cellSize = size;
  grid.builtFor = count;
}

}  // namespace

NearestDotGrid makeNearestDotGrid(int64_t originX, int64_t originY, int64_t extentX, int64_t extentY) {
  NearestDotGrid grid;
  grid.originX = originX;
  grid.originY = originY;
  // Extents of at least 1 make every division in chooseCells yield at least one cell.
  grid.extentX = std::max<int64_t>(1, extentX);
  grid.extentY = std::max<int64_t>(1, extentY);
  grid.cellFirst.assign(1, -1);
  return grid;
}

void updateNearestDotGrid(NearestDotGrid& grid, const PatternDot* dots, int32_t count) {
  grid.dots = dots;
  grid.nextInCell.resize(static_cast<size_t>(count), -1);
  // When the cells are re-chosen, every list is emptied and all dots are relinked from index 0.
  if (count >= 2 * grid.builtFor && count > 0) {
    chooseCells(grid, count);
    grid.cellFirst.assign(static_cast<size_t>(grid.cellsX * grid.cellsY), -1);
    grid.dotCount = 0;
  }
  // Only indices from dotCount onward are linked. This relies on each call passing the same dots
  // in the same order, with new ones appended.
  for (int32_t i = grid.dotCount; i < count; ++i) addDot(grid, i);
  grid.dotCount = count;
}

double nearestDotSquaredDistance(const NearestDotGrid& grid, double x, double y, double floor) {
  const int64_t size = grid.cellSize;
  const int64_t cx = cellIndex(x, grid.originX, size, grid.cellsX);
  const int64_t cy = cellIndex(y, grid.originY, size, grid.cellsY);
  // maxRing is the ring that reaches the farthest grid edge, so the loop can cover every cell.
  const int64_t maxRing =
      std::max(std::max(cx, grid.cellsX - 1 - cx), std::max(cy, grid.cellsY - 1 - cy));
  const PatternDot* dots = grid.dots;
  const int32_t* next = grid.nextInCell.data();
  const int32_t* first = grid.cellFirst.data();

  // With no dots, the result stays HUGE_VAL.
  double nearest = HUGE_VAL;
  for (int64_t ring = 0; ring <= maxRing; ++ring) {
    if (ring > 0) {
      // Every dot of this ring lies outside the block of cells of the inner
      // rings, at least `gap` away from (x, y) along x or y. The borders are
      // whole pixels and x, y pixel centres, so the differences are exact.
      const double left = static_cast<double>(grid.originX + (cx - ring + 1) * size);
      const double right = static_cast<double>(grid.originX + (cx + ring) * size);
      const double bottom = static_cast<double>(grid.originY + (cy - ring + 1) * size);
      const double top = static_cast<double>(grid.originY + (cy + ring) * size);
      const double gap = std::min(std::min(x - left, right - x), std::min(y - bottom, top - y));
      // No dot beyond the inner block can be closer than gap, so the search stops once gap^2 is no
      // smaller than the best found.
      if (gap * gap >= nearest) break;
    }
    const int64_t x0 = std::max<int64_t>(cx - ring, 0);
    const int64_t x1 = std::min<int64_t>(cx + ring, grid.cellsX - 1);
    const int64_t y0 = std::max<int64_t>(cy - ring, 0);
    const int64_t y1 = std::min<int64_t>(cy + ring, grid.cellsY - 1);
    for (int64_t row = y0; row <= y1; ++row) {
      const bool edgeRow = row == cy - ring || row == cy + ring;
      // Inside the ring only its two end columns belong to it.
      const int64_t step = edgeRow ? 1 : 2 * ring;
      // For middle rows, the step of 2 * ring jumps from the left column to the right. A left
      // column off the grid, such as -1 when cx = 1 and ring = 2, is skipped by the test below.
      for (int64_t column = edgeRow ? x0 : cx - ring; column <= x1; column += step) {
        if (column < x0) continue;
        for (int32_t i = first[row * grid.cellsX + column]; i >= 0; i = next[i]) {
          const double dx = x - dots[i].x;
          const double dy = y - dots[i].y;
          const double d = dx * dx + dy * dy;
          if (d < nearest) {
            nearest = d;
            // This early return gives some distance at or below floor, not necessarily the nearest
            // one.
            if (nearest <= floor) return nearest;
          }
        }
      }
    }
  }
  return nearest;
}

}  // namespace tessel
