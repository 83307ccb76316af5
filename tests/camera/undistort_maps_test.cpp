#include "camera/undistort_maps.h"

#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

using namespace tessel;
using tessel_test::printedToStderr;

namespace {

// A camera of focal length 1 whose lens scales every point by s = 1 + k3
// about the principal point, so a table entry is cxd + s (u + ox - center_x).
CameraIntrinsics scalingCamera(int32_t width, int32_t height, double centerX, double k3) {
  CameraIntrinsics camera;
  camera.width = camera.undist_width = width;
  camera.height = camera.undist_height = height;
  camera.focal_x = camera.focal_y = 1.0;
  camera.center_x = centerX;
  camera.center_y = 0.0;
  camera.distort.type = DISTORT_DPOLY3_SCALED;
  camera.distort.coeffs[3] = k3;
  return camera;
}

struct Entry {
  int u, v;
  int16_t x, y;
  uint16_t fraction;
};

void expectEntries(const UndistortMaps& maps, const Entry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    const cv::Vec2s xy = maps.xy.at<cv::Vec2s>(e.v, e.u);
    EXPECT_EQ(xy[0], e.x) << "u " << e.u << " v " << e.v;
    EXPECT_EQ(xy[1], e.y) << "u " << e.u << " v " << e.v;
    EXPECT_EQ(maps.fraction.at<uint16_t>(e.v, e.u), e.fraction) << "u " << e.u << " v " << e.v;
  }
}

// s = 1/64 and a request 36 rows taller than the camera's undistorted image
// (oy = -18): sx = 100 + (u - 100) / 64 and sy = (v - 18) / 64, so 32 sx and
// 32 sy fall on halves that round to even, and sy goes negative.
TEST(UndistortTables, FixedPointRoundsHalfToEvenAndFloorsNegatives) {
  const CameraIntrinsics camera = scalingCamera(200, 4, 100.0, -0.984375);
  UndistortMaps maps;
  const std::string warning = printedToStderr([&] { maps = undistort_setup(camera, 200, 40); });
  EXPECT_EQ(warning, "WARNING: undistort_setup width=200 height=40 doesn't match calibration w=200 h=4.\n");
  ASSERT_EQ(maps.xy.type(), CV_16SC2);
  ASSERT_EQ(maps.fraction.type(), CV_16UC1);
  ASSERT_EQ(maps.xy.size(), cv::Size(200, 40));
  ASSERT_EQ(maps.fraction.size(), cv::Size(200, 40));
  const Entry entries[] = {
      {1, 0, 98, -1, 14 + 32 * 23},    // 32 sx = 3150.5 -> 3150, 32 sy = -9
      {3, 1, 98, -1, 16 + 32 * 24},    // 3151.5 -> 3152, -8.5 -> -8
      {5, 3, 98, -1, 16 + 32 * 24},    // 3152.5 -> 3152, -7.5 -> -8
      {199, 17, 101, 0, 18},           // 3249.5 -> 3250, -0.5 -> 0
      {100, 39, 100, 0, 32 * 10},      // 3200, 10.5 -> 10
  };
  expectEntries(maps, entries, sizeof(entries) / sizeof(entries[0]));
}

// s = 1000 throws the border columns some 100000 pixels away: they saturate
// at the ends of the 16-bit range instead of wrapping back into the image.
TEST(UndistortTables, FarPositionsSaturate) {
  const CameraIntrinsics camera = scalingCamera(200, 1, 100.0, 999.0);
  const UndistortMaps maps = undistort_setup(camera, 200, 1);
  const Entry entries[] = {
      {0, 0, -32768, 0, 0},
      {100, 0, 100, 0, 0},
      {199, 0, 32767, 0, 31},
  };
  expectEntries(maps, entries, sizeof(entries) / sizeof(entries[0]));
}

TEST(UndistortTables, NothingForAnEmptySize) {
  const CameraIntrinsics camera = scalingCamera(20, 10, 10.0, 0.0);
  UndistortMaps maps;
  printedToStderr([&] { maps = undistort_setup(camera, 0, 10); });
  EXPECT_TRUE(maps.empty());
  EXPECT_TRUE(undistort_have_setup(cv::Mat(), undistort_setup(camera, 20, 10)).empty());
}

// The identity lens on an undistorted image one pixel larger on each side:
// output (u, v) reads source (u - 1, v - 1) exactly, and the frame maps
// outside the source and is black. The source's pixel type is kept.
TEST(UndistortTables, AppliedTablesKeepThePixelTypeAndBlackenTheOutside) {
  CameraIntrinsics camera;
  camera.width = 5;
  camera.height = 4;
  camera.undist_width = 7;
  camera.undist_height = 6;
  camera.focal_x = 3.0;
  camera.focal_y = 2.0;
  camera.center_x = 3.5;
  camera.center_y = 3.0;
  camera.distort.type = DISTORT_DPOLY3;

  cv::Mat source(4, 5, CV_16UC1);
  cv::randu(source, 1, 65535);
  const cv::Mat output = undistort_have_setup(source, undistort_setup(camera, 7, 6));
  cv::Mat expected;
  cv::copyMakeBorder(source, expected, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  ASSERT_EQ(output.type(), CV_16UC1);
  ASSERT_EQ(output.size(), cv::Size(7, 6));
  EXPECT_EQ(cv::norm(output, expected, cv::NORM_INF), 0.0);
}

}  // namespace
