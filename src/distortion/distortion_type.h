// The kinds of lens distortion model and their names.
//
// Names are the enumerator spellings; reading a name ignores ASCII letter
// case. DISTORT__COUNT is not a model but has a name too (and evaluates as
// the identity).
#pragma once

#include <cstdint>
#include <string>

namespace tessel {

enum Distortion_Type : int32_t {
  DISTORT_NONE = 0,
  DISTORT_POLY2_TANGENT = 1,
  DISTORT_POLY3_TANGENT = 2,
  DISTORT_POLY3_TANGENT_SCALED = 3,
  DISTORT_POLY2 = 4,
  DISTORT_POLY3 = 5,
  DISTORT_FOV1 = 6,
  DISTORT_FOV2 = 7,
  DISTORT_FOV3 = 8,
  DISTORT_RPOLY2_1 = 9,
  DISTORT_RPOLY2_2 = 10,
  DISTORT_DPOLY3 = 11,
  DISTORT_DPOLY3_SCALED = 12,
  DISTORT_DPOLY4_SCALED = 13,
  DISTORT_DPOLY4_PANELSCALE = 14,
  DISTORT_DPOLY4_QUADRATIC_TILT = 15,
  DISTORT_FTHETA = 16,
  DISTORT_R1_POLY_4 = 17,
  DISTORT_EXTENDED_FTHETA = 18,
  DISTORT_BSPLINE = 19,
  DISTORT__COUNT = 20,
};

// The name of a kind. A value outside 0..20 is reported through the
// assertion channel ("Missing String for Distortion_Type (<value>)") and
// gives "Unknown"; the caller goes on.
const char* DistortionTypeToString(Distortion_Type type);
// The same name as an owned string.
std::string DistortionTypeToStdString(Distortion_Type type);

// The kind whose name equals the text ignoring ASCII case; DISTORT_NONE when
// no name matches (or the text is null).
Distortion_Type DistortionTypeFromString(const char* name);
Distortion_Type DistortionTypeFromString(const std::string& name);

}  // namespace tessel
