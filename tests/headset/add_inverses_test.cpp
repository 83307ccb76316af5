#include "headset/eye_inverse.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;

namespace {

struct EyeRun {
  bool ok;
  std::string output;
};

EyeRun runEye(const char* eyeName, Distortion_Model& forward, float cutoff, Distortion_Model& inverse) {
  testing::internal::CaptureStdout();
  const bool ok = addInverseForEye(eyeName, forward, cutoff, inverse);
  return {ok, testing::internal::GetCapturedStdout()};
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Distortion_Model oldInverse() {
  Distortion_Model model;
  model.type = DISTORT_BSPLINE;
  model.nSplineCtrlPts = 16;
  model.r2max = 3.0;
  model.coeffs[0] = 0.75;
  return model;
}

TEST(AddInverseForEye, AbsentForwardModelLeavesTheRecordAlone) {
  Distortion_Model zeroTangent;
  zeroTangent.type = DISTORT_POLY2_TANGENT;
  for (const Distortion_Model& absent : {Distortion_Model(), zeroTangent}) {
    Distortion_Model forward = absent;
    Distortion_Model inverse = oldInverse();
    const EyeRun run = runEye("right", forward, 0.0f, inverse);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, "No distortion model for the right eye, nothing to invert.\n");
    EXPECT_EQ(forward.type, absent.type);
    EXPECT_EQ(forward.r2max, 16.0);
    EXPECT_EQ(inverse.type, DISTORT_BSPLINE);
    EXPECT_EQ(inverse.r2max, 3.0);
    EXPECT_EQ(inverse.coeffs[0], 0.75);
  }
}

TEST(AddInverseForEye, DefaultRadiusLimitTakesTheUndistortCutoff) {
  Distortion_Model forward;
  forward.type = DISTORT_DPOLY3;  // zero coefficients: the identity
  Distortion_Model inverse;
  EyeRun run = runEye("left", forward, 2.25f, inverse);
  ASSERT_TRUE(run.ok) << run.output;
  // r2max 2.25: radius 1.5, widened to 2.25.
  EXPECT_TRUE(startsWith(run.output,
                         "WARNING:  No r2max, using undistort_r2_cutoff.\n"
                         "Original radius=1.500000, expanded radius=2.250000"))
      << run.output;
  EXPECT_EQ(forward.r2max, 2.25);
  EXPECT_EQ(inverse.type, DISTORT_BSPLINE);
  EXPECT_EQ(inverse.r2max, 2.25 * 2.25);

  // The cutoff is a single-precision value widened to double.
  forward.r2max = 16.0;
  run = runEye("left", forward, 0.1f, inverse);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_EQ(forward.r2max, 0.100000001490116119384765625);

  // Any other r2max is the model's own.
  forward.r2max = 9.0;
  run = runEye("left", forward, 0.1f, inverse);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_TRUE(startsWith(run.output, "Original radius=3.000000, expanded radius=4.500000")) << run.output;
  EXPECT_EQ(forward.r2max, 9.0);
}

TEST(AddInverseForEye, FailedFitIsReported) {
  // No r2max and no cutoff: the range to invert over is empty.
  Distortion_Model forward;
  forward.type = DISTORT_DPOLY3;
  forward.coeffs[0] = 0.1;
  Distortion_Model inverse = oldInverse();
  const EyeRun run = runEye("left", forward, 0.0f, inverse);
  EXPECT_FALSE(run.ok);
  EXPECT_TRUE(endsWith(run.output,
                       "ERROR:  Distortion model inverse solve did not converge.\n"
                       "ERROR:  Inverse calculation failed.\n"))
      << run.output;
  EXPECT_EQ(inverse.type, DISTORT_NONE);
}

}  // namespace
