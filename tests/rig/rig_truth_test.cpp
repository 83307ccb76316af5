// The ground truth file: round trip, partial files over the built-in eye,
// and refusals.
#include "rig/rig_truth.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tessel;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

using tessel_test::printed;

TEST(RigTruth, FileRoundTripKeepsEveryValue) {
  ScratchDir dir;
  RigTruth truth = defaultRigTruth();
  truth.displayWidth = 1920;
  truth.focus[1] = 1000.125;
  truth.eyeRotate[2] = -0.1;
  truth.subpixelOffsets[2][1] = 0.3;
  // A B-spline model exercises r2max and the count of control points, which a polynomial model
  // would leave unused.
  truth.models[0].type = DISTORT_BSPLINE;
  truth.models[0].r2max = 3.0;
  truth.models[0].nSplineCtrlPts = 6;
  truth.models[0].coeffs[5] = 1.5;
  ASSERT_TRUE(writeRigTruthFile(truth, dir.file("truth.json")));
  RigTruth read;
  ASSERT_TRUE(readRigTruthFile(dir.file("truth.json"), read));
  EXPECT_EQ(read.displayWidth, 1920);
  EXPECT_EQ(read.displayHeight, truth.displayHeight);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(read.focus[i], truth.focus[i]);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(read.projCtr[i], truth.projCtr[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read.eyeRotate[i], truth.eyeRotate[i]);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(read.subpixelOffsets[c][0], truth.subpixelOffsets[c][0]);
    EXPECT_EQ(read.subpixelOffsets[c][1], truth.subpixelOffsets[c][1]);
    EXPECT_EQ(read.models[c].type, truth.models[c].type);
    EXPECT_EQ(read.models[c].r2max, truth.models[c].r2max);
    EXPECT_EQ(read.models[c].nSplineCtrlPts, truth.models[c].nSplineCtrlPts);
    // A model read from file always has clampR2 false, whatever was written.
    EXPECT_FALSE(read.models[c].clampR2);
    // Every coefficient is compared with exact equality, so the written numbers must be read back
    // exactly, not just closely.
    for (int k = 0; k < kDistortionCoeffCount; ++k) EXPECT_EQ(read.models[c].coeffs[k], truth.models[c].coeffs[k]);
  }
}

TEST(RigTruth, MissingMembersKeepTheBuiltInEye) {
  ScratchDir dir;
  // Only the focus and the blue model are given; every other value must come from the built-in
  // eye.
  writeBytes(dir.file("truth.json"),
             "{ \"focus\": [800, 810], \"distortion_blue\": {\"type\": \"DISTORT_POLY3\", \"coeffs\": [0.1]} }");
  RigTruth read;
  ASSERT_TRUE(readRigTruthFile(dir.file("truth.json"), read));
  const RigTruth builtIn = defaultRigTruth();
  EXPECT_EQ(read.focus[0], 800.0);
  EXPECT_EQ(read.focus[1], 810.0);
  EXPECT_EQ(read.displayWidth, builtIn.displayWidth);
  EXPECT_EQ(read.projCtr[0], builtIn.projCtr[0]);
  EXPECT_EQ(read.eyeRotate[1], builtIn.eyeRotate[1]);
  EXPECT_EQ(read.subpixelOffsets[0][0], builtIn.subpixelOffsets[0][0]);
  // Model 1 is the green channel, which was not in the file.
  EXPECT_EQ(read.models[1].coeffs[0], builtIn.models[1].coeffs[0]);
  EXPECT_EQ(read.models[2].type, DISTORT_POLY3);
  EXPECT_EQ(read.models[2].coeffs[0], 0.1);
  // A given model replaces the built-in one as a whole: the coefficients it leaves out become 0,
  // not the built-in values.
  EXPECT_EQ(read.models[2].coeffs[1], 0.0);
}

TEST(RigTruth, RefusesWhatTheChainCannotUse) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"not json", "Could not read rig ground truth"},
      {"[1, 2]", "Could not read rig ground truth"},
      // A headset configuration given in its place, and a misspelt member.
      {"{\"device\": {\"num_windows\": 2}, \"tracking_to_eye_transform\": [{}, {}]}",
       "Not a rig ground truth: it holds \"device\", which a ground truth does not"},
      {"{\"focal\": [900, 900]}", "Not a rig ground truth: it holds \"focal\""},
      {"{\"display_width\": 0}", "needs a display of 1 to 8192 pixels a side"},
      {"{\"display_height\": 8193}", "needs a display of 1 to 8192 pixels a side"},
      {"{\"focus\": [900, 0]}", "needs positive focal lengths"},
      {"{\"focus\": \"wide\"}", "needs positive focal lengths"},
      {"{\"subpixel_offsets\": [[0.3, 0], [0, 0.1], [-0.3, 0]]}", "green sub-pixel offset of ( 0, 0 )"},
      {"{\"distortion_red\": {\"type\": \"DISTORT_BSPLINE\", \"r2max\": 0}}", "without a positive r2max"},
  };
  ScratchDir dir;
  // One file is overwritten for each case.
  for (const Case& c : cases) {
    writeBytes(dir.file("truth.json"), c.json);
    RigTruth read;
    bool ok = true;
    const std::string out = printed([&] { ok = readRigTruthFile(dir.file("truth.json"), read); });
    EXPECT_FALSE(ok) << c.json;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.json << " printed " << out;
    // rfind with position 0 checks that the output begins with the error prefix.
    EXPECT_EQ(out.rfind("ERROR:  ", 0), 0u) << out;
  }
  // JSON holds no infinities; a truth built in code can.
  RigTruth truth = defaultRigTruth();
  // A NaN cannot be written in JSON, so the finite check is reached only through checkRigTruth
  // directly.
  truth.eyeRotate[1] = NAN;
  const std::string out = printed([&] { EXPECT_FALSE(checkRigTruth(truth, "scene")); });
  // The label passed in, "scene", appears in parentheses at the end of the message.
  EXPECT_EQ(out, "ERROR:  Rig ground truth holds a value that is not a finite number ( scene ).\n");
}

}  // namespace
