// The camera file may carry the standard deviation of every parameter
// ("standard_deviations"). Readers that do not know it are unaffected, a
// file without it reads as before, and every writer that carries a camera
// keeps it.
#include "camera/camera_file.h"
#include "camera/camera_json.h"
#include "headset/headset_config.h"
#include "support/json_read.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

using namespace tessel;
using tessel_test::silently;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

const char* const kCameraWithDeviations =
    "{ \"width\": 640, \"height\": 480, \"focal_x\": 420.5, \"focal_y\": 421.25, \"center_x\": 322.5, "
    "\"center_y\": 237.75, \"distort\": { \"type\": \"DISTORT_POLY3_TANGENT\", "
    "\"coeffs\": [-0.21, 0.06, 0.0008, -0.0006, -0.005] }, "
    "\"standard_deviations\": { \"focal_x\": 0.25, \"focal_y\": 0.5, \"center_x\": 0.125, \"center_y\": 0.375, "
    "\"coeffs\": [0.001, 0.002, 0.0001, 0.0002, 0.003] } }";

TEST(CameraStandardDeviations, AFileWithThemReadsAndWritesThemBack) {
  ScratchDir dir;
  writeBytes(dir.file("camera.json"), kCameraWithDeviations);
  CameraIntrinsics camera;
  silently([&] { ASSERT_TRUE(ReadCameraIntrinsicsFile(dir.file("camera.json"), camera)); });
  // The camera itself reads as it would without them.
  EXPECT_EQ(camera.width, 640);
  EXPECT_EQ(camera.focal_y, 421.25);
  EXPECT_EQ(camera.distort.coeffs[4], -0.005);
  const CameraStandardDeviations& sd = camera.standard_deviations;
  ASSERT_TRUE(sd.present);
  EXPECT_EQ(sd.focal_x, 0.25);
  EXPECT_EQ(sd.focal_y, 0.5);
  EXPECT_EQ(sd.center_x, 0.125);
  EXPECT_EQ(sd.center_y, 0.375);
  EXPECT_EQ(sd.coeffs, (std::vector<double>{0.001, 0.002, 0.0001, 0.0002, 0.003}));

  // Written and read again: the same object.
  const std::string once = writeStyledJson(CameraIntrinsicsToJson(camera));
  Json::Value parsed;
  ASSERT_TRUE(parseJsonText(once, parsed));
  CameraIntrinsics again;
  CameraIntrinsicsFromJson(again, parsed);
  EXPECT_EQ(writeStyledJson(CameraIntrinsicsToJson(again)), once);
  EXPECT_NE(once.find("\"standard_deviations\" : {"), std::string::npos);
}

TEST(CameraStandardDeviations, AbsentOrMalformedTheyAreLeftOut) {
  struct Case {
    const char* member;  // appended to a valid camera object
    bool present;
  };
  const Case cases[] = {
      {"", false},
      {", \"standard_deviations\": null", false},
      {", \"standard_deviations\": [1, 2]", false},
      {", \"standard_deviations\": {}", true},  // an empty object is present, all zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const std::string text = std::string("{ \"width\": 4, \"height\": 3, \"focal_x\": 2, \"focal_y\": 2, ") +
                             "\"center_x\": 1.5, \"center_y\": 1, \"distort\": { \"type\": \"DISTORT_POLY3\" }" +
                             c.member + " }";
    Json::Value parsed;
    ASSERT_TRUE(parseJsonText(text, parsed));
    CameraIntrinsics camera;
    CameraIntrinsicsFromJson(camera, parsed);
    EXPECT_EQ(camera.standard_deviations.present, c.present);
    EXPECT_EQ(camera.standard_deviations.focal_x, 0.0);
    const std::string written = writeStyledJson(CameraIntrinsicsToJson(camera));
    EXPECT_EQ(written.find("standard_deviations") != std::string::npos, c.present);
  }
}

// A headset configuration carries its tracked cameras in the camera form;
// loading and saving it keeps their standard deviations.
TEST(CameraStandardDeviations, TrackedCamerasOfAHeadsetKeepThem) {
  const std::string text = std::string(
                               "{ \"device\": { \"eye_target_width_in_pixels\": 640, "
                               "\"eye_target_height_in_pixels\": 480, \"num_windows\": 1 }, "
                               "\"tracked_camera\": { \"name\": \"front\", \"intrinsics\": ") +
                           kCameraWithDeviations + " } }";
  HeadsetConfig config;
  std::string error;
  ASSERT_TRUE(parseHeadsetConfig(config, error, text)) << error;
  ASSERT_EQ(config.tracked_cameras.size(), 1u);
  EXPECT_EQ(config.tracked_cameras[0].intrinsics.standard_deviations.center_y, 0.375);
  const std::string saved = headsetConfigToText(config, false);
  HeadsetConfig reloaded;
  ASSERT_TRUE(parseHeadsetConfig(reloaded, error, saved)) << error;
  ASSERT_EQ(reloaded.tracked_cameras.size(), 1u);
  const CameraStandardDeviations& sd = reloaded.tracked_cameras[0].intrinsics.standard_deviations;
  EXPECT_TRUE(sd.present);
  EXPECT_EQ(sd.focal_y, 0.5);
  EXPECT_EQ(sd.coeffs.size(), 5u);
}

}  // namespace
