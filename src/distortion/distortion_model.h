// The lens distortion model record and its JSON object form.
//
// JSON object of a model (every member optional when reading):
//   "type"            kind name (DistortionTypeFromString)   default "DISTORT_NONE"
//   "r2max"           number                                 default 16
//   "nSplineCtrlPts"  integer                                default 8
//   "center_x", "center_y"  numbers                          default 0
//   "coeffs"          array of numbers, element i -> coeffs[i] for i < 16,
//                     missing elements 0, later elements ignored
// Writing leaves out what holds its default: "type" when DISTORT_NONE,
// "r2max" when within 1e-5 (single precision) of 16, "nSplineCtrlPts" when 8,
// the centre when both coordinates are 0; "coeffs" runs up to the last
// non-zero coefficient and is left out when all are 0. Reals are written at
// double precision. A default model writes as an empty object.
#pragma once

#include "distortion/distortion_type.h"
#include "support/json_write.h"

#include <json/value.h>

#include <cstdint>

namespace tessel {

constexpr int kDistortionCoeffCount = 16;

struct Distortion_Model {
  // k0..k15; their roles depend on the kind (see distort_point.h). For
  // DISTORT_BSPLINE the first nSplineCtrlPts are the spline's control values.
  double coeffs[kDistortionCoeffCount] = {};
  // Subtracted from a point before the mapping and added back after.
  double center[2] = {0.0, 0.0};
  Distortion_Type type = DISTORT_NONE;
  // Control point count of DISTORT_BSPLINE, at most kDistortionCoeffCount.
  int32_t nSplineCtrlPts = 8;
  // Squared-radius limit of the radial factor (when clampR2) and the domain
  // of the spline (its parameter is r^2 / r2max).
  double r2max = 16.0;
  // Evaluate the radial factor at min(r^2, r2max). Not held in files: whoever
  // reads a model decides it.
  bool clampR2 = true;
};

// True when the model is absent: DISTORT_NONE, or DISTORT_POLY2_TANGENT with
// every coefficient and the centre zero.
bool isTrivialModel(const Distortion_Model& model);

// Fills type, r2max, nSplineCtrlPts, center and coeffs from a JSON object
// (a missing, null or non-object value gives the default model); clampR2 is
// left as it was. An nSplineCtrlPts above kDistortionCoeffCount is clamped to
// it: there are no control values beyond the coefficients.
void DistortionModelFromJson(Distortion_Model& model, const Json::Value& value);

// The model's JSON object, holding only the members that differ from their
// defaults.
JsonNode DistortionModelToJson(const Distortion_Model& model);

}  // namespace tessel
