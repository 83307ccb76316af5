#include "rig/rig_corner_hulls.h"

#include <algorithm>

namespace tessel {

namespace {

double cross(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// The convex hull of the points (sorted in place) by the monotone chain:
// the lower chain from left to right, then the upper one back, dropping
// every corner that does not turn the right way.
CornerHull convexHull(std::vector<cv::Point2d>& points) {
  std::sort(points.begin(), points.end(),
            [](const cv::Point2d& a, const cv::Point2d& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  CornerHull hull;
  hull.reserve(2 * points.size());
  for (int pass = 0; pass < 2; ++pass) {
    const size_t chainStart = hull.size();
    for (size_t k = 0; k < points.size(); ++k) {
      const cv::Point2d& p = pass == 0 ? points[k] : points[points.size() - 1 - k];
      while (hull.size() >= chainStart + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0.0) hull.pop_back();
      hull.push_back(p);
    }
    hull.pop_back();  // the chain's last point starts the other chain
  }
  return hull;
}

}  // namespace

std::vector<CornerHull> checkerboardCornerHulls(const CameraIntrinsics& camera, const CheckerboardPoses& poses) {
  const CheckerboardLayout& board = poses.board;
  std::vector<CornerHull> hulls;
  std::vector<cv::Point2d> corners;
  corners.reserve(static_cast<size_t>(board.columns) * static_cast<size_t>(board.rows));
  for (const CheckerboardPose& pose : poses.poses) {
    corners.clear();
    for (int32_t j = 0; j < board.rows; ++j) {
      for (int32_t i = 0; i < board.columns; ++i) {
        double px, py;
        if (checkerboardSensorPixel(camera, pose, i * board.square, j * board.square, px, py)) {
          corners.emplace_back(px, py);
        }
      }
    }
    if (corners.size() >= 3) hulls.push_back(convexHull(corners));
  }
  return hulls;
}

bool insideCornerHulls(const std::vector<CornerHull>& hulls, double px, double py) {
  const cv::Point2d p(px, py);
  for (const CornerHull& hull : hulls) {
    bool inside = !hull.empty();
    for (size_t k = 0; k < hull.size() && inside; ++k) {
      inside = cross(hull[k], hull[(k + 1) % hull.size()], p) >= 0.0;
    }
    if (inside) return true;
  }
  return false;
}

}  // namespace tessel
