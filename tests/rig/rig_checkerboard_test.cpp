// The rig's checkerboard photographs: each pixel shows the exact share of
// the board's squares it sees, boards are placed where their view asks and
// fit the sensor, and the command writes what the calibration needs.
#include "rig/rig_checkerboard.h"

#include "camera/camera_file.h"
#include "rig/rig_camera_compare.h"
#include "rig/rig_cli.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"
#include "test_support/barrel_camera.h"
#include "test_support/pinhole_camera.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>

using namespace tessel;
using tessel_test::printed;
using tessel_test::silently;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

using tessel_test::barrelCamera;
using tessel_test::pinholeCamera;

TEST(RigCheckerboard, PixelsShowTheExactShareOfEachSquare) {
  // A 2 x 2 board of 30 mm squares facing the camera; inner corner (0, 0)
  // on pixel (100 + shift, 100). No blur, no noise: a pixel shows
  // 8 + 160 * reflectance, black squares reflecting 0.06, the scene 0.3.
  struct Case {
    double shift;
    int x, y;
    int grey;
  };
  const Case cases[] = {
      {0.0, 100, 100, 93},   // the corner: two black, two white quarters, 8 + 160 * 0.53
      {0.0, 110, 100, 93},   // on the edge between rows: half black, half white
      {0.0, 90, 90, 18},     // inside the black corner square: 8 + 9.6
      {0.0, 110, 90, 168},   // inside a white square
      {0.0, 50, 100, 168},   // the white paper margin, one square wide
      {0.0, 20, 100, 56},    // beyond the paper: 8 + 48
      {0.25, 100, 90, 55},   // three quarters black, a quarter white: 8 + 160 * 0.295
  };
  const CameraIntrinsics camera = pinholeCamera();
  const cv::Mat rays = checkerboardCornerRays(camera);
  CheckerboardLayout board;
  board.columns = board.rows = 2;
  RigRenderOptions options;
  options.noiseLevel = 0.0;
  options.blur = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shift " << c.shift << " pixel " << c.x << ", " << c.y);
    CheckerboardPose pose;
    pose.translation[0] = c.shift;
    const cv::Mat photo = renderCheckerboardPhoto(camera, rays, board, pose, options, 0);
    ASSERT_EQ(photo.size(), cv::Size(200, 200));
    EXPECT_EQ(photo.at<uchar>(c.y, c.x), c.grey);
  }
}

TEST(RigCheckerboard, ViewsPlaceTheBoardWholeOnTheSensor) {
  const CameraIntrinsics camera = barrelCamera();
  const CheckerboardLayout board;
  std::vector<CheckerboardView> views = defaultCheckerboardViews();
  const std::vector<CheckerboardView> random = randomCheckerboardViews(6, 7);
  views.insert(views.end(), random.begin(), random.end());
  const double inset = 640 / 50.0;
  for (size_t i = 0; i < views.size(); ++i) {
    SCOPED_TRACE(i);
    CheckerboardPose pose;
    ASSERT_TRUE(checkerboardPoseForView(camera, board, views[i], pose));
    // The board's centre is seen where the view asks, or on the way from
    // there to the sensor's middle.
    double px, py;
    ASSERT_TRUE(checkerboardSensorPixel(camera, pose, 4 * 30.0, 2.5 * 30.0, px, py));
    const double ax = views[i].u * 639, ay = views[i].v * 479;
    const double mx = 0.5 * 639 - ax, my = 0.5 * 479 - ay;
    const double along = (mx * (px - ax) + my * (py - ay)) / std::max(mx * mx + my * my, 1e-12);
    EXPECT_GE(along, -1e-9);
    EXPECT_LE(along, 1.0 + 1e-9);
    EXPECT_NEAR(px, ax + along * mx, 1e-6);
    EXPECT_NEAR(py, ay + along * my, 1e-6);
    // The sheet's corners lie inside the sensor, 640 / 50 pixels in.
    for (double bx : {-60.0, 300.0}) {
      for (double by : {-60.0, 210.0}) {
        ASSERT_TRUE(checkerboardSensorPixel(camera, pose, bx, by, px, py));
        EXPECT_GE(px, inset);
        EXPECT_LE(px, 639 - inset);
        EXPECT_GE(py, inset);
        EXPECT_LE(py, 479 - inset);
      }
    }
  }
  // A small board asked for in the sensor's corner is pushed into it: its
  // sheet comes within one step of the search of the left or the top edge.
  CheckerboardView corner;
  corner.u = corner.v = 0.0;
  corner.size = 0.2;
  CheckerboardPose pose;
  ASSERT_TRUE(checkerboardPoseForView(camera, board, corner, pose));
  double left = 1e9, top = 1e9;
  for (int k = 0; k <= 20; ++k) {
    double px, py;
    ASSERT_TRUE(checkerboardSensorPixel(camera, pose, -60.0, -60.0 + k * 13.5, px, py));
    left = std::min(left, px);
    ASSERT_TRUE(checkerboardSensorPixel(camera, pose, -60.0 + k * 18.0, -60.0, px, py));
    top = std::min(top, py);
  }
  EXPECT_LT(std::min(left - inset, top - inset), 6.0);
}

TEST(RigCheckerboard, CommandWritesPhotographsAndTheTrueCamera) {
  ScratchDir dir;
  writeBytes(dir.file("camera.json"),
             "{ \"width\": 640, \"height\": 480, \"focal_x\": 420, \"focal_y\": 421.5, \"center_x\": 322.4, "
             "\"center_y\": 237.1, \"distort\": { \"type\": \"DISTORT_POLY3_TANGENT\", "
             "\"coeffs\": [-0.21, 0.06, 0.0008, -0.0006, -0.005] } }");
  const std::string out = dir.file("boards");
  int status = -1;
  const std::string text = printed([&] {
    status = runRigCommandLine({"checkerboards", "--output", out, "--camera", dir.file("camera.json"), "--random",
                                "3", "--seed", "5", "--board", "7x5", "--square", "25"});
  });
  ASSERT_EQ(status, 0) << text;
  for (const char* name : {"checkerboard_01.png", "checkerboard_02.png", "checkerboard_03.png"}) {
    const cv::Mat photo = cv::imread(out + "/" + name, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(photo.size(), cv::Size(640, 480)) << name;
    EXPECT_EQ(photo.type(), CV_8UC1) << name;
  }
  EXPECT_FALSE(tessel_test::fileExists(out + "/checkerboard_04.png"));
  CameraIntrinsics truth;
  silently([&] { ASSERT_TRUE(ReadCameraIntrinsicsFile(out + "/camera_truth.json", truth)); });
  EXPECT_EQ(truth.focal_y, 421.5);
  EXPECT_DOUBLE_EQ(distortedCenterX(truth), 322.4);
  EXPECT_EQ(truth.distort.coeffs[4], -0.005);
  const std::string poses = tessel_test::readBytes(out + "/board_poses.json");
  EXPECT_NE(poses.find("\"columns\" : 7"), std::string::npos);
  EXPECT_NE(poses.find("checkerboard_03.png"), std::string::npos);

  // The poses read back: the true camera measured against itself where the
  // corners were seen; a poses file that is not one fails the comparison.
  std::string compared = printed([&] {
    status = runRigCommandLine({"camera-compare", "--camera", out + "/camera_truth.json", "--truth",
                                out + "/camera_truth.json", "--poses", out + "/board_poses.json"});
  });
  EXPECT_EQ(status, 0) << compared;
  EXPECT_NE(compared.find("where the board's corners were seen"), std::string::npos) << compared;
  EXPECT_NE(compared.find("RMS 0.000 px, largest 0.000 px ("), std::string::npos) << compared;
  compared = printed([&] {
    status = runRigCommandLine({"camera-compare", "--camera", out + "/camera_truth.json", "--truth",
                                out + "/camera_truth.json", "--poses", out + "/camera_truth.json"});
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(compared.rfind("ERROR:  The board poses need a \"board\" object", 0), 0u) << compared;

  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"checkerboards"}, {"checkerboards", "--output", out, "--board", "7by5"},
        {"checkerboards", "--output", out, "--square", "0"}, {"checkerboards", "--output", out, "--random", "-1"}}) {
    EXPECT_EQ(printed([&] { status = runRigCommandLine(wrong); }).find("ERROR:  "), 0u);
    EXPECT_EQ(status, 2);
  }
}

}  // namespace

namespace {

// A calibrated camera whose principal point is one pixel to the right of
// the truth's sees every true ray one pixel to the right.
TEST(RigCameraCompare, MeasuresParametersAndWhereRaysLand) {
  const CameraIntrinsics truth = barrelCamera();
  CameraIntrinsics recovered = truth;
  recovered.center_x += 1.0;
  recovered.standard_deviations.present = true;
  recovered.standard_deviations.center_x = 0.5;
  RigCameraComparison comparison;
  ASSERT_TRUE(compareRigCamera(truth, recovered, comparison));
  ASSERT_EQ(comparison.parameters.size(), 9u);
  EXPECT_EQ(comparison.parameters[2].name, "center_x");
  EXPECT_DOUBLE_EQ(comparison.parameters[2].recovered - comparison.parameters[2].truth, 1.0);
  EXPECT_EQ(comparison.parameters[2].sigma, 0.5);
  EXPECT_EQ(comparison.parameters[8].truth, -0.005);
  EXPECT_EQ(comparison.raySamples, 65 * 65);
  EXPECT_NEAR(comparison.rayRms, 1.0, 1e-6);
  EXPECT_NEAR(comparison.rayMax, 1.0, 1e-6);

  // A principal point and focal lengths off leave the lens model alone
  // untouched.
  EXPECT_LT(comparison.lensMax, 1e-6);
  recovered.focal_x *= 1.01;
  ASSERT_TRUE(compareRigCamera(truth, recovered, comparison));
  EXPECT_GT(comparison.rayMax, 2.0);
  EXPECT_LT(comparison.lensMax, 1e-6);

  // A lens off in its r^4 term is off by what no scale and offset can take
  // up, in proportion to the change.
  recovered = truth;
  recovered.distort.coeffs[1] += 0.001;
  ASSERT_TRUE(compareRigCamera(truth, recovered, comparison));
  const double small = comparison.lensMax;
  EXPECT_GT(small, 0.01);
  EXPECT_LE(comparison.lensRms, small);
  recovered.distort.coeffs[1] += 0.001;
  ASSERT_TRUE(compareRigCamera(truth, recovered, comparison));
  EXPECT_NEAR(comparison.lensMax, 2.0 * small, 0.01 * small);

  recovered.width = 320;
  EXPECT_FALSE(printed([&] { EXPECT_FALSE(compareRigCamera(truth, recovered, comparison)); }).empty());
}

}  // namespace
