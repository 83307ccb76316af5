// Calibrating the capture camera from the corners of a checkerboard seen in
// several photographs, with the image library's camera calibration: focal
// lengths, principal point and the five coefficients (k1, k2, p1, p2, k3) of
// the lens model DISTORT_POLY3_TANGENT, each with its standard deviation.
//
// The fit is started from the library's own first guess and from a few
// shorter focal lengths, and the start that ends with the smallest
// reprojection error wins: from the library's guess alone, a strongly
// distorting lens can end in a wrong camera (errors of pixels where the
// corners are known to a few hundredths).
//
// k3, the r^6 term, is kept only where the corners call for it: the camera
// is fitted with k3 held at 0 and with k3 free, and k3 is kept when it
// lowers the sum of squared reprojection errors significantly by the F-test
// at the 5 % level (F above kK3CriticalF). Otherwise k3 is 0 and its
// standard deviation 0 (not estimated): a free k3 the data do not support
// only adds noise, which the r^6 term carries far beyond the last corners.
// A stricter level is no safer: a lens whose small k3 was held at 0 bent
// the other coefficients about two standard deviations off, every time.
#pragma once

#include "camera/camera_intrinsics.h"
#include "camera_calibration/board_corners.h"

#include <string>
#include <vector>

namespace tessel {

// Fewer usable photographs than this cannot pin the lens down.
constexpr size_t kMinCalibrationPhotos = 3;

// The F-test's critical value for one added parameter at the 5 % level
// (the limit for many residuals, as a calibration has: chi-square with one
// degree of freedom).
constexpr double kK3CriticalF = 3.84;

// How the lens model's order was chosen.
struct LensOrderChoice {
  bool k3Fitted = false;
  double rmsWithoutK3 = 0.0;  // reprojection error with k3 held at 0, pixels
  double rmsWithK3 = 0.0;     // and with k3 free
  // (RSS without k3 - RSS with k3) / (RSS with k3 / residual degrees of
  // freedom), RSS the sum of squared reprojection errors.
  double fStatistic = 0.0;
};

struct CheckerboardCalibration {
  CameraIntrinsics camera;  // with its standard deviations
  double rms = 0.0;         // reprojection error over every corner, pixels
  std::vector<double> photoRms;  // per used photograph, in the order given
  LensOrderChoice lensOrder;
};

// Calibrates from the used photographs (all of one size). False with the
// reason in `error` when fewer than kMinCalibrationPhotos are used or the
// image library fails.
bool calibrateFromBoardPhotos(const std::vector<BoardPhoto>& photos, const BoardGeometry& board,
                              CheckerboardCalibration& result, std::string& error);

}  // namespace tessel
