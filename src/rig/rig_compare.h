// How far a stored calibration of one eye is from the rig's ground truth.
//
// Parameters can trade off against each other, so the comparison looks at
// what the calibration predicts rather than at its coefficients: for a grid
// of display positions in the fitted area it takes the direction in which
// the stored calibration says the eye sees each position, and the direction
// of the truth, both in the camera's frame:
//   calibrated  the channel's stored model (its own centre, r2max and clamp)
//               on the normalised position, the seen pixel, the eye ray from
//               the stored projection matrix about the channel's projection
//               centre, turned into the camera's frame by "eye_to_head";
//   truth       the rig's optical chain (rig_truth.h).
// The channel's projection centre is the matrix's, moved by the channel's
// sub-pixel offset as the calibration recorded it: the difference between
// the channel's model centre and the green model centre.
// "eye_to_head" is the camera's frame when the calibration was run with a
// zero eyeball-camera-from-head rotation, as the rig's parameters file asks.
//
// Each position's error is the angle between the two directions, and the
// display displacement that shows the calibrated direction under the truth:
// the difference of the two seen pixels under the truth's eye, carried back
// to the display through the inverse of the truth's local derivative.
//
// The fitted area: display positions whose squared normalised radius about
// the channel's model centre is at most the model's r2max (the calibration
// sets it to the farthest point it fitted).
#pragma once

#include "headset/eye_config.h"
#include "geometry/pose_math.h"
#include "rig/rig_truth.h"

#include <cstdint>
#include <vector>

namespace tessel {

struct RigErrorSample {
  int32_t column = 0;  // grid index
  int32_t row = 0;
  double x = 0.0;  // display position, pixels, y down
  double y = 0.0;
  double error[2] = {0.0, 0.0};  // display pixels
  double arcmin = 0.0;
  double radius = 0.0;           // from the channel's true projection centre, display pixels
  double trueAngle = 0.0;        // field angle of the true direction, degrees
  double calibratedAngle = 0.0;  // field angle of the calibrated direction about the true view axis
};

struct RigChannelComparison {
  int32_t points = 0;
  double rmsPixels = 0.0;
  double maxPixels = 0.0;
  double rmsArcmin = 0.0;
  double maxArcmin = 0.0;
  std::vector<RigErrorSample> samples;
};

struct RigComparison {
  int32_t gridColumns = 0;
  int32_t gridRows = 0;
  double step = 0.0;
  RigChannelComparison channels[kRigChannelCount];  // red, green, blue
  Matrix3d truthIntrinsics;       // the projection matrix the truth gives
  Matrix3f calibratedIntrinsics;
  double focalErrorPercent[2] = {0.0, 0.0};
  double projCtrError[2] = {0.0, 0.0};  // display pixels
  bool eyeToHeadPresent = false;
  double rotationErrorArcmin = 0.0;  // of eye_to_head against the truth's rotation
};

// The default grid spacing, display pixels.
constexpr double kRigCompareStep = 8.0;

// Compares on a grid of the given spacing (0.5 ... the display's larger
// side). Without "eye_to_head" the calibrated eye is taken as unrotated.
// False, with an error line, for a bad spacing or a projection matrix
// without positive focal terms.
bool compareRigCalibration(const RigTruth& truth, const EyeConfig& eye, double step, RigComparison& comparison);

// The table of errors per channel, the projection matrix and the rotation.
void printRigComparison(const RigComparison& comparison);

}  // namespace tessel
