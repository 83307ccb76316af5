// The rig's optical chain (rig_truth.h) for one colour channel, with every
// per-channel quantity worked out once, and the mappings along it.
#pragma once

#include "camera/camera_intrinsics.h"
#include "geometry/pose_math.h"
#include "rig/rig_truth.h"

namespace tessel {

struct RigChannelChain {
  int32_t width = 0;  // display
  int32_t height = 0;
  Distortion_Type type = DISTORT_NONE;
  int32_t nSplineCtrlPts = 8;
  double r2max = 16.0;
  double coeffs[kDistortionCoeffCount] = {};
  double projCtr[2] = {0.0, 0.0};  // the channel's (step 1)
  double focus[2] = {0.0, 0.0};
  Matrix3d cameraFromEye = {};  // R(eyeRotate)^-1
};

RigChannelChain rigChannelChain(const RigTruth& truth, int channel);

// Steps 3 to 5: the seen pixel of the display position (X, Y).
void rigSeenPixel(const RigChannelChain& chain, double X, double Y, double& px, double& py);

// Steps 6 and 7 for a seen pixel: the camera ray (tx, ty), x right and y down
// per unit of viewing distance. False when the ray does not point into the
// camera's half space.
bool rigCameraRayOfSeenPixel(const RigChannelChain& chain, double px, double py, double& tx, double& ty);

// Steps 3 to 7.
bool rigCameraRay(const RigChannelChain& chain, double X, double Y, double& tx, double& ty);

// Step 8: the pixel of the camera's undistorted image (centre and focal
// lengths as held in memory, after the undistorted size is computed), and
// the pixel of the sensor image (through the lens model). Pixel centres are
// at whole numbers.
void rigUndistortedPixel(const CameraIntrinsics& camera, double tx, double ty, double& u, double& v);
void rigSensorPixel(const CameraIntrinsics& camera, double tx, double ty, double& sx, double& sy);

}  // namespace tessel
