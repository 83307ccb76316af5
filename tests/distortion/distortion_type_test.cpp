/*
 * Checks the name table of Distortion_Type in both directions. Each value from 0 to 20, including
 * DISTORT__COUNT, must give its name through both the C-string and std::string forms and read back
 * from either. Reading ignores letter case but otherwise needs an exact match; anything else,
 * including a null pointer, gives DISTORT_NONE. Values outside the table are named "Unknown".
 */
#include "distortion/distortion_type.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;

namespace {

// The names as the file format spells them, in value order.
const char* const kNames[] = {
    "DISTORT_NONE",          "DISTORT_POLY2_TANGENT",     "DISTORT_POLY3_TANGENT",
    "DISTORT_POLY3_TANGENT_SCALED", "DISTORT_POLY2",     "DISTORT_POLY3",
    "DISTORT_FOV1",          "DISTORT_FOV2",              "DISTORT_FOV3",
    "DISTORT_RPOLY2_1",      "DISTORT_RPOLY2_2",          "DISTORT_DPOLY3",
    "DISTORT_DPOLY3_SCALED", "DISTORT_DPOLY4_SCALED",     "DISTORT_DPOLY4_PANELSCALE",
    "DISTORT_DPOLY4_QUADRATIC_TILT", "DISTORT_FTHETA",   "DISTORT_R1_POLY_4",
    "DISTORT_EXTENDED_FTHETA", "DISTORT_BSPLINE",         "DISTORT__COUNT",
};

TEST(DistortionTypeNames, EveryValueHasItsNameAndReadsBack) {
  for (int value = 0; value <= 20; ++value) {
    const Distortion_Type type = Distortion_Type(value);
    EXPECT_STREQ(DistortionTypeToString(type), kNames[value]);
    EXPECT_EQ(DistortionTypeToStdString(type), kNames[value]);
    EXPECT_EQ(DistortionTypeFromString(kNames[value]), type);
    EXPECT_EQ(DistortionTypeFromString(std::string(kNames[value])), type);
  }
}

TEST(DistortionTypeNames, ReadingIgnoresLetterCaseOnly) {
  EXPECT_EQ(DistortionTypeFromString("distort_dpoly3"), DISTORT_DPOLY3);
  EXPECT_EQ(DistortionTypeFromString("Distort_BSpline"), DISTORT_BSPLINE);
  EXPECT_EQ(DistortionTypeFromString(std::string("distort__count")), DISTORT__COUNT);
  // No prefix, a trailing space, a truncated name, an empty string and a digit string all fail to
  // match.
  for (const char* unknown : {"DPOLY3", "DISTORT_DPOLY3 ", "DISTORT_DPOLY", "", "11"}) {
    EXPECT_EQ(DistortionTypeFromString(unknown), DISTORT_NONE) << unknown;
  }
  EXPECT_EQ(DistortionTypeFromString(static_cast<const char*>(nullptr)), DISTORT_NONE);
}

TEST(DistortionTypeNames, ValueOutsideTheTableIsNamedUnknown) {
  // 21 is one past DISTORT__COUNT.
  EXPECT_STREQ(DistortionTypeToString(Distortion_Type(21)), "Unknown");
  EXPECT_EQ(DistortionTypeToStdString(Distortion_Type(-1)), "Unknown");
}

}  // namespace
