#include "dots/dart_throwing.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <utility>
#include <vector>

#include "dots/dart_random.h"
#include "dots/nearest_dot_grid.h"

namespace tessel {

namespace {

constexpr int kCandidatesPerBatch = 1000;
constexpr double kLimitReduction = 0.7;

// Batches in a row that may place nothing, once the limit is below one
// pixel, before generation gives up. A batch then misses a given free pixel
// centre with probability about exp(-1000 / positions), so this many misses
// in a row mean the reachable centres are taken.
int64_t stallLimit(int64_t positions) { return 1000 + std::min<int64_t>(positions, 20000000) / 20; }

}  // namespace

float dotPatternMargin(int32_t width, int32_t height) {
  return static_cast<float>(static_cast<double>(std::min(width, height)) * 0.015);
}

int64_t dartPositionCount(int32_t width, int32_t height, float margin) {
  const DartAxis ax = dartAxis(width, margin);
  const DartAxis ay = dartAxis(height, margin);
  return (lastDartPixel(ax) - firstDartPixel(ax) + 1) * (lastDartPixel(ay) - firstDartPixel(ay) + 1);
}

int32_t throwDarts(DotPattern& pattern, int32_t width, int32_t height, int32_t count, float margin,
                   std::FILE* progress) {
  pattern.width = width;
  pattern.height = height;
  pattern.dots.clear();
  if (count <= 0 || width <= 0 || height <= 0) return 0;

  const DartAxis ax = dartAxis(width, margin);
  const DartAxis ay = dartAxis(height, margin);
  const int64_t firstX = firstDartPixel(ax);
  const int64_t firstY = firstDartPixel(ay);
  NearestDotGrid grid = makeNearestDotGrid(firstX, firstY, lastDartPixel(ax) - firstX + 1,
                                           lastDartPixel(ay) - firstY + 1);
  const int64_t maxStall = stallLimit(dartPositionCount(width, height, margin));

  ParkMillerGenerator gx{kDartSeedX};
  ParkMillerGenerator gy{kDartSeedY};
  double limit = static_cast<double>(std::min(width, height)) * 0.2;
  int64_t stalled = 0;
  int32_t placed = 0;
  while (placed < count) {
    const double limitSquared = limit * limit;
    // Only a candidate scoring above both the limit and the best so far can
    // be kept, so the nearest-dot search may stop as soon as it finds a dot
    // within that floor. The candidate kept is the earliest with the highest
    // score, as in a full scan.
    double best = 0.0;
    PatternDot bestPoint;
    for (int t = 0; t < kCandidatesPerBatch; ++t) {
      const double x = drawDartCoordinate(gx, ax);
      const double y = drawDartCoordinate(gy, ay);
      const double floor = std::max(best, limitSquared);
      const double score = placed == 0 ? DBL_MAX : nearestDotSquaredDistance(grid, x, y, floor);
      if (score > floor) {
        best = score;
        bestPoint = PatternDot{x, y};
      }
    }
    if (best > limitSquared) {
      pattern.dots.push_back(bestPoint);
      ++placed;
      updateNearestDotGrid(grid, pattern.dots.data(), placed);
      stalled = 0;
      if (progress) std::fprintf(progress, "found %d points\n", placed);
    } else {
      limit *= kLimitReduction;
      if (progress) std::fprintf(progress, "new dist limit: %lf\n", limit);
      if (limit < 1.0 && ++stalled > maxStall) break;
    }
  }
  return placed;
}

void sortDotsByCentreDistance(DotPattern& pattern) {
  const double cx = 0.5 * pattern.width;
  const double cy = 0.5 * pattern.height;
  std::vector<std::pair<double, PatternDot>> keyed;
  keyed.reserve(pattern.dots.size());
  for (const PatternDot& dot : pattern.dots) {
    const double dx = dot.x - cx;
    const double dy = dot.y - cy;
    keyed.emplace_back(dx * dx + dy * dy, dot);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) pattern.dots[i] = keyed[i].second;
}

bool makeDotPattern(const std::string& outputPath, int32_t width, int32_t height, int32_t count) {
  if (width <= 0 || height <= 0) {
    std::printf("ERROR:  Dot pattern resolution must be positive, not %d x %d ( %s ).\n", width, height,
                outputPath.c_str());
    return false;
  }
  if (count <= 0) {
    std::printf("ERROR:  Dot count must be positive, not %d ( %s ).\n", count, outputPath.c_str());
    return false;
  }
  const float margin = dotPatternMargin(width, height);
  const int64_t positions = dartPositionCount(width, height, margin);
  if (count > positions) {
    std::printf("ERROR:  %d dots do not fit a %d x %d display, which has room for %" PRId64
                " dots inside its margins ( %s ).\n",
                count, width, height, positions, outputPath.c_str());
    return false;
  }

  DotPattern pattern;
  const int32_t placed = throwDarts(pattern, width, height, count, margin);
  if (placed < count) {
    std::printf("ERROR:  Only %d of %d dots could be placed; no free pixel centre was found for more ( %s ).\n",
                placed, count, outputPath.c_str());
    return false;
  }
  sortDotsByCentreDistance(pattern);
  return writeDotPatternJson(pattern, outputPath);
}

}  // namespace tessel
