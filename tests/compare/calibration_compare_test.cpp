// Comparing two calibrations: of an eye with itself, with the same eye whose
// display sits half a pixel over (exact records and real calibrations of the
// rig), and the tool's command line.
#include "compare/calibration_compare.h"
#include "compare/compare_cli.h"

#include "calibration/bitcodecal_command.h"
#include "headset/headset_config.h"
#include "rig/rig_directory.h"
#include "rig/rig_test_scenes.h"
#include "support/paths.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;
using namespace tessel_test;

namespace {

constexpr double kArcminPerRadian = 10800.0 / 3.14159265358979323846;

CalibrationDifference Compare(const EyeConfig& first, const EyeConfig& second, int32_t width, int32_t height) {
  CalibrationDifference difference;
  EXPECT_TRUE(CompareEyeCalibrations(first, second, width, height, 4.0, difference));
  return difference;
}

TEST(CalibrationCompare, RecordAgainstItselfDiffersNowhere) {
  const RigTruth truth = smallRigScene().truth;
  const EyeConfig eye = rigTestEyeFromTruth(truth);
  const CalibrationDifference d = Compare(eye, eye, truth.displayWidth, truth.displayHeight);
  for (const ChannelDifference& channel : d.channels) {
    EXPECT_EQ(channel.points, 100 * 75);  // the whole display: r2max keeps its default 16
    EXPECT_EQ(channel.maxPixels, 0.0);
    EXPECT_EQ(channel.maxArcmin, 0.0);
  }
}

// A projection centre half a pixel to the right moves the whole mapping by
// half a pixel (the distortion centre moves with it): the second record sees
// at X + 0.5 what the first sees at X; the largest angle is at the view
// axis, atan(0.5 / 500) for the lens-free eye. The displacement is taken to
// first order: exact to a few 1e-4 pixels, to about 1e-3 through the lens.
TEST(CalibrationCompare, ShiftedRecordDiffersByTheShift) {
  for (const double k0 : {0.0, 0.1}) {
    const RigTruth truth = rigTestSmallEye(k0);
    RigTruth shifted = truth;
    shifted.projCtr[0] += 0.5;
    const CalibrationDifference d =
        Compare(rigTestEyeFromTruth(truth), rigTestEyeFromTruth(shifted), truth.displayWidth, truth.displayHeight);
    const double tolerance = k0 == 0.0 ? 2e-4 : 1e-3;
    for (const ChannelDifference& channel : d.channels) {
      EXPECT_NEAR(channel.rmsPixels, 0.5, tolerance) << k0;
      for (const DifferenceSample& s : channel.samples) {
        ASSERT_NEAR(s.pixels[0], 0.5, tolerance) << s.x << " " << s.y;
        ASSERT_NEAR(s.pixels[1], 0.0, tolerance) << s.x << " " << s.y;
      }
      if (k0 == 0.0) {
        EXPECT_LE(channel.maxArcmin, std::atan(0.5 / 500.0) * kArcminPerRadian + 1e-4);
        EXPECT_GT(channel.maxArcmin, 0.99 * std::atan(0.5 / 500.0) * kArcminPerRadian);
      }
    }
  }
}

// Calibrates the rig's small scene (its truth given) and returns the left eye.
EyeConfig Calibrate(const RigScene& scene, const ScratchDir& scratch, const std::string& name) {
  const std::string dir = scratch.file(name);
  EXPECT_TRUE(writeRigDirectory(scene, RigRenderOptions(), RigCalibrationSetup(), dir));
  const std::string hmd = joinPath(dir, kRigHeadsetFile);
  const std::string log = printed([&] {
    EXPECT_EQ(runBitCodeCalibrationCommand(dir, dir, joinPath(dir, "out"), joinPath(dir, kRigParamsFile), hmd, "left"),
              0);
  });
  HeadsetConfig config;
  std::string error;
  EXPECT_TRUE(loadHeadsetConfig(config, error, hmd)) << error;
  return config.eyes[EYE_LEFT];
}

// Real calibrations: of the same photographs, identical; of the display half
// a pixel over, the shift within the calibrations' own error.
TEST(CalibrationCompare, CalibrationsOfAShiftedTruth) {
  ScratchDir scratch;
  const RigScene scene = smallRigScene(150);
  RigScene shifted = scene;
  shifted.truth.projCtr[0] += 0.5;
  const EyeConfig first = Calibrate(scene, scratch, "first");
  const EyeConfig second = Calibrate(shifted, scratch, "second");
  const int32_t w = scene.truth.displayWidth;
  const int32_t h = scene.truth.displayHeight;
  for (const ChannelDifference& channel : Compare(first, first, w, h).channels) {
    EXPECT_GT(channel.points, 1000);
    EXPECT_EQ(channel.maxPixels, 0.0);
  }
  for (const ChannelDifference& channel : Compare(first, second, w, h).channels) {
    EXPECT_GT(channel.points, 1000);
    EXPECT_NEAR(channel.rmsPixels, 0.5, 0.05);
    double meanX = 0.0;
    for (const DifferenceSample& s : channel.samples) meanX += s.pixels[0];
    EXPECT_NEAR(meanX / channel.samples.size(), 0.5, 0.05);
  }
}

int RunTool(const std::vector<std::string>& args, std::string& output) {
  const tessel_test::CommandRun run = tessel_test::runCommand(runCompareCommandLine, args);
  output = run.output;
  return run.status;
}

TEST(CompareCommandLine, ConventionalOptionsAndExitStatus) {
  std::string output;
  EXPECT_EQ(RunTool({"--help"}, output), 0);
  EXPECT_NE(output.find("Usage:"), std::string::npos);
  EXPECT_EQ(RunTool({"--version"}, output), 0);
  EXPECT_EQ(output.rfind("tessel-compare ", 0), 0u);
  EXPECT_EQ(RunTool({"--options"}, output), 0);
  EXPECT_NE(output.find("--second-report\n"), std::string::npos);
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"a.json"},
      {"a.json", "b.json", "c.json"},
      {"a.json", "b.json", "--eye", "Left"},
      {"a.json", "b.json", "--unknown"},
      {"a.json", "b.json", "--step", "x"},
      {"a.json", "b.json", "--first-report", "r.json"},
      {"a.json", "b.json", "--plots"},
  };
  for (const std::vector<std::string>& args : wrong) EXPECT_EQ(RunTool(args, output), 2) << output;
  ScratchDir scratch;
  EXPECT_EQ(RunTool({scratch.file("missing.json"), scratch.file("missing.json")}, output), 1);
  EXPECT_NE(output.find("ERROR:  Could not read HMD JSON file"), std::string::npos);
}

// Two runs with reports: the tool prints whether they agree within their
// uncertainty; here the same run twice, so they do.
TEST(CompareCommandLine, ComparesTwoRunsWithTheirReports) {
  ScratchDir scratch;
  const std::string dir = scratch.file("rig");
  ASSERT_TRUE(writeRigDirectory(smallRigScene(150), RigRenderOptions(), RigCalibrationSetup(), dir));
  const std::string hmd = joinPath(dir, kRigHeadsetFile);
  const std::string out = scratch.file("out");
  silently([&] { runBitCodeCalibrationCommand(dir, dir, out, joinPath(dir, kRigParamsFile), hmd, "left"); });
  const std::string report = joinPath(out, "report/left/report.json");
  std::string output;
  ASSERT_EQ(RunTool({hmd, hmd, "--first-report", report, "--second-report=" + report, "--plots", scratch.file("plots")},
                output),
            0)
      << output;
  EXPECT_NE(output.find("    green   measured 0.0000, expected "), std::string::npos) << output;
  EXPECT_NE(output.find("within what their uncertainties predict"), std::string::npos);
  EXPECT_TRUE(fileExists(scratch.file("plots/difference_blue.png")));
  EXPECT_EQ(RunTool({hmd, hmd, "--eye", "right"}, output), 1);  // the rig calibrates the left eye only
}

}  // namespace
