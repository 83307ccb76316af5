/*
 * Tests how Distortion_Model is read from and written to JSON, along with the check for a trivial
 * model. readModel parses text into a Json::Value and applies DistortionModelFromJson onto a
 * starting model. writeModel renders DistortionModelToJson through the styled writer, so results
 * can be compared as exact text. The tests show four rules: reading resets every member except
 * clampR2, badly typed members fall back to defaults, and writing omits members that keep their
 * default value.
 */
#include "distortion/distortion_model.h"

#include "support/json_read.h"
#include "support/json_write.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;

namespace {

// The model is taken by value, so each call starts from the caller's model; callers pass busyModel
// to show that fields are overwritten rather than kept. A parse failure is only an EXPECT, so the
// test goes on.
Distortion_Model readModel(const std::string& text, Distortion_Model model = Distortion_Model()) {
  Json::Value value;
  EXPECT_TRUE(parseJsonText(text, value)) << text;
  DistortionModelFromJson(model, value);
  return model;
}

std::string writeModel(const Distortion_Model& model) { return writeStyledJson(DistortionModelToJson(model)); }

// A model far from the defaults, to show that reading replaces every field.
Distortion_Model busyModel() {
  Distortion_Model m;
  m.type = DISTORT_BSPLINE;
  m.r2max = 3.0;
  m.nSplineCtrlPts = 5;
  m.center[0] = 1.0;
  m.center[1] = 2.0;
  for (double& k : m.coeffs) k = 7.0;
  return m;
}

// These are the default-constructed values: DISTORT_NONE, r2max 16, 8 control points, a zero
// centre and zero coefficients. clampR2 is not checked here.
void expectDefaultFields(const Distortion_Model& m) {
  EXPECT_EQ(m.type, DISTORT_NONE);
  EXPECT_EQ(m.r2max, 16.0);
  EXPECT_EQ(m.nSplineCtrlPts, 8);
  EXPECT_EQ(m.center[0], 0.0);
  EXPECT_EQ(m.center[1], 0.0);
  for (double k : m.coeffs) EXPECT_EQ(k, 0.0);
}

TEST(DistortionModelJson, ReadsEveryMemberAndLeavesTheClampFlag) {
  Distortion_Model start;
  start.clampR2 = false;
  const Distortion_Model m = readModel(
      R"({"type": "distort_dpoly3", "r2max": 9, "nSplineCtrlPts": 12,
          "center_x": 0.25, "center_y": -0.5, "coeffs": [0.1, 0, 0.3]})",
      start);
  EXPECT_EQ(m.type, DISTORT_DPOLY3);
  EXPECT_EQ(m.r2max, 9.0);
  EXPECT_EQ(m.nSplineCtrlPts, 12);
  EXPECT_EQ(m.center[0], 0.25);
  EXPECT_EQ(m.center[1], -0.5);
  EXPECT_EQ(m.coeffs[0], 0.1);
  EXPECT_EQ(m.coeffs[1], 0.0);
  EXPECT_EQ(m.coeffs[2], 0.3);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(m.coeffs[i], 0.0) << i;
  EXPECT_FALSE(m.clampR2);
}

TEST(DistortionModelJson, AbsentNullOrNonObjectValueGivesTheDefaultModel) {
  // Even a bare string holding a valid type name counts as non-object input, so every field is
  // reset to its default.
  for (const char* text : {"{}", "null", "[1, 2]", "5", "\"DISTORT_DPOLY3\""}) {
    SCOPED_TRACE(text);
    const Distortion_Model m = readModel(text, busyModel());
    expectDefaultFields(m);
  }
}

TEST(DistortionModelJson, MembersFollowTheReadingConventions) {
  // Wrong types give the defaults; null gives zero; reals truncate into the
  // integer; names are not numbers.
  Distortion_Model m = readModel(R"({"type": 11, "r2max": "abc", "nSplineCtrlPts": 7.9,
                                     "center_x": true, "center_y": null, "coeffs": [1, "x", null, 4]})",
                                 busyModel());
  // The integer 11 is DISTORT_DPOLY3's position in the name table, yet a number does not select a
  // type.
  EXPECT_EQ(m.type, DISTORT_NONE);
  EXPECT_EQ(m.r2max, 16.0);
  EXPECT_EQ(m.nSplineCtrlPts, 7);
  // A boolean true is read as 1.0 for a real member, while null gives 0 instead of the member's
  // default.
  EXPECT_EQ(m.center[0], 1.0);
  EXPECT_EQ(m.center[1], 0.0);
  EXPECT_EQ(m.coeffs[0], 1.0);
  EXPECT_EQ(m.coeffs[1], 0.0);
  EXPECT_EQ(m.coeffs[2], 0.0);
  EXPECT_EQ(m.coeffs[3], 4.0);

  // A name without its DISTORT_ prefix is unknown. A non-array coeffs zeroes all sixteen slots,
  // and a null r2max gives 0 rather than 16.
  m = readModel(R"({"type": "DPOLY3", "r2max": null, "nSplineCtrlPts": null, "coeffs": 5})", busyModel());
  EXPECT_EQ(m.type, DISTORT_NONE);
  EXPECT_EQ(m.r2max, 0.0);
  EXPECT_EQ(m.nSplineCtrlPts, 0);
  for (double k : m.coeffs) EXPECT_EQ(k, 0.0);
}

TEST(DistortionModelJson, CoefficientsBeyondSixteenAndControlCountsBeyondThemAreDropped) {
  const Distortion_Model m = readModel(
      R"({"type": "DISTORT_BSPLINE", "nSplineCtrlPts": 40,
          "coeffs": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]})");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.coeffs[i], double(i + 1)) << i;
  // A control count above 16 is capped to 16, the number of coefficient slots.
  EXPECT_EQ(m.nSplineCtrlPts, 16);
  // Small and negative counts are kept: the evaluation handles them.
  EXPECT_EQ(readModel(R"({"nSplineCtrlPts": -3})").nSplineCtrlPts, -3);
  EXPECT_EQ(readModel(R"({"nSplineCtrlPts": 16})").nSplineCtrlPts, 16);
}

TEST(DistortionModelJson, DefaultModelWritesAnEmptyObject) {
  // The styled writer ends its output with a newline, even for an empty object.
  EXPECT_EQ(writeModel(Distortion_Model()), "{}\n");
  EXPECT_EQ(writeModel(readModel("{}")), "{}\n");
  // Not a written member: the clamp flag.
  Distortion_Model unclamped;
  unclamped.clampR2 = false;
  EXPECT_EQ(writeModel(unclamped), "{}\n");
}

// Members come out in alphabetical order and reals with 17 significant digits. center_x is written
// at 0 because center_y is non-zero, so the centre is written as a pair. The coeffs array stops
// after coeffs[2].
TEST(DistortionModelJson, WritesOnlyMembersThatDifferFromTheirDefaults) {
  Distortion_Model m;
  m.type = DISTORT_DPOLY4_QUADRATIC_TILT;
  m.r2max = 2.5;
  m.nSplineCtrlPts = 12;
  m.center[0] = 0.0;
  m.center[1] = -0.125;
  m.coeffs[0] = 0.1;
  m.coeffs[2] = 0.3;
  EXPECT_EQ(writeModel(m),
            "{\n"
            "   \"center_x\" : 0,\n"
            "   \"center_y\" : -0.125,\n"
            "   \"coeffs\" : [ 0.10000000000000001, 0, 0.29999999999999999 ],\n"
            "   \"nSplineCtrlPts\" : 12,\n"
            "   \"r2max\" : 2.5,\n"
            "   \"type\" : \"DISTORT_DPOLY4_QUADRATIC_TILT\"\n"
            "}\n");
}

TEST(DistortionModelJson, R2maxIsWrittenOnlyBeyondItsTolerance) {
  struct Case {
    double r2max;
    const char* expected;
  };
  // r2max is omitted when it lies within 1e-5 of 16, with that tolerance held in float. 16.0000099
  // is 9.9e-6 away, so it is still omitted.
  const Case cases[] = {
      {16.000001, "{}\n"},
      {16.0000099, "{}\n"},
      // 9.9999999996e-6 away: within 1e-5, but not within 1e-5 held in single
      // precision (9.99999975e-6).
      {15.99999, "{\n   \"r2max\" : 15.99999\n}\n"},
      {16.0001, "{\n   \"r2max\" : 16.0001\n}\n"},
      {15.9999, "{\n   \"r2max\" : 15.9999\n}\n"},
      {0.0, "{\n   \"r2max\" : 0\n}\n"},
  };
  for (const Case& c : cases) {
    Distortion_Model m;
    m.r2max = c.r2max;
    EXPECT_EQ(writeModel(m), c.expected) << c.r2max;
  }
}

TEST(DistortionModelJson, CoefficientArrayEndsAtTheLastNonZeroOne) {
  Distortion_Model m;
  m.coeffs[15] = -1.0;
  // Leading zeros are kept so that slot positions survive; only trailing zeros are trimmed.
  EXPECT_EQ(writeModel(m), "{\n   \"coeffs\" : [ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1 ]\n}\n");
  Distortion_Model first;
  first.coeffs[0] = 2.0;
  EXPECT_EQ(writeModel(first), "{\n   \"coeffs\" : [ 2 ]\n}\n");
}

TEST(DistortionModelJson, FileTextRoundTrips) {
  const std::string text =
      "{\n"
      "   \"center_x\" : 0.012345678901234567,\n"
      "   \"center_y\" : 0,\n"
      "   \"coeffs\" : [ 1, 1.1000000000000001, 0.90000000000000002, 1.2 ],\n"
      "   \"nSplineCtrlPts\" : 4,\n"
      "   \"r2max\" : 1.5,\n"
      "   \"type\" : \"DISTORT_BSPLINE\"\n"
      "}\n";
  // Reading and then writing reproduces the file text byte for byte, including the 17-digit reals.
  EXPECT_EQ(writeModel(readModel(text)), text);
}

// DISTORT_NONE is trivial whatever its coefficients or centre. POLY2_TANGENT is trivial only with
// all coefficients and the centre at zero, and its r2max and control count are ignored. Any other
// type is never trivial, even when all its values are zero.
TEST(DistortionModelTrivial, OnlyNoneOrAnAllZeroPoly2TangentIsAbsent) {
  Distortion_Model none;
  none.coeffs[0] = 1.0;
  none.center[0] = 1.0;
  EXPECT_TRUE(isTrivialModel(none));

  Distortion_Model tangent;
  tangent.type = DISTORT_POLY2_TANGENT;
  EXPECT_TRUE(isTrivialModel(tangent));
  tangent.r2max = 3.0;
  tangent.nSplineCtrlPts = 2;
  EXPECT_TRUE(isTrivialModel(tangent));

  Distortion_Model withCoeff = tangent;
  withCoeff.coeffs[15] = 1e-30;
  EXPECT_FALSE(isTrivialModel(withCoeff));
  Distortion_Model withCenter = tangent;
  withCenter.center[1] = -0.5;
  EXPECT_FALSE(isTrivialModel(withCenter));

  Distortion_Model other;
  other.type = DISTORT_POLY2;
  EXPECT_FALSE(isTrivialModel(other));
}

}  // namespace
