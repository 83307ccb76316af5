// RayByCamera (mapping_derivatives.h): the camera's lens model differentiated
// by all its parameters and the ray at once.
#include "calibration/mapping_derivatives.h"

#include "distortion/distort_point.h"

#include <Eigen/LU>
#include <ceres/jet.h>

namespace tessel {

// Gives how the ray seen at a fixed camera pixel shifts when the camera's focal lengths, centre
// and distortion coefficients change, by differentiating the sensor position in one dual-number
// pass.
CameraModelJacobian RayByCamera(const CameraIntrinsics& camera, const double cameraPt[2]) {
  constexpr int kCameraParams = kCameraModelParams;
  using CamJet = ceres::Jet<double, kCameraParams + 2>;
  // Slots after the camera parameters hold the ray, so one pass gives the sensor position's
  // dependence on both.
  CamJet x(cameraPt[0], kCameraParams);
  CamJet y(cameraPt[1], kCameraParams + 1);
  const CamJet focal[2] = {CamJet(camera.focal_x, 0), CamJet(camera.focal_y, 1)};
  const CamJet center[2] = {CamJet(camera.center_x, 2), CamJet(camera.center_y, 3)};
  CamJet coeffs[kDistortionCoeffCount];
  for (int i = 0; i < kDistortionCoeffCount; ++i) coeffs[i] = CamJet(camera.distort.coeffs[i], 4 + i);
  // The lens centre gets no slot, so it is held constant.
  const CamJet lensCenter[2] = {CamJet(camera.distort.center[0]), CamJet(camera.distort.center[1])};
  DistortPoint(camera.distort.type, camera.distort.nSplineCtrlPts, camera.distort.clampR2, x, y, coeffs, lensCenter,
               camera.distort.r2max);
  const CamJet s[2] = {center[0] + focal[0] * x, center[1] + focal[1] * y};
  Eigen::Matrix2d bySensor;
  CameraModelJacobian byCamera;
  for (int k = 0; k < 2; ++k) {
    bySensor(k, 0) = s[k].v[kCameraParams];
    bySensor(k, 1) = s[k].v[kCameraParams + 1];
    for (int p = 0; p < kCameraParams; ++p) byCamera(k, p) = s[k].v[p];
  }
  // A fixed sensor position needs B dt + C dp = 0, so dt = -B^-1 C dp.
  return -bySensor.inverse() * byCamera;
}

}  // namespace tessel
