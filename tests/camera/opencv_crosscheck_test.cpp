// The two-coefficient tangential model is the image library's own
// four-coefficient camera model (k1, k2, p1, p2 = k0, k1, k2, k3): /undistort
// and the library's undistortion must give the same picture.
#include "camera/camera_file.h"
#include "camera/camera_operations.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace tessel;
using tessel_test::silently;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// Smooth colour waves: bilinear sampling of it differs little between two
// nearly equal source positions.
cv::Mat wavesImage(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(128 + 100 * std::sin(x * 0.05)),
                                            cv::saturate_cast<uchar>(128 + 100 * std::cos(y * 0.07)),
                                            cv::saturate_cast<uchar>(128 + 100 * std::sin((x + y) * 0.03)));
    }
  }
  return image;
}

TEST(OpenCVCrossCheck, UndistortAgreesWithTheLibraryModel) {
  const int width = 320;
  const int height = 240;
  const double fx = 300.0, fy = 290.0, cxd = 161.3, cyd = 118.7;
  const double k1 = -0.25, k2 = 0.08, p1 = 0.001, p2 = -0.0015;

  ScratchDir dir;
  writeBytes(dir.file("camera.json"),
             "{ \"width\": 320, \"height\": 240, \"focal_x\": 300, \"focal_y\": 290, \"center_x\": 161.3, "
             "\"center_y\": 118.7, \"distort\": { \"type\": \"DISTORT_POLY2_TANGENT\", "
             "\"coeffs\": [-0.25, 0.08, 0.001, -0.0015] } }");
  const cv::Mat input = wavesImage(width, height);
  ASSERT_TRUE(cv::imwrite(dir.file("in.png"), input));
  silently([&] { runUndistortOperation(dir.file("camera.json"), dir.file("in.png"), dir.file("out.png")); });
  const cv::Mat ours = cv::imread(dir.file("out.png"), cv::IMREAD_COLOR);

  // The library's undistortion at the tool's undistorted size and centre.
  CameraIntrinsics camera;
  silently([&] { ASSERT_TRUE(ReadCameraIntrinsicsFile(dir.file("camera.json"), camera)); });
  ASSERT_GT(camera.undist_width, width);  // the barrel lens grows the image
  const cv::Size size(camera.undist_width, camera.undist_height);
  ASSERT_EQ(ours.size(), size);
  const cv::Matx33d cameraMatrix(fx, 0, cxd, 0, fy, cyd, 0, 0, 1);
  const cv::Matx33d newCameraMatrix(fx, 0, camera.center_x, 0, fy, camera.center_y, 0, 0, 1);
  const cv::Vec4d coefficients(k1, k2, p1, p2);
  cv::Mat map1, map2, mapX, mapY, theirs;
  cv::initUndistortRectifyMap(cameraMatrix, coefficients, cv::noArray(), newCameraMatrix, size, CV_16SC2, map1, map2);
  cv::remap(input, theirs, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  cv::initUndistortRectifyMap(cameraMatrix, coefficients, cv::noArray(), newCameraMatrix, size, CV_32FC1, mapX,
                              mapY);

  // Compare where the source position lies at least 2 pixels inside.
  int compared = 0;
  int worst = 0;
  for (int v = 0; v < size.height; ++v) {
    for (int u = 0; u < size.width; ++u) {
      const float sx = mapX.at<float>(v, u);
      const float sy = mapY.at<float>(v, u);
      if (!(sx >= 2 && sx <= width - 3 && sy >= 2 && sy <= height - 3)) continue;
      ++compared;
      for (int c = 0; c < 3; ++c) {
        worst = std::max(worst, std::abs(int(ours.at<cv::Vec3b>(v, u)[c]) - int(theirs.at<cv::Vec3b>(v, u)[c])));
      }
    }
  }
  EXPECT_GT(compared, width * height / 2);
  EXPECT_LE(worst, 1);
}

}  // namespace
