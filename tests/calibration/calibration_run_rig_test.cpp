// The whole calibration on photographs of the virtual capture rig, checked
// against the rig's ground truth.
#include "calibration/bitcode_calibration_run.h"

#include "calibration_run_rig_support.h"
#include "headset/headset_config.h"
#include "support/paths.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace tessel;
using namespace tessel_test;

namespace {

struct RigRunResult {
  bool ok = false;
  std::string printed;
  EyeConfig eye;
};

RigRunResult CalibrateRigScene(const RigScene& scene, const RigRenderOptions& options, const CalibParams& params) {
  RigRunResult result;
  ScratchDir dir;
  const std::string images = dir.file("images");
  const std::string cameras = dir.file("cameras");
  const std::string hmd = dir.file("hmd.json");
  EXPECT_TRUE(ensureDirectory(images) && ensureDirectory(cameras));
  EXPECT_TRUE(writeRigCaptureSet(scene, options, {0, 1, 2}, images, cameras, params.eyeball_camera));
  writeBytes(hmd, kRigHmdText);

  testing::internal::CaptureStdout();
  result.ok = RunBitCodeCalibration(params, images, cameras, dir.file("out"), hmd, "left");
  result.printed = testing::internal::GetCapturedStdout();
  HeadsetConfig config;
  std::string error;
  EXPECT_TRUE(loadHeadsetConfig(config, error, hmd)) << error;
  result.eye = config.eyes[EYE_LEFT];
  return result;
}

void ExpectTrueEye(const RigScene& scene, const RigRunResult& result, const CalibParams& params) {
  ASSERT_TRUE(result.ok) << result.printed;
  double focalErrors[2];
  measureFocalErrors(scene, result.eye, focalErrors);
  EXPECT_LE(focalErrors[0], 0.002);
  EXPECT_LE(focalErrors[1], 0.002);
  for (int channel = 0; channel < 3; ++channel) {
    const ChannelAccuracy accuracy = measureChannelAccuracy(scene, result.eye, params, channel, 8);
    std::printf("%-5s  RMS %.4f  max %.4f display pixels over %d samples\n", kRigChannelNames[channel],
                accuracy.rms, accuracy.max, accuracy.samples);
    EXPECT_GT(accuracy.samples, 10000) << kRigChannelNames[channel];
    EXPECT_LE(accuracy.rms, 0.05) << kRigChannelNames[channel];
  }
  std::printf("focal terms off by %.5f %% and %.5f %%\n", 100.0 * focalErrors[0], 100.0 * focalErrors[1]);
  EXPECT_EQ(result.eye.inverse_distortion.type, DISTORT_BSPLINE);
}

TEST(CalibrationRunRig, DefaultSceneWithRealisticNoise) {
  const RigScene scene = defaultRigScene();
  const CalibParams params = rigCalibParams(scene, "rigcam");
  const RigRunResult result = CalibrateRigScene(scene, RigRenderOptions(), params);
  ExpectTrueEye(scene, result, params);
}

TEST(CalibrationRunRig, DisplacedDotsAreRejected) {
  const RigScene scene = defaultRigScene();
  RigRenderOptions options;
  options.displacedDots = int32_t(scene.pattern.dots.size() / 20);  // 5 %
  CalibParams params = rigCalibParams(scene, "rigcam");
  params.enable_outlier_rejection = true;
  params.max_outliers_to_reject = 100;
  params.outlier_error_threshold = 2.0;
  const RigRunResult result = CalibrateRigScene(scene, options, params);
  ExpectTrueEye(scene, result, params);
  EXPECT_NE(result.printed.find("RE-SOLVING DUE TO OUTLIER REMOVAL"), std::string::npos);
}

}  // namespace
