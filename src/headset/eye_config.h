// One eye's display record: projection, per-channel display distortion, the
// inverse model used for undistortion, the eye-to-head rotation and the
// placement of the colour channels on the panel.
//
// JSON object (every member optional when reading):
//   "display_serial_number"  text, always written
//   "intrinsics"             3 x 3 rows; missing elements are identity elements;
//                            written unless exactly the identity
//   "distortion"             green model; written when its object is not empty
//   "distortion_red",
//   "distortion_blue"        written (both) beside "distortion" when either
//                            differs from it
//   "inverse_distortion"     written beside "distortion" when not trivial
//   "undistort_r2_cutoff",
//   "grow_for_undistort"     reals, written when != 0
//   "eye_to_head"            3 x 3 rows; written when present
//   "scanout_scaling"        see scanout_scaling.h; written when active
// Reading completes the colour models: a trivial red or blue model becomes a
// copy of a non-trivial green one.
#pragma once

#include "distortion/distortion_model.h"
#include "geometry/pose_math.h"
#include "headset/scanout_scaling.h"
#include "support/json_write.h"

#include <json/value.h>

#include <string>

namespace tessel {

struct EyeConfig {
  std::string display_serial_number;
  // Maps an eye-space direction to normalized panel coordinates (both panel
  // axes spanning -1..1).
  Matrix3f intrinsics = identityMatrix3<float>();
  // Rotation from eye space to head space, meaningful when eye_to_head_present.
  Matrix3f eye_to_head = identityMatrix3<float>();
  bool eye_to_head_present = false;
  // Display distortion per colour channel, on normalized panel coordinates
  // (the panel width spans 2); `distortion` is the green channel.
  Distortion_Model distortion;
  Distortion_Model distortion_red;
  Distortion_Model distortion_blue;
  // Inverse of the green distortion, for undistortion.
  Distortion_Model inverse_distortion;
  // Squared-radius limit of undistortion.
  float undistort_r2_cutoff = 0.0f;
  // Growth factor of the undistorted image; carried through the file.
  float grow_for_undistort = 0.0f;
  ScanoutScaling scanout_scaling;
};

// Resets the record and fills it from the object; a missing, null or
// non-object value gives all defaults. clampR2 of each colour model is set
// to (kind != DISTORT_BSPLINE), that of the inverse model to true.
void readEyeConfig(EyeConfig& eye, const Json::Value& value);
JsonNode eyeConfigToJson(const EyeConfig& eye);

}  // namespace tessel
