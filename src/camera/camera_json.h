// The JSON object form of a camera.
//
//   "interface"                 text     default ""
//   "width", "height"           integers default 0 (distorted image size)
//   "undist_width", "undist_height"  integers, read only; 0 means width / height
//   "focal_x", "focal_y"        numbers  default 0
//   "center_x", "center_y"      numbers  default 0; the principal point in the
//                               undistorted image of size undist_width x
//                               undist_height as read
//   "distort"                   the lens model's object (distortion_model.h)
//   "standard_deviations"       optional object: "focal_x", "focal_y",
//                               "center_x", "center_y" (pixels) and "coeffs"
//                               (array, the lens model's slots from 0); one
//                               standard deviation of each parameter as the
//                               calibration measured it. Absent means unknown.
#pragma once

#include "camera/camera_intrinsics.h"
#include "support/json_write.h"

#include <json/value.h>

namespace tessel {

// Reads every key with its default (a missing or non-object value reads as
// all defaults), then takes width / height for an undistorted size of 0.
// The model's clampR2 is left as it was.
void CameraIntrinsicsFromJson(CameraIntrinsics& camera, const Json::Value& value);

// "interface", "width", "height", "focal_x", "center_x", "focal_y",
// "center_y" and "distort", with the centre given in distorted-image pixels;
// the undistorted size is not written. "standard_deviations" is written when
// present.
JsonNode CameraIntrinsicsToJson(const CameraIntrinsics& camera);

// The "standard_deviations" object.
JsonNode CameraStandardDeviationsToJson(const CameraStandardDeviations& deviations);

}  // namespace tessel
