/*
 * Tests the fitting of one eye's inverse distortion model and the whole-file operation that adds
 * inverses to a saved headset configuration. Each call runs inside printed, so a test checks three
 * things: the return value, the exact text printed, and what is left in the forward and inverse
 * models or in the file. setWriteFailureHook makes the next writes fail and must be reset to
 * nullptr straight after the run, or later saves fail too. The eye tests cover an absent model,
 * the choice of radius limit, a fit that does not converge, and a fit the round-trip check
 * refuses. The file tests cover a full save and failures that must leave the file byte for byte as
 * it was.
 */
#include "distortion/distort_point.h"
#include "distortion/inverse_round_trip.h"
#include "headset/add_inverses.h"
#include "headset/eye_inverse.h"
#include "headset/headset_config.h"
#include "support/atomic_file.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace tessel;
using tessel_test::fileExists;
using tessel_test::printed;
using tessel_test::readBytes;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// One addInverseForEye result paired with everything it printed, so a test can check both
// together.
struct EyeRun {
  bool ok;
  std::string output;
};

// The scale of a 1440-pixel-wide display and the default limit.
constexpr InverseCheck kCheck{720.0, kDefaultInverseRoundTripLimit};

// check defaults to kCheck; ok is assigned by reference inside the lambda, so it holds the real
// result only after printed has run it.
EyeRun runEye(const char* eyeName, Distortion_Model& forward, float cutoff, Distortion_Model& inverse,
              const InverseCheck& check = kCheck) {
  bool ok = false;
  const std::string output = printed([&] { ok = addInverseForEye(eyeName, forward, cutoff, check, inverse); });
  return {ok, output};
}

// rfind starting at position 0 can only match at index 0, so this is true exactly when text begins
// with prefix.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The size check comes first so that text.size() - suffix.size() cannot wrap around when the
// suffix is the longer string.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An inverse unlike a default one (B-spline, 16 points, r2max 3, first coefficient 0.75), so a
// test can see whether a run overwrote or reset it.
Distortion_Model oldInverse() {
  Distortion_Model model;
  model.type = DISTORT_BSPLINE;
  model.nSplineCtrlPts = 16;
  model.r2max = 3.0;
  model.coeffs[0] = 0.75;
  return model;
}

// A default model and a tangential model whose coefficients are all zero both count as no model:
// the call succeeds, prints one line and changes neither record.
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
    // The forward r2max stays 16, the value the next test shows is read as "no r2max".
    EXPECT_EQ(forward.r2max, 16.0);
    EXPECT_EQ(inverse.type, DISTORT_BSPLINE);
    EXPECT_EQ(inverse.r2max, 3.0);
    EXPECT_EQ(inverse.coeffs[0], 0.75);
  }
}

// With r2max at 16 (read as none), the cutoff 2.25 is used instead: radius sqrt(2.25) = 1.5,
// expanded by half again to 2.25, so the inverse's r2max is 2.25^2 = 5.0625.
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
  // The cutoff is written back into the forward model as its r2max.
  EXPECT_EQ(forward.r2max, 2.25);
  EXPECT_EQ(inverse.type, DISTORT_BSPLINE);
  EXPECT_EQ(inverse.r2max, 2.25 * 2.25);

  // The cutoff is a single-precision value widened to double.
  forward.r2max = 16.0;
  run = runEye("left", forward, 0.1f, inverse);
  ASSERT_TRUE(run.ok) << run.output;
  // 0.1f cannot hold 0.1 exactly, so the stored double is the float's exact value and not 0.1.
  EXPECT_EQ(forward.r2max, 0.100000001490116119384765625);

  // Any other r2max is the model's own.
  forward.r2max = 9.0;
  // r2max 9 is not 16, so the cutoff is ignored: radius 3 is expanded to 4.5, and r2max stays 9.
  run = runEye("left", forward, 0.1f, inverse);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_TRUE(startsWith(run.output, "Original radius=3.000000, expanded radius=4.500000")) << run.output;
  EXPECT_EQ(forward.r2max, 9.0);
}

// A default forward model keeps r2max 16 (read as none) and the cutoff is 0, so the solver has no
// range and reports that it did not converge.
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
  // A failed fit resets the inverse to none. A refused fit (next test) keeps the old one instead.
  EXPECT_EQ(inverse.type, DISTORT_NONE);
}

// A tangential model, r2max 1: x' = x + 0.02 x y, y' = y + 0.01 (r^2 + 2 y^2).
// Its profile along the positive y axis, f(r) = r + 0.03 r^2, rises, so an
// inverse is fitted, but no radial inverse undoes the tangential terms:
// (0, -1) goes to (0, -0.97), which the inverse takes back to radius
// (sqrt(1 + 0.12 * 0.97) - 1) / 0.06 = 0.9433, missing by 0.0567, 40.8
// display pixels on a 1440-pixel display.
Distortion_Model tangentialModel() {
  Distortion_Model model;
  model.type = DISTORT_POLY2_TANGENT;
  model.coeffs[2] = 0.01;
  model.r2max = 1.0;
  return model;
}

// The fit succeeds, but the round trip misses by 40.8 display pixels, above the 0.05 limit. The
// run fails, prints the round-trip report before the refusal, and keeps the old inverse.
TEST(AddInverseForEye, InverseBeyondTheRoundTripLimitIsRefused) {
  Distortion_Model forward = tangentialModel();
  Distortion_Model inverse = oldInverse();
  EyeRun run = runEye("left", forward, 0.0f, inverse);
  EXPECT_FALSE(run.ok);
  const size_t trip = run.output.find("\nInverse round trip:  RMS ");
  const size_t refusal = run.output.find("ERROR:  The inverse distortion model is off by up to ");
  ASSERT_NE(trip, std::string::npos) << run.output;
  ASSERT_NE(refusal, std::string::npos) << run.output;
  EXPECT_LT(trip, refusal);
  double largest = 0.0;
  // sscanf reads the number that follows the refusal text; it returns 1 only if a number was
  // parsed.
  ASSERT_EQ(std::sscanf(run.output.c_str() + refusal, "ERROR:  The inverse distortion model is off by up to %lf", &largest),
            1);
  // 0.0567 radius units times the scale 720 gives 40.8 pixels.
  EXPECT_NEAR(largest, 40.8, 0.05);
  EXPECT_TRUE(endsWith(run.output, "more than the limit of 0.05; it is not saved. Tangential or tilt terms, and a "
                                   "profile more uneven than a lens's, are beyond the radial inverse: check the fit's "
                                   "error and choose a radial model kind (such as DISTORT_DPOLY3).\n"
                                   "ERROR:  Inverse calculation failed.\n"))
      << run.output;
  // The eye keeps the inverse it had.
  EXPECT_EQ(inverse.type, DISTORT_BSPLINE);
  EXPECT_EQ(inverse.r2max, 3.0);
  EXPECT_EQ(inverse.coeffs[0], 0.75);

  // The limit is in display pixels: on a display 1/1000 as wide the same
  // inverse passes.
  run = runEye("left", forward, 0.0f, inverse, InverseCheck{0.72, kDefaultInverseRoundTripLimit});
  EXPECT_TRUE(run.ok) << run.output;
  EXPECT_EQ(inverse.type, DISTORT_BSPLINE);
  EXPECT_EQ(inverse.nSplineCtrlPts, 16);
}

// An hmd configuration whose eye records are the given JSON objects.
std::string configText(const std::string& leftEye, const std::string& rightEye) {
  // Revision 4, a 64×48 eye target and two windows from the left eye to the right eye, so the two
  // array elements are read as the left and right eyes in that order.
  return "{\n"
         "   \"device_class\" : \"hmd\",\n"
         "   \"revision\" : 4,\n"
         "   \"device\" : { \"eye_target_width_in_pixels\" : 64, \"eye_target_height_in_pixels\" : 48,\n"
         "                \"num_windows\" : 2, \"first_eye\" : \"eEYE_LEFT\", \"last_eye\" : \"eEYE_RIGHT\" },\n"
         "   \"tracking_to_eye_transform\" : [ " +
         leftEye + ", " + rightEye +
         " ]\n"
         "}\n";
}

// s = 1 / (1 - 0.1 rho + 0.02 rho^2), with no r2max of its own.
const char* const kCalibratedEye =
    "{ \"distortion\" : { \"type\" : \"DISTORT_DPOLY3\", \"coeffs\" : [ -0.1, 0.02 ] },"
    " \"undistort_r2_cutoff\" : 1.5 }";
// A tangential model no radial inverse undoes (tangentialModel).
const char* const kTangentialEye =
    "{ \"distortion\" : { \"type\" : \"DISTORT_POLY2_TANGENT\", \"coeffs\" : [ 0, 0, 0.01 ], \"r2max\" : 1 } }";
// The same model without any radius limit: nothing to invert over.
const char* const kEyeWithoutRange = "{ \"distortion\" : { \"type\" : \"DISTORT_DPOLY3\", \"coeffs\" : [ -0.1, 0.02 ] } }";

struct OperationRun {
  bool ok;
  std::string output;
};

// The same capture as runEye, for the whole-file operation on the file at path.
OperationRun runAddInverses(const std::string& path) {
  bool ok = false;
  const std::string output = printed([&] { ok = addInverses(path); });
  return {ok, output};
}

// The left eye has a model and a cutoff of 1.5; the right eye is "{}". The left eye is fitted
// (radius sqrt(1.5) = 1.224745), the right is skipped, and the file is saved with its revision
// raised from 4 to 5.
TEST(AddInverses, InvertsCalibratedEyesAndSavesTheConfiguration) {
  ScratchDir dir;
  const std::string path = dir.file("hmd.json");
  writeBytes(path, configText(kCalibratedEye, "{}"));

  const OperationRun run = runAddInverses(path);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_TRUE(startsWith(run.output, "Reading HMD configuration from:  " + path +
                                         "\nWARNING:  No r2max, using undistort_r2_cutoff.\nOriginal radius=1.224745"))
      << run.output;
  EXPECT_NE(run.output.find("\nSolved, final cost (RMSE) = "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\nInverse round trip:  RMS "), std::string::npos) << run.output;
  EXPECT_TRUE(endsWith(run.output, "No distortion model for the right eye, nothing to invert.\n"
                                   "\nSaved HMD calibration file:  " + path + "\n\n"))
      << run.output;

  HeadsetConfig saved;
  std::string error;
  ASSERT_TRUE(loadHeadsetConfig(saved, error, path)) << error;
  EXPECT_EQ(saved.revision, 5u);
  const EyeConfig& left = saved.eyes[EYE_LEFT];
  // The cutoff became the forward model's r2max and is saved with it.
  EXPECT_EQ(left.distortion.r2max, 1.5);
  // T = 1.5 sqrt(1.5) / (1 - 0.15 + 0.045).
  const double T = 1.5 * std::sqrt(1.5) / 0.895;
  EXPECT_EQ(left.inverse_distortion.type, DISTORT_BSPLINE);
  EXPECT_EQ(left.inverse_distortion.nSplineCtrlPts, 16);
  EXPECT_NEAR(left.inverse_distortion.r2max, T * T, 1e-12);
  // The saved inverse undoes the saved forward model.
  double x = 0.3;
  double y = -0.4;
  DistortPoint(left.distortion, x, y);
  DistortPoint(left.inverse_distortion, x, y);
  EXPECT_NEAR(x, 0.3, 1e-3);
  EXPECT_NEAR(y, -0.4, 1e-3);

  const EyeConfig& right = saved.eyes[EYE_RIGHT];
  // The eye with no model keeps no model and gains no inverse.
  EXPECT_EQ(right.distortion.type, DISTORT_NONE);
  EXPECT_EQ(right.inverse_distortion.type, DISTORT_NONE);
}

// Each case writes its text fresh, runs the operation, and requires three things: failure, the
// expected last printed line, and the file's bytes unchanged. A failing eye anywhere, or a failed
// write, means nothing is saved.
TEST(AddInverses, FailuresLeaveTheFileByteIdentical) {
  ScratchDir dir;
  const std::string path = dir.file("hmd.json");
  struct Case {
    const char* name;
    std::string text;
    bool failWrites;
    std::string endOfOutput;
  } cases[] = {
      {"not JSON", "{ \"device_class\" : ", false, "ERROR:  Could not read HMD JSON file ( " + path + " ).\n"},
      {"left eye fails", configText(kEyeWithoutRange, kCalibratedEye), false, "ERROR:  Inverse calculation failed.\n"},
      {"right eye fails", configText(kCalibratedEye, kEyeWithoutRange), false,
       "ERROR:  Inverse calculation failed.\n"},
      {"right eye's inverse beyond the round-trip limit", configText(kCalibratedEye, kTangentialEye), false,
       "(such as DISTORT_DPOLY3).\nERROR:  Inverse calculation failed.\n"},
      {"write fails", configText(kCalibratedEye, "{}"), true, "ERROR:  Could not write hmd file ( " + path + " ).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path, c.text);
    // A hook that returns false makes every write fail, so the save fails after both eyes
    // succeeded.
    if (c.failWrites) setWriteFailureHook([](const std::string&) { return false; });
    const OperationRun run = runAddInverses(path);
    // Cleared at once so the next case and the runs after the loop write normally.
    setWriteFailureHook(nullptr);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(endsWith(run.output, c.endOfOutput)) << run.output;
    EXPECT_EQ(readBytes(path), c.text);
  }

  // After a failure of the left eye the right eye is not tried.
  writeBytes(path, configText(kEyeWithoutRange, kCalibratedEye));
  const OperationRun run = runAddInverses(path);
  // The first and last positions match only if "Original radius=" was printed at most once, so the
  // right eye's fit never started.
  EXPECT_EQ(run.output.find("Original radius="), run.output.rfind("Original radius=")) << run.output;

  const std::string missing = dir.file("missing.json");
  const OperationRun missingRun = runAddInverses(missing);
  EXPECT_FALSE(missingRun.ok);
  EXPECT_EQ(missingRun.output, "Reading HMD configuration from:  " + missing +
                                   "\nERROR:  Could not read HMD JSON file ( " + missing + " ).\n");
  // A missing file fails at the read and is not created.
  EXPECT_FALSE(fileExists(missing));
}

}  // namespace
