// Where on the sensor a calibration saw a checkerboard's corners: per pose,
// the convex hull of the board's inner corners as a camera sees them. The
// union of the hulls is the part of the image the corners cover; beyond it a
// calibrated lens model is extrapolated.
#pragma once

#include "camera/camera_intrinsics.h"
#include "rig/rig_board_poses.h"

#include <opencv2/core/types.hpp>

#include <vector>

namespace tessel {

// The hull's corners in sensor pixels, in the order in which every edge
// a -> b (the last corner to the first included) and every point p of the
// hull give (bx - ax) (py - ay) - (by - ay) (px - ax) >= 0.
using CornerHull = std::vector<cv::Point2d>;

// One hull per pose, of the columns x rows inner corners through
// checkerboardSensorPixel; corners behind the camera are left out, and a
// pose with fewer than three corners in front of it gives no hull.
std::vector<CornerHull> checkerboardCornerHulls(const CameraIntrinsics& camera, const CheckerboardPoses& poses);

// On or inside at least one of the hulls. Allocates nothing.
bool insideCornerHulls(const std::vector<CornerHull>& hulls, double px, double py);

}  // namespace tessel
