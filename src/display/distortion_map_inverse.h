// Finding the display point that a distortion map carries onto a given
// source point.
#pragma once

#include <opencv2/core.hpp>

namespace tessel {

constexpr int kMapInversionSteps = 20;
constexpr float kMapInversionTolerance = 0.001f;

struct MapInversion {
  bool found = false;
  cv::Point2f point;  // the display point found, or the last one reached
};

// Newton iteration on the CV_32FC2 map M (bilinearVec2Sample) from `start`,
// in single precision. Each step: r = M(p) - source; p is found when |r| is
// below the tolerance. Otherwise the Jacobian from central differences over
// one pixel, Xx = (M(x+1, y) - M(x-1, y)).x / 2, Yx = the same .y,
// Xy = (M(x, y+1) - M(x, y-1)).x / 2, Yy = the same .y, and with
// det = Xx Yy - Xy Yx, when det != 0:
//   y -= (Xx r.y - Yx r.x) / det,  x -= (Yy r.x - Xy r.y) / det.
// The search gives up (not found) when x < -1, x > the column count, y < -1
// or y > the row count, and after maxSteps steps.
MapInversion invertDistortionMap(const cv::Mat& map, cv::Point2f source, cv::Point2f start,
                                 int maxSteps = kMapInversionSteps, float tolerance = kMapInversionTolerance);

}  // namespace tessel
