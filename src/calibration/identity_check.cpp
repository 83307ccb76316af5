/*
 * Checks each dot's decoded identity against its camera-image neighbours and drops the dots whose
 * identity is contradicted. CheckDotIdentities buckets the camera centroids in a PointGrid and
 * sets the miss limit from the median display spacing of neighbours. For each dot it fits a local
 * map from its nearest camera neighbours to their display positions, then compares the map's
 * prediction with the dot's own pattern position. Rounds repeat, with flagged dots barred as
 * neighbours, until the flags stop changing; DropChannelMisidentifiedDots then compacts a
 * channel's parallel arrays around the flagged pairs.
 */
#include "calibration/identity_check.h"

#include "support/console.h"

#include <Eigen/Dense>
#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

// Upper bound on the judging rounds; if the flags still change after this many rounds, the last
// round's flags stand.
constexpr int kMaxRounds = 6;
// The cell size is at least the bounding box's extent divided by this, so a few far-flung points
// cannot inflate the cell array.
constexpr double kMaxCells = 2048.0;
// Neighbours from which the local map gains its quadratic terms.
constexpr int32_t kQuadraticNeighbours = 10;
using Matrix6 = Eigen::Matrix<double, 6, 6>;
using Vector6 = Eigen::Matrix<double, 6, 1>;

// Camera points bucketed on a uniform grid, for nearest-neighbour queries.
class PointGrid {
 public:
  // The box spans only the finite points (a unit box at the origin when there are none);
  // non-finite points go into no cell, so they are never found or judged.
  explicit PointGrid(const std::vector<cv::Point2d>& points) : points_(points) {
    double minX = 0.0, minY = 0.0, maxX = 1.0, maxY = 1.0;
    bool first = true;
    for (const cv::Point2d& p : points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      if (first) {
        minX = maxX = p.x;
        minY = maxY = p.y;
        first = false;
      }
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    originX_ = minX;
    originY_ = minY;
    // Example: 1000 points over 1000 by 500 pixels give an area of 500000 and a cell of
    // sqrt(1000), about 31.6 pixels, so 32 by 16 cells of about two points each. The floor of 1
    // keeps collinear or coincident points from giving a zero cell.
    const double area = std::max((maxX - minX) * (maxY - minY), 1.0);
    // About two points per cell, and no more than kMaxCells cells a side.
    cell_ = std::sqrt(2.0 * area / double(std::max<size_t>(points.size(), 1)));
    cell_ = std::max({cell_, (maxX - minX) / kMaxCells, (maxY - minY) / kMaxCells, 1e-6});
    cellsX_ = int64_t((maxX - minX) / cell_) + 1;
    cellsY_ = int64_t((maxY - minY) / cell_) + 1;
    // Each cell is a linked list: cellFirst_ holds the index of its head point (-1 when empty) and
    // next_ the following point; inserting at the head leaves each list in descending index order.
    cellFirst_.assign(size_t(cellsX_ * cellsY_), -1);
    next_.assign(points.size(), -1);
    for (size_t j = 0; j < points.size(); ++j) {
      if (!std::isfinite(points[j].x) || !std::isfinite(points[j].y)) continue;
      const size_t c = cellOf(points[j]);
      next_[j] = cellFirst_[c];
      cellFirst_[c] = int32_t(j);
    }
  }

  // The (up to) count nearest points to point `self` that are not excluded,
  // nearest first, into nearest; returns how many were found.
  int32_t nearest(size_t self, const std::vector<uint8_t>& excluded, int32_t count,
                  std::array<int32_t, kIdentityNeighbours>& nearest) const {
    // distances holds squared distances, kept ascending alongside nearest; count must not exceed
    // kIdentityNeighbours, the size of both arrays.
    std::array<double, kIdentityNeighbours> distances;
    int32_t found = 0;
    const cv::Point2d& p = points_[self];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
    const int64_t cx = cellX(p.x);
    const int64_t cy = cellY(p.y);
    const int64_t maxRing = std::max(cellsX_, cellsY_);
    for (int64_t ring = 0; ring <= maxRing; ++ring) {
      // Every point outside this ring is farther than ring * cell.
      if (found == count && distances[size_t(found - 1)] <= double(ring - 1) * cell_ * double(ring - 1) * cell_) break;
      for (int64_t y = cy - ring; y <= cy + ring; ++y) {
        if (y < 0 || y >= cellsY_) continue;
        const bool edgeRow = y == cy - ring || y == cy + ring;
        // On rows strictly between a ring's top and bottom, only the two side cells belong to the
        // ring, so x jumps from cx - ring to cx + ring; ring 0 is the query's own cell.
        for (int64_t x = cx - ring; x <= cx + ring; x += (edgeRow || ring == 0) ? 1 : 2 * ring) {
          if (x < 0 || x >= cellsX_) continue;
          for (int32_t j = cellFirst_[size_t(y * cellsX_ + x)]; j >= 0; j = next_[size_t(j)]) {
            if (size_t(j) == self || excluded[size_t(j)]) continue;
            const double dx = points_[size_t(j)].x - p.x;
            const double dy = points_[size_t(j)].y - p.y;
            const double d = dx * dx + dy * dy;
            // With count points held, a candidate no nearer than the farthest is skipped;
            // otherwise insertion sort places it, pushing out the farthest when the list is full.
            if (found == count && d >= distances[size_t(found - 1)]) continue;
            int32_t k = found < count ? found++ : count - 1;
            while (k > 0 && distances[size_t(k - 1)] > d) {
              distances[size_t(k)] = distances[size_t(k - 1)];
              nearest[size_t(k)] = nearest[size_t(k - 1)];
              --k;
            }
            distances[size_t(k)] = d;
            nearest[size_t(k)] = j;
          }
        }
      }
    }
    return found;
  }

 private:
  int64_t cellX(double x) const { return std::clamp<int64_t>(int64_t((x - originX_) / cell_), 0, cellsX_ - 1); }
  int64_t cellY(double y) const { return std::clamp<int64_t>(int64_t((y - originY_) / cell_), 0, cellsY_ - 1); }
  size_t cellOf(const cv::Point2d& p) const { return size_t(cellY(p.y) * cellsX_ + cellX(p.x)); }

  // Only a reference is held, and indices into the vector are stored, so the vector must outlive
  // the grid unchanged.
  const std::vector<cv::Point2d>& points_;
  double originX_ = 0.0, originY_ = 0.0, cell_ = 1.0;
  int64_t cellsX_ = 1, cellsY_ = 1;
  std::vector<int32_t> cellFirst_;
  std::vector<int32_t> next_;
};

// The display position that an affine map fitted to the neighbours predicts
// for point `self`, leaving out, one at a time, the neighbour that misses
// its own fit most while it misses by more than limit. False when too few
// neighbours remain or they are degenerate (all on a line).
bool predictFromNeighbours(const std::vector<cv::Point2d>& display, const std::vector<cv::Point2d>& camera,
                           size_t self, const std::array<int32_t, kIdentityNeighbours>& neighbours, int32_t count,
                           double limit, cv::Point2d& predicted) {
  std::array<uint8_t, kIdentityNeighbours> used;
  used.fill(1);
  int32_t active = count;
  const cv::Point2d origin = camera[self];
  // Offsets scaled to about 1 so that the normal equations stay well
  // conditioned.
  double scale = 0.0;
  // scale is the largest coordinate offset of any neighbour from the dot; when every neighbour
  // sits on the dot it is zero and no prediction is made.
  for (int32_t k = 0; k < count; ++k) {
    const cv::Point2d d = camera[size_t(neighbours[size_t(k)])] - origin;
    scale = std::max(scale, std::max(std::abs(d.x), std::abs(d.y)));
  }
  if (!(scale > 0.0)) return false;
  auto rowOf = [&](size_t j) {
    const double u = (camera[j].x - origin.x) / scale;
    const double v = (camera[j].y - origin.y) / scale;
    Vector6 row;
    // At the dot itself u = v = 0, so its row is (1, 0, 0, 0, 0, 0) and the prediction is the
    // constant term of each map.
    row << 1.0, u, v, u * u, u * v, v * v;
    return row;
  };
  while (active >= kIdentityMinNeighbours) {
    // Least squares display = quadratic in (camera - origin), through the
    // normal equations; the terms beyond affine only with enough neighbours.
    const int terms = active >= kQuadraticNeighbours ? 6 : 3;
    Matrix6 normal = Matrix6::Zero();
    Vector6 rhsX = Vector6::Zero();
    Vector6 rhsY = Vector6::Zero();
    for (int32_t k = 0; k < count; ++k) {
      if (!used[size_t(k)]) continue;
      const size_t j = size_t(neighbours[size_t(k)]);
      const Vector6 row = rowOf(j);
      normal += row * row.transpose();
      rhsX += row * display[j].x;
      rhsY += row * display[j].y;
    }
    // With affine terms only, the quadratic block becomes a decoupled identity with zero
    // right-hand sides, so the 6x6 solve yields the affine fit and zero quadratic coefficients.
    if (terms == 3) {
      normal.bottomRightCorner<3, 3>().setIdentity();
      normal.topRightCorner<3, 3>().setZero();
      normal.bottomLeftCorner<3, 3>().setZero();
      rhsX.tail<3>().setZero();
      rhsY.tail<3>().setZero();
    }
    // A singular or badly conditioned system, such as neighbours on one line, ends the prediction
    // instead of dropping more neighbours.
    const Eigen::FullPivLU<Matrix6> solver(normal);
    if (solver.rank() < 6 || solver.rcond() < 1e-10) return false;
    const Vector6 mapX = solver.solve(rhsX);
    const Vector6 mapY = solver.solve(rhsY);
    int32_t worst = -1;
    // Only a miss above limit can be the worst; a miss that is not a number fails the negated test
    // and is taken as worst too.
    double worstMiss = limit;
    for (int32_t k = 0; k < count; ++k) {
      if (!used[size_t(k)]) continue;
      const Vector6 row = rowOf(size_t(neighbours[size_t(k)]));
      const size_t j = size_t(neighbours[size_t(k)]);
      const double miss = std::hypot(row.dot(mapX) - display[j].x, row.dot(mapY) - display[j].y);
      if (!(miss <= worstMiss)) {
        worstMiss = miss;
        worst = k;
      }
    }
    // Example: with 12 neighbours, two of them wrong, the first pass drops the worse, the second
    // the other, and the third predicts from ten with quadratic terms.
    if (worst < 0) {
      predicted = cv::Point2d(mapX[0], mapY[0]);
      return std::isfinite(predicted.x) && std::isfinite(predicted.y);
    }
    // Refitting goes on until every remaining neighbour agrees or fewer than
    // kIdentityMinNeighbours remain; the dot is then left unjudged.
    used[size_t(worst)] = 0;
    --active;
  }
  return false;
}

// Median display distance from each dot to its camera-nearest neighbour.
double typicalSpacing(const std::vector<cv::Point2d>& display, const PointGrid& grid) {
  // The neighbour is the nearest in the camera image, but the distance is taken between the two
  // dots' display positions.
  const std::vector<uint8_t> none(display.size(), 0);
  std::vector<double> spacings;
  spacings.reserve(display.size());
  std::array<int32_t, kIdentityNeighbours> nearest;
  for (size_t j = 0; j < display.size(); ++j) {
    if (grid.nearest(j, none, 1, nearest) == 1) {
      const cv::Point2d d = display[size_t(nearest[0])] - display[j];
      spacings.push_back(std::hypot(d.x, d.y));
    }
  }
  if (spacings.empty()) return 0.0;
  // For an even count this is the upper of the two middle values.
  const size_t middle = spacings.size() / 2;
  std::nth_element(spacings.begin(), spacings.begin() + long(middle), spacings.end());
  return spacings[middle];
}

}  // namespace

IdentityCheck CheckDotIdentities(const std::vector<cv::Point2d>& display, const std::vector<cv::Point2d>& camera) {
  IdentityCheck check;
  const size_t n = std::min(display.size(), camera.size());
  check.misses.assign(n, 0.0);
  check.flagged.assign(n, 0);
  if (n <= size_t(kIdentityMinNeighbours)) return check;
  // Copied to the first n pairs so that grid indices match display indices; the grid keeps a
  // reference to this copy for the whole check.
  const std::vector<cv::Point2d> cameraPoints(camera.begin(), camera.begin() + long(n));
  const PointGrid grid(cameraPoints);
  check.spacing = typicalSpacing(display, grid);
  // Example: a spacing of 40 display pixels gives a limit of 6; a zero or non-numeric spacing
  // leaves every dot unjudged and unflagged.
  check.limit = kIdentityMissFraction * check.spacing;
  if (!(check.limit > 0.0)) return check;

  std::vector<uint8_t> excluded(n, 0);
  // Each round judges every dot again; a dot flagged earlier can be cleared once its bad
  // neighbours no longer serve.
  for (int round = 0; round < kMaxRounds; ++round) {
    std::vector<uint8_t> flagged(n, 0);
    // Each dot is judged on its own, on the image library's threads.
    cv::parallel_for_(cv::Range(0, int(n)), [&](const cv::Range& range) {
      std::array<int32_t, kIdentityNeighbours> nearest;
      for (size_t j = size_t(range.start); j < size_t(range.end); ++j) {
        // Reset first, so a dot that cannot be judged this round reports 0 rather than the
        // previous round's miss.
        check.misses[j] = 0.0;
        const int32_t count = grid.nearest(j, excluded, kIdentityNeighbours, nearest);
        cv::Point2d predicted;
        if (!predictFromNeighbours(display, cameraPoints, j, nearest, count, check.limit, predicted)) continue;
        check.misses[j] = std::hypot(predicted.x - display[j].x, predicted.y - display[j].y);
        // Written so that a miss that is not a number flags the dot.
        flagged[j] = !(check.misses[j] <= check.limit);
      }
    });
    // The first round compares with all zeros, so a set with nothing flagged stops after one
    // round.
    const bool settled = flagged == check.flagged;
    check.flagged = flagged;
    excluded = flagged;
    if (settled) break;
  }
  return check;
}

int32_t DropChannelMisidentifiedDots(DisplayCalibrator& calibrator, int32_t channel) {
  std::vector<cv::Point2d>& display = calibrator.displayPoints[channel];
  std::vector<cv::Point2d>& camera = calibrator.cameraPoints[channel];
  std::vector<int32_t>& ids = calibrator.dotIds[channel];
  const IdentityCheck check = CheckDotIdentities(display, camera);
  int32_t removed = 0;
  size_t kept = 0;
  for (size_t j = 0; j < display.size(); ++j) {
    // ids may be shorter than the pairs; a pair without an id is reported as id 0 and is given
    // none.
    const int32_t id = j < ids.size() ? ids[j] : 0;
    if (j < check.flagged.size() && check.flagged[j]) {
      consolePrintf(
          "WARNING:  Dot ID %d of the %s channel dropped (misidentified): its pattern position lies %.1f display "
          "pixels from where its neighbours place it (limit %.1f), at ( %.2f , %.2f ).\n",
          id, CalibrationChannelName(channel), check.misses[j], check.limit, camera[j].x, camera[j].y);
      calibrator.dotAccounting[channel].dropped.push_back({id, DotDropReason::kMisidentified, camera[j]});
      ++removed;
      continue;
    }
    // Survivors move down in order, so display, camera and ids stay aligned by index after the
    // resize.
    display[kept] = display[j];
    camera[kept] = camera[j];
    if (kept < ids.size()) ids[kept] = id;
    ++kept;
  }
  display.resize(kept);
  camera.resize(kept);
  if (ids.size() > kept) ids.resize(kept);
  return removed;
}

int32_t DropMisidentifiedDots(DisplayCalibrator& calibrator) {
  int32_t removed = 0;
  for (int32_t channel = 0; channel < kCalibrationChannelCount; ++channel) {
    if (calibrator.params.green_only_calibration && channel != kChannelGreen) continue;
    removed += DropChannelMisidentifiedDots(calibrator, channel);
  }
  if (calibrator.params.green_only_calibration) ShareGreenPairs(calibrator);
  return removed;
}

}  // namespace tessel
