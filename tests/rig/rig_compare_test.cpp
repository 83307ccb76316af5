// Comparing a stored calibration with the ground truth: an exact one, and
// ones with a known fault whose error is worked out by hand.
#include "rig/rig_compare.h"

#include "rig_test_scenes.h"
#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;

namespace {

constexpr double kArcminPerRadian = 10800.0 / 3.14159265358979323846;

// A 400 x 300 eye without lens distortion or rotation, focus (500, 400),
// projection centre (210, 140), red offset (-0.5, 0.25).
RigTruth plainTruth() { return tessel_test::rigTestSmallEye(0.0); }

RigComparison compare(const RigTruth& truth, const EyeConfig& eye, double step) {
  RigComparison comparison;
  EXPECT_TRUE(compareRigCalibration(truth, eye, step, comparison));
  return comparison;
}

TEST(RigCompare, ExactCalibrationHasNoError) {
  const RigTruth truth = tessel_test::smallRigScene().truth;
  const RigComparison comparison = compare(truth, tessel_test::rigTestEyeFromTruth(truth), 4.0);
  for (const RigChannelComparison& channel : comparison.channels) {
    EXPECT_EQ(channel.points, 100 * 75);  // the whole display: r2max keeps its default 16
    EXPECT_LT(channel.maxPixels, 1e-4);   // the matrix is held in single precision
    EXPECT_LT(channel.maxArcmin, 1e-3);
  }
  EXPECT_LT(std::fabs(comparison.focalErrorPercent[0]), 1e-5);
  EXPECT_LT(std::fabs(comparison.projCtrError[1]), 1e-4);
  EXPECT_TRUE(comparison.eyeToHeadPresent);
  EXPECT_LT(comparison.rotationErrorArcmin, 0.01);
  EXPECT_NEAR(comparison.truthIntrinsics[0][0], 2.0 * 330.0 / 400.0, 1e-15);
  EXPECT_NEAR(comparison.truthIntrinsics[1][2], 2.0 * 147.25 / 300.0 - 1.0, 1e-15);
}

// A projection centre half a pixel to the right: every position's direction
// is that of the position half a pixel to its left, and the largest angle
// is at the view axis, atan(0.5 / 500).
TEST(RigCompare, ShiftedProjectionCentre) {
  const RigTruth truth = plainTruth();
  RigTruth shifted = truth;
  shifted.projCtr[0] += 0.5;
  const RigComparison comparison = compare(truth, tessel_test::rigTestEyeFromTruth(shifted), 2.0);
  for (const RigChannelComparison& channel : comparison.channels) {
    EXPECT_NEAR(channel.rmsPixels, 0.5, 1e-5);
    EXPECT_NEAR(channel.maxPixels, 0.5, 1e-5);
    for (const RigErrorSample& sample : channel.samples) {
      EXPECT_NEAR(sample.error[0], -0.5, 1e-5);
      EXPECT_NEAR(sample.error[1], 0.0, 1e-5);
    }
    EXPECT_LE(channel.maxArcmin, std::atan(0.5 / 500.0) * kArcminPerRadian + 1e-6);
    EXPECT_GT(channel.maxArcmin, 0.999 * std::atan(0.5 / 500.0) * kArcminPerRadian);
  }
  EXPECT_NEAR(comparison.projCtrError[0], 0.5, 1e-4);
}

// Focal lengths 0.1 % long: the position X is seen where the truth shows
// px + (X - px) / 1.001; on a grid every 8 pixels of a 400-pixel width the
// farthest column from px = 210 is X = 4.
TEST(RigCompare, LongFocalLength) {
  const RigTruth truth = plainTruth();
  RigTruth longer = truth;
  longer.focus[0] *= 1.001;
  const RigComparison comparison = compare(truth, tessel_test::rigTestEyeFromTruth(longer), 8.0);
  EXPECT_NEAR(comparison.focalErrorPercent[0], 0.1, 1e-4);
  EXPECT_NEAR(comparison.focalErrorPercent[1], 0.0, 1e-4);
  EXPECT_NEAR(comparison.channels[1].maxPixels, 206.0 * (1.0 - 1.0 / 1.001), 1e-4);
}

// The red model centred like green's loses the recorded sub-pixel offset:
// red is then off by the offset itself, green and blue are exact.
TEST(RigCompare, ChannelProjectionCentreFollowsTheModelCentres) {
  const RigTruth truth = plainTruth();
  EyeConfig eye = tessel_test::rigTestEyeFromTruth(truth);
  eye.distortion_red.center[0] = eye.distortion.center[0];
  eye.distortion_red.center[1] = eye.distortion.center[1];
  const RigComparison comparison = compare(truth, eye, 10.0);
  for (const RigErrorSample& sample : comparison.channels[0].samples) {
    EXPECT_NEAR(sample.error[0], 0.5, 1e-5);
    EXPECT_NEAR(sample.error[1], -0.25, 1e-5);
  }
  EXPECT_LT(comparison.channels[1].maxPixels, 1e-4);
  EXPECT_LT(comparison.channels[2].maxPixels, 1e-4);
}

// Only the fitted area counts: with r2max 0.1 about the display centre, on
// a grid every 100 pixels only (150, 150) and (250, 150) lie within it
// (squared normalised radius 0.0625; the next ones 0.3125).
TEST(RigCompare, OnlyTheFittedArea) {
  RigTruth truth = plainTruth();
  truth.projCtr[0] = 200.0;
  truth.projCtr[1] = 150.0;
  truth.subpixelOffsets[0][0] = 0.0;
  truth.subpixelOffsets[0][1] = 0.0;
  EyeConfig eye = tessel_test::rigTestEyeFromTruth(truth);
  for (Distortion_Model* model : {&eye.distortion_red, &eye.distortion, &eye.distortion_blue}) model->r2max = 0.1;
  const RigComparison comparison = compare(truth, eye, 100.0);
  ASSERT_EQ(comparison.channels[1].points, 2);
  EXPECT_EQ(comparison.channels[1].samples[0].x, 150.0);
  EXPECT_EQ(comparison.channels[1].samples[1].x, 250.0);
  EXPECT_EQ(comparison.channels[1].samples[1].y, 150.0);
}

// Without eye_to_head the eye counts as unrotated, and the truth's rotation
// of 0.001 radians is the rotation error.
TEST(RigCompare, MissingEyeToHead) {
  RigTruth truth = plainTruth();
  truth.eyeRotate[2] = 0.001;
  EyeConfig eye = tessel_test::rigTestEyeFromTruth(truth);
  eye.eye_to_head_present = false;
  const RigComparison comparison = compare(truth, eye, 20.0);
  EXPECT_FALSE(comparison.eyeToHeadPresent);
  EXPECT_NEAR(comparison.rotationErrorArcmin, 0.001 * kArcminPerRadian, 1e-6);
  EXPECT_GT(comparison.channels[1].maxPixels, 0.1);
}

TEST(RigCompare, RefusesBadInput) {
  const RigTruth truth = plainTruth();
  EyeConfig eye = tessel_test::rigTestEyeFromTruth(truth);
  RigComparison comparison;
  const std::string printed = tessel_test::printed([&] {
    EXPECT_FALSE(compareRigCalibration(truth, eye, 0.25, comparison));
    EXPECT_FALSE(compareRigCalibration(truth, eye, 401.0, comparison));
    eye.intrinsics[1][1] = 0.0f;
    EXPECT_FALSE(compareRigCalibration(truth, eye, 8.0, comparison));
  });
  EXPECT_NE(printed.find("ERROR:  The comparison grid needs a spacing of 0.5 to 400 display pixels."),
            std::string::npos);
  EXPECT_NE(printed.find("ERROR:  The calibrated projection matrix has no positive focal terms."), std::string::npos);
}

}  // namespace
