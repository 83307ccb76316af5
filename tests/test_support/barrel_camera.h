// A wide test camera with a strong barrel lens and every coefficient of its
// tangential model in use: 640 x 480, about 75 degrees across.
#pragma once

#include "camera/camera_intrinsics.h"

#include <algorithm>

namespace tessel_test {

inline tessel::CameraIntrinsics barrelCamera() {
  tessel::CameraIntrinsics camera;
  camera.width = camera.undist_width = 640;
  camera.height = camera.undist_height = 480;
  camera.focal_x = 420.0;
  camera.focal_y = 421.5;
  camera.center_x = 322.4;
  camera.center_y = 237.1;
  camera.distort.type = tessel::DISTORT_POLY3_TANGENT;
  const double k[5] = {-0.21, 0.06, 0.0008, -0.0006, -0.005};
  std::copy(k, k + 5, camera.distort.coeffs);
  return camera;
}

}  // namespace tessel_test
