// A lens-free 200 x 200 test camera of focal length 1000 centred at
// (100, 100): a board 1000 mm away and facing it is seen at one pixel per
// millimetre, so where its points land is worked out by hand.
#pragma once

#include "camera/camera_intrinsics.h"

namespace tessel_test {

inline tessel::CameraIntrinsics pinholeCamera() {
  tessel::CameraIntrinsics camera;
  camera.width = camera.height = camera.undist_width = camera.undist_height = 200;
  camera.focal_x = camera.focal_y = 1000.0;
  camera.center_x = camera.center_y = 100.0;
  camera.distort.type = tessel::DISTORT_POLY3_TANGENT;
  return camera;
}

}  // namespace tessel_test
