#include "camera/camera_json.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// The undistorted image is 20 pixels wider than the distorted one: the
// centre is written 10 pixels further left, and the undistorted size not at
// all.
TEST(CameraJson, WritesTheCentreInDistortedPixels) {
  CameraIntrinsics camera;
  camera.interface = "cam";
  camera.width = 100;
  camera.height = 80;
  camera.undist_width = 120;
  camera.undist_height = 80;
  camera.focal_x = 90.5;
  camera.focal_y = 91.0;
  camera.center_x = 60.25;
  camera.center_y = 40.5;
  camera.distort.type = DISTORT_POLY2_TANGENT;
  camera.distort.coeffs[0] = -0.25;
  camera.distort.coeffs[1] = 0.0625;

  EXPECT_EQ(writeStyledJson(CameraIntrinsicsToJson(camera)),
            "{\n"
            "   \"center_x\" : 50.25,\n"
            "   \"center_y\" : 40.5,\n"
            "   \"distort\" : {\n"
            "      \"coeffs\" : [ -0.25, 0.0625 ],\n"
            "      \"type\" : \"DISTORT_POLY2_TANGENT\"\n"
            "   },\n"
            "   \"focal_x\" : 90.5,\n"
            "   \"focal_y\" : 91,\n"
            "   \"height\" : 80,\n"
            "   \"interface\" : \"cam\",\n"
            "   \"width\" : 100\n"
            "}\n");
}

// Tracked cameras are read from a value that may be missing: everything
// takes its default, and the model's clamp flag stays as the caller set it.
TEST(CameraJson, NullValueReadsAsDefaults) {
  CameraIntrinsics camera;
  camera.interface = "old";
  camera.width = 5;
  camera.undist_width = 7;
  camera.focal_x = 3.0;
  camera.distort.type = DISTORT_FTHETA;
  camera.distort.clampR2 = false;
  CameraIntrinsicsFromJson(camera, Json::Value());
  EXPECT_EQ(camera.interface, "");
  EXPECT_EQ(camera.width, 0);
  EXPECT_EQ(camera.undist_width, 0);
  EXPECT_EQ(camera.focal_x, 0.0);
  EXPECT_EQ(camera.distort.type, DISTORT_NONE);
  EXPECT_FALSE(camera.distort.clampR2);
}

}  // namespace
