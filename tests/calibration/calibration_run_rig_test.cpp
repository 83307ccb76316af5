// The whole calibration on photographs of the virtual capture rig, measured
// by the rig's comparison with its ground truth.
#include "calibration/bitcodecal_command.h"
#include "calibration/display_calibrator.h"

#include "headset/headset_config.h"
#include "rig/rig_compare.h"
#include "rig/rig_directory.h"
#include "rig/rig_render.h"
#include "support/json_write.h"
#include "support/paths.h"
#include "support/text_files.h"
#include "../rig/rig_test_scenes.h"
#include "test_support/captured_output.h"
#include "test_support/directory_listing.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

using namespace tessel;
using namespace tessel_test;

namespace {

// Renders the scene's rig directory, runs /bitcodecal on it as the command
// line would, and compares the calibrated left eye with the truth.
void CalibrateAndCompare(const RigScene& scene, const RigRenderOptions& options, std::string& printed,
                         RigComparison& comparison) {
  ScratchDir scratch;
  const std::string dir = scratch.file("rig");
  const std::string hmd = joinPath(dir, kRigHeadsetFile);
  ASSERT_TRUE(writeRigDirectory(scene, options, RigCalibrationSetup(), dir));

  int status = -1;
  printed = tessel_test::printed([&] {
    status = runBitCodeCalibrationCommand(dir, dir, scratch.file("out"), joinPath(dir, kRigParamsFile), hmd, "left");
  });
  ASSERT_EQ(status, 0) << printed;

  HeadsetConfig config;
  std::string error;
  ASSERT_TRUE(loadHeadsetConfig(config, error, hmd)) << error;
  ASSERT_TRUE(compareRigCalibration(scene.truth, config.eyes[EYE_LEFT], kRigCompareStep, comparison));
  printRigComparison(comparison);
}

// The accuracy the calibration must reach on the rig: every channel's view
// within 0.05 display pixels RMS of its truth over the fitted area, the
// focal terms within 0.2 %.
void ExpectTrueEye(const RigComparison& comparison) {
  for (int channel = 0; channel < kRigChannelCount; ++channel) {
    const RigChannelComparison& c = comparison.channels[channel];
    EXPECT_GT(c.points, 10000) << kRigChannelNames[channel];
    EXPECT_LE(c.rmsPixels, 0.05) << kRigChannelNames[channel];
  }
  EXPECT_LE(std::fabs(comparison.focalErrorPercent[0]), 0.2);
  EXPECT_LE(std::fabs(comparison.focalErrorPercent[1]), 0.2);
  EXPECT_TRUE(comparison.eyeToHeadPresent);
}

// The printed lines with the solver's progress lines cut before their last
// two columns, the time of the iteration and of the solve so far: the only
// text that changes from one run to the next.
std::string withoutSolverTimes(const std::string& printed) {
  std::istringstream lines(printed);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    // Where each word starts.
    std::vector<size_t> starts;
    for (size_t at = line.find_first_not_of(' '); at != std::string::npos;
         at = line.find_first_not_of(' ', line.find(' ', at))) {
      starts.push_back(at);
    }
    const bool progress = starts.size() == 10 && line.find_first_not_of("0123456789 ") > starts[1];
    if (progress) line.resize(starts[8]);
    kept += line + "\n";
  }
  return kept;
}

// A noisy scene with hidden and displaced dots, calibrated on one thread
// and on many: the same printed lines (but the solver's times), the same
// headset configuration, point listings, report and plots, byte for byte.
// And the same scene with parameters that put blue's sub-pixel offset 40
// pixels off: blue's fit fails, after every channel has been fitted and
// listed, alike on one thread and on many.
TEST(CalibrationRunRig, SameOutputOnOneThreadAndOnMany) {
  const RigScene scene = tessel_test::smallRigScene(300);
  RigRenderOptions options;
  options.noiseLevel = 3.0;
  options.hiddenDots = 4;
  options.displacedDots = 3;
  RigScene blueOff = scene;
  blueOff.truth.subpixelOffsets[kChannelBlue][0] += 40.0;
  struct Case {
    const char* name;
    const RigScene* paramsScene;
    int status;
  };
  for (const Case& c : {Case{"fits", &scene, 0}, Case{"blue fails", &blueOff, 1}}) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string dir = scratch.file("rig");
    const std::string hmd = joinPath(dir, kRigHeadsetFile);
    ASSERT_TRUE(writeRigDirectory(scene, options, RigCalibrationSetup(), dir));
    ASSERT_TRUE(writeTextFile(joinPath(dir, kRigParamsFile),
                              writeStyledJson(rigCalibParamsJson(*c.paramsScene, options, RigCalibrationSetup()))));
    const std::string rendered = readBytes(hmd);
    const int saved = cv::getNumThreads();
    std::string firstPrinted;
    std::map<std::string, std::string> firstFiles;
    for (const int threads : {1, 7}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      writeBytes(hmd, rendered);
      cv::setNumThreads(threads);
      int status = -1;
      const std::string printed = withoutSolverTimes(tessel_test::printed([&] {
        status = runBitCodeCalibrationCommand(dir, dir, scratch.file("out"), joinPath(dir, kRigParamsFile), hmd, "left");
      }));
      EXPECT_EQ(status, c.status) << printed;
      const std::map<std::string, std::string> files = filesUnder(scratch.path());
      EXPECT_EQ(files.count("out/report/left/uncertainty_blue.png"), c.status == 0 ? 1u : 0u);
      EXPECT_EQ(files.count("out/solvepts/left/solve_pts_blue.txt"), 1u);  // written before its fit is judged
      if (threads == 1) {
        firstPrinted = printed;
        firstFiles = files;
      } else {
        EXPECT_EQ(printed, firstPrinted);
        EXPECT_TRUE(files == firstFiles);
      }
    }
    cv::setNumThreads(saved);
  }
}

TEST(CalibrationRunRig, DefaultSceneWithRealisticNoise) {
  const RigScene scene = defaultRigScene();
  std::string printed;
  RigComparison comparison;
  CalibrateAndCompare(scene, RigRenderOptions(), printed, comparison);
  ExpectTrueEye(comparison);
}

// Displaced dots contradict their neighbours: each is dropped in every
// channel, named, before any fit, and the calibration stays true.
TEST(CalibrationRunRig, FivePercentDisplacedDotsAreDropped) {
  const RigScene scene = defaultRigScene();
  RigRenderOptions options;
  options.displacedDots = int32_t(scene.pattern.dots.size() / 20);
  std::string printed;
  RigComparison comparison;
  CalibrateAndCompare(scene, options, printed, comparison);
  ExpectTrueEye(comparison);
  const RigDotPlan plan = planRigDots(scene.pattern, options);
  int32_t displaced = 0;
  for (size_t i = 0; i < plan.fates.size(); ++i) {
    if (plan.fates[i] != RigDotFate::kDisplaced) continue;
    ++displaced;
    for (const char* channel : {"red", "green", "blue"}) {
      EXPECT_NE(printed.find("WARNING:  Dot ID " + std::to_string(i + 1) + " of the " + channel +
                             " channel dropped (misidentified)"),
                std::string::npos)
          << i + 1 << " " << channel;
    }
  }
  EXPECT_EQ(displaced, 50);
  size_t drops = 0;
  for (size_t at = printed.find("(misidentified)"); at != std::string::npos; at = printed.find("(misidentified)", at + 1)) {
    ++drops;
  }
  EXPECT_EQ(drops, 150u);
}

}  // namespace
