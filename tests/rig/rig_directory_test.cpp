// The directory the rig writes is what /bitcodecal reads: every file by its
// name, readable by the tool's own readers.
#include "rig/rig_directory.h"

#include "calibration/calib_params.h"
#include "calibration/capture_loading.h"
#include "camera/camera_file.h"
#include "dots/bit_code.h"
#include "headset/headset_config.h"
#include "support/paths.h"
#include "rig_test_scenes.h"
#include "test_support/captured_output.h"
#include "test_support/directory_listing.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>


#include <optional>
#include <set>
#include <string>

using namespace tessel;
using tessel_test::entryNames;
using tessel_test::ScratchDir;

namespace {

// Builds the exact set of names a rig directory holds. There are five JSON files, and for each
// channel a black frame, an all-dots image, and code images numbered 0 to nbits inclusive. For
// three channels and 6 bits that is 5 + 3 * (2 + 7) = 32 names.
std::set<std::string> expectedFiles(const std::vector<std::string>& channels, int32_t nbits) {
  std::set<std::string> names = {"dot_pattern.json", "camera.json", "calibration_params.json", "headset.json",
                                 "rig_truth.json"};
  for (const std::string& c : channels) {
    names.insert("blackframe_" + c + ".png");
    names.insert("darts_" + c + "_all.png");
    for (int32_t i = 0; i <= nbits; ++i) names.insert("darts_" + c + "_" + std::to_string(i) + ".png");
  }
  return names;
}

TEST(RigDirectory, HoldsWhatTheCalibrationReads) {
  ScratchDir dir;
  // The 3 displaced dots below are what make the written parameters ask for outlier rejection.
  const RigScene scene = tessel_test::smallRigScene(40);  // 6 code bits
  RigRenderOptions options;
  options.displacedDots = 3;
  RigCalibrationSetup setup;
  setup.dotBrightnessThreshold = 17;
  const std::string out = dir.file("rig");
  RigRenderReport report;
  bool ok = false;
  const std::string printed = tessel_test::printed([&] { ok = writeRigDirectory(scene, options, setup, out, &report); });
  ASSERT_TRUE(ok) << printed;
  // Comparing whole sets means a missing file and an unexpected extra file both fail.
  EXPECT_EQ(entryNames(out), expectedFiles({"red", "green", "blue"}, 6));
  ASSERT_EQ(report.visibility.size(), 3u);

  // The parameters: the camera by name, the truth's offsets and model kind,
  // eye-to-head asked for, outlier rejection since dots are displaced.
  std::optional<CalibParams> params;
  tessel_test::silently([&] { params = ReadCalibParams(joinPath(out, "calibration_params.json")); });
  ASSERT_TRUE(params.has_value());
  EXPECT_EQ(params->eyeball_camera, "camera");
  EXPECT_EQ(params->distortion_model, DISTORT_DPOLY3);
  EXPECT_EQ(params->dot_brightness_threshold, 17);
  EXPECT_EQ(params->dot_diameter, 10);
  EXPECT_TRUE(params->calibrate_eye_to_head);
  EXPECT_FALSE(params->green_only_calibration);
  // The red and blue sub-pixel offsets are the truth's offsets, and blue's are the negation of
  // red's.
  EXPECT_EQ(params->subpixel_offsets[0][0], -0.32);
  EXPECT_EQ(params->subpixel_offsets[0][1], 0.04);
  EXPECT_EQ(params->subpixel_offsets[2][0], 0.32);
  EXPECT_EQ(params->subpixel_offsets[2][1], -0.04);
  EXPECT_TRUE(params->enable_outlier_rejection);
  EXPECT_EQ(params->max_outliers_to_reject, 8);  // a fifth of 40
  EXPECT_EQ(params->outlier_error_threshold, 2.0);
  // The first row of the eyeball-camera-from-head matrix is written as all zeros.
  for (double v : params->eyeballcamera_from_head[0]) EXPECT_EQ(v, 0.0);

  // The camera reads back as the scene's.
  CameraIntrinsics camera;
  bool cameraRead = false;
  tessel_test::silently([&] { cameraRead = ReadCameraIntrinsicsFile(joinPath(out, "camera.json"), camera); });
  ASSERT_TRUE(cameraRead);
  EXPECT_EQ(camera.width, scene.camera.width);
  EXPECT_EQ(camera.undist_width, scene.camera.undist_width);
  EXPECT_EQ(camera.center_x, scene.camera.center_x);
  EXPECT_EQ(camera.focal_y, scene.camera.focal_y);
  EXPECT_EQ(camera.distort.coeffs[3], scene.camera.distort.coeffs[3]);

  // The headset configuration loads, with the pattern's display.
  HeadsetConfig config;
  std::string error;
  ASSERT_TRUE(loadHeadsetConfig(config, error, joinPath(out, "headset.json"))) << error;
  EXPECT_EQ(config.device.eye_target_width_in_pixels, 400);
  EXPECT_EQ(config.device.eye_target_height_in_pixels, 300);
  EXPECT_EQ(config.device.last_eye, EYE_RIGHT);
  // Only the right eye is listed, and the left eye keeps a trivial distortion model.
  EXPECT_TRUE(isTrivialModel(config.eyes[EYE_LEFT].distortion));

  DotPattern pattern;
  ASSERT_TRUE(readDotPatternJson(joinPath(out, "dot_pattern.json"), pattern));
  EXPECT_EQ(pattern.dots.size(), 40u);
  EXPECT_EQ(pattern.dots[7].x, scene.pattern.dots[7].x);

  // Every channel's photographs load and prepare.
  const UndistortMaps maps = undistort_setup(camera, camera.undist_width, camera.undist_height);
  for (const char* channel : {"red", "green", "blue"}) {
    std::vector<cv::Mat> captures;
    EXPECT_TRUE(LoadChannelCaptures(out, channel, pattern.dots.size(), 17, cv::Size(camera.width, camera.height), maps,
                                    captures)) << channel;
    // Each channel's files are a black frame, an all-dots image and seven code images, and loading
    // yields eight captures.
    EXPECT_EQ(captures.size(), 8u);
  }
}

// Three dots need 2 code bits, and only green photographs are written. With no displaced dots by
// default, outlier rejection stays off.
TEST(RigDirectory, GreenOnlyPhotographsGreen) {
  ScratchDir dir;
  const RigScene scene = tessel_test::smallRigScene(3);  // 2 code bits
  RigCalibrationSetup setup;
  setup.greenOnly = true;
  bool ok = false;
  tessel_test::silently([&] { ok = writeRigDirectory(scene, RigRenderOptions(), setup, dir.path()); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(entryNames(dir.path()), expectedFiles({"green"}, 2));
  std::optional<CalibParams> params;
  tessel_test::silently([&] { params = ReadCalibParams(dir.file("calibration_params.json")); });
  ASSERT_TRUE(params.has_value());
  EXPECT_TRUE(params->green_only_calibration);
  EXPECT_FALSE(params->enable_outlier_rejection);
}

// A regular file where a parent directory should be makes creating "file/rig" fail.
// writeRigDirectory must then return false and print the error.
TEST(RigDirectory, UnwritableDirectoryFails) {
  ScratchDir dir;
  tessel_test::writeBytes(dir.file("file"), "x");
  bool ok = true;
  const std::string printed = tessel_test::printed([&] {
    ok = writeRigDirectory(tessel_test::smallRigScene(3), RigRenderOptions(), RigCalibrationSetup(),
                           dir.file("file/rig"));
  });
  EXPECT_FALSE(ok);
  EXPECT_NE(printed.find("ERROR:  Could not make the rig directory"), std::string::npos) << printed;
}

}  // namespace
