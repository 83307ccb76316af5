// The calibrated capture camera.
//
// Two images are involved: the distorted image as the camera delivers it
// (width x height) and the undistorted image (undist_width x undist_height,
// at least as large). Both share the focal lengths and are centred on each
// other; (center_x, center_y) is the principal point in undistorted-image
// pixels, so in distorted-image pixels it is
//   (center_x - (undist_width - width) / 2, center_y - (undist_height - height) / 2).
//
// The lens model maps undistorted normalised coordinates to distorted ones:
// an undistorted pixel (u, v) has xn = (u - center_x) / focal_x,
// yn = (v - center_y) / focal_y; the model moves (xn, yn) to (xd, yd), which
// lies at the distorted pixel (cxd + focal_x xd, cyd + focal_y yd).
#pragma once

#include "distortion/distortion_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// How well a calibration knows the camera: one standard deviation of each
// parameter, in the parameter's own units (pixels for focal lengths and the
// principal point, the model's units for its coefficients). `coeffs` follows
// the lens model's coefficient slots from slot 0. Absent (present false)
// for a camera nobody measured.
struct CameraStandardDeviations {
  bool present = false;
  double focal_x = 0.0;
  double focal_y = 0.0;
  double center_x = 0.0;
  double center_y = 0.0;
  std::vector<double> coeffs;
};

struct CameraIntrinsics {
  std::string interface;  // free text carried with the camera, not interpreted
  int32_t width = 0;      // distorted image size
  int32_t height = 0;
  int32_t undist_width = 0;  // undistorted image size
  int32_t undist_height = 0;
  double focal_x = 0.0;
  double center_x = 0.0;  // principal point in undistorted-image pixels
  double focal_y = 0.0;
  double center_y = 0.0;
  Distortion_Model distort;  // starts with nSplineCtrlPts 8, r2max 16, clampR2 true
  CameraStandardDeviations standard_deviations;  // carried, never used for imaging
};

// The principal point in distorted-image pixels.
inline double distortedCenterX(const CameraIntrinsics& camera) {
  return camera.center_x - (static_cast<double>(camera.undist_width) - camera.width) / 2.0;
}
inline double distortedCenterY(const CameraIntrinsics& camera) {
  return camera.center_y - (static_cast<double>(camera.undist_height) - camera.height) / 2.0;
}

}  // namespace tessel
