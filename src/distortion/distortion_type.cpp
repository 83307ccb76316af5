/*
 * Converts distortion kinds to names and back through one name table indexed by enum value. Going
 * from kind to name is a bounds-checked index into the table. Going from name to kind is a linear
 * scan that ignores case, with DISTORT_NONE returned when nothing matches.
 */
#include "distortion/distortion_type.h"

#include "support/strings.h"

namespace tessel {

namespace {

// Ordered by value; DISTORT__COUNT has a name as well.
const char* const kDistortionTypeNames[] = {
    "DISTORT_NONE",
    "DISTORT_POLY2_TANGENT",
    "DISTORT_POLY3_TANGENT",
    "DISTORT_POLY3_TANGENT_SCALED",
    "DISTORT_POLY2",
    "DISTORT_POLY3",
    "DISTORT_FOV1",
    "DISTORT_FOV2",
    "DISTORT_FOV3",
    "DISTORT_RPOLY2_1",
    "DISTORT_RPOLY2_2",
    "DISTORT_DPOLY3",
    "DISTORT_DPOLY3_SCALED",
    "DISTORT_DPOLY4_SCALED",
    "DISTORT_DPOLY4_PANELSCALE",
    "DISTORT_DPOLY4_QUADRATIC_TILT",
    "DISTORT_FTHETA",
    "DISTORT_R1_POLY_4",
    "DISTORT_EXTENDED_FTHETA",
    "DISTORT_BSPLINE",
    "DISTORT__COUNT",
};
constexpr int kNameCount = int(sizeof(kDistortionTypeNames) / sizeof(kDistortionTypeNames[0]));
// Adding an enumerator without adding its name here breaks the build.
static_assert(kNameCount == DISTORT__COUNT + 1, "one name per kind and the count");

}  // namespace

const char* DistortionTypeToString(Distortion_Type type) {
  // The range check keeps out negative and too-large values, which would otherwise index past the
  // table.
  if (type >= 0 && type < kNameCount) return kDistortionTypeNames[type];
  return "Unknown";
}

std::string DistortionTypeToStdString(Distortion_Type type) { return DistortionTypeToString(type); }

Distortion_Type DistortionTypeFromString(const char* name) {
  // A null pointer is answered here because building a std::string from null is undefined.
  if (!name) return DISTORT_NONE;
  return DistortionTypeFromString(std::string(name));
}

Distortion_Type DistortionTypeFromString(const std::string& name) {
  // "DISTORT__COUNT" matches too and yields 20. An unknown name yields DISTORT_NONE, the same
  // result as an explicit "DISTORT_NONE".
  for (int value = 0; value < kNameCount; ++value) {
    if (equalsIgnoreCase(name, kDistortionTypeNames[value])) return Distortion_Type(value);
  }
  return DISTORT_NONE;
}

}  // namespace tessel
