// Calibrating the capture camera from the corners of a checkerboard seen in
// several photographs, with the image library's camera calibration: focal
// lengths, principal point and the five coefficients (k1, k2, p1, p2, k3) of
// the lens model DISTORT_POLY3_TANGENT, each with its standard deviation.
#pragma once

#include "camera/camera_intrinsics.h"
#include "camera_calibration/board_corners.h"

#include <string>
#include <vector>

namespace tessel {

// Fewer usable photographs than this cannot pin the lens down.
constexpr size_t kMinCalibrationPhotos = 3;

struct CheckerboardCalibration {
  CameraIntrinsics camera;  // with its standard deviations
  double rms = 0.0;         // reprojection error over every corner, pixels
  std::vector<double> photoRms;  // per used photograph, in the order given
};

// Calibrates from the used photographs (all of one size). False with the
// reason in `error` when fewer than kMinCalibrationPhotos are used or the
// image library fails.
bool calibrateFromBoardPhotos(const std::vector<BoardPhoto>& photos, const BoardGeometry& board,
                              CheckerboardCalibration& result, std::string& error);

}  // namespace tessel
