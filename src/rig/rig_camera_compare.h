// A calibrated capture camera measured against the true camera the rig
// photographed its checkerboards through.
#pragma once

#include "camera/camera_intrinsics.h"
#include "rig/rig_board_poses.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct RigCameraParameter {
  std::string name;  // "focal_x", "focal_y", "center_x", "center_y", "k1", "k2", "p1", "p2", "k3"
  double truth = 0.0;
  double recovered = 0.0;
  double sigma = 0.0;  // the recovered camera's stated standard deviation; 0 when it states none
};

struct RigCameraComparison {
  // Focal lengths and the principal point (distorted-image pixels); the
  // five coefficients when both lenses are of the tangential kinds
  // DISTORT_POLY2_TANGENT or DISTORT_POLY3_TANGENT.
  std::vector<RigCameraParameter> parameters;
  // Where the true camera's rays land through the recovered camera, against
  // the sensor pixel they come from, on a grid over the whole sensor.
  double rayRms = 0.0;
  double rayMax = 0.0;
  int32_t raySamples = 0;
  // The lens model alone, at the same points: the true rays through the
  // calibrated lens model, placed with the true focal lengths and principal
  // point, against the sensor pixel; per axis the best scale and offset is
  // removed first (what a focal length and a principal point coordinate
  // take up, and are compared for on their own above).
  double lensRms = 0.0;
  double lensMax = 0.0;
  // With the board's poses, the lens model alone again, where the
  // calibration saw the board's corners: over the grid points in the union
  // of the convex hulls of each pose's inner corners as the true camera sees
  // them, with the scale and offset per axis fitted over these points alone.
  // `coveredShare` is their share of the grid's points (0 to 1).
  bool coveredMeasured = false;
  double coveredShare = 0.0;
  int32_t coveredSamples = 0;
  double coveredLensRms = 0.0;
  double coveredLensMax = 0.0;
};

// False, with an error line, when the two cameras' images differ in size.
// `poses` (may be null) are those of the photographs the camera was
// calibrated from.
bool compareRigCamera(const CameraIntrinsics& truth, const CameraIntrinsics& recovered,
                      RigCameraComparison& comparison, const CheckerboardPoses* poses = nullptr);

void printRigCameraComparison(const RigCameraComparison& comparison);

}  // namespace tessel
