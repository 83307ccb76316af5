// The image library's pinhole camera (camera matrix and distortion
// coefficients) as tessel's camera, and back.
//
// The library's coefficients (k1, k2, p1, p2, k3) are the lens model
// DISTORT_POLY3_TANGENT's slots 0 to 4 in the same order: both map the
// undistorted normalised point (x, y), r^2 = x^2 + y^2, to
//   x (1 + k1 r^2 + k2 r^4 + k3 r^6) + 2 p1 x y + p2 (r^2 + 2 x^2)
//   y (1 + k1 r^2 + k2 r^4 + k3 r^6) + p1 (r^2 + 2 y^2) + 2 p2 x y.
// Both place pixel centres at whole numbers, so the principal point is
// taken over as it is (in distorted-image pixels).
#pragma once

#include "camera/camera_intrinsics.h"

#include <opencv2/core.hpp>

#include <string>

namespace tessel {

// The number of the library's coefficients the lens model holds exactly.
constexpr int kLensModelOpenCVCoefficients = 5;

// A camera of the given size from a 3 x 3 camera matrix without skew and
// the first five coefficients (fewer are taken as zero). The undistorted
// size is the distorted one; the standard deviations are absent.
CameraIntrinsics cameraFromOpenCV(const cv::Matx33d& cameraMatrix, const double* coefficients, int count,
                                  cv::Size size);

// The camera matrix and the five coefficients of a camera whose lens is
// DISTORT_POLY3_TANGENT or DISTORT_POLY2_TANGENT without a centre.
cv::Matx33d openCVCameraMatrix(const CameraIntrinsics& camera);
cv::Vec<double, 5> openCVDistortion(const CameraIntrinsics& camera);

}  // namespace tessel
