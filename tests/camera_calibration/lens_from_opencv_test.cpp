// The image library's five-coefficient camera is tessel's
// DISTORT_POLY3_TANGENT camera with the coefficients in the same order and
// the principal point taken as it is: a camera file made from the library's
// values images every point where the library does, and its undistortion
// tables undo the library's distortion.
#include "camera/camera_file.h"
#include "camera/camera_json.h"
#include "camera/lens_pixel.h"
#include "camera/undistort_maps.h"
#include "camera_calibration/lens_from_opencv.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

using namespace tessel;
using tessel_test::silently;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

const cv::Matx33d kCameraMatrix(412.5, 0.0, 330.25, 0.0, 414.0, 236.5, 0.0, 0.0, 1.0);
// Every coefficient non-zero and of a size that moves the image's corners
// by pixels, so that a swapped pair or a misplaced k3 shows.
const double kCoefficients[5] = {-0.23, 0.071, 0.0021, -0.0013, -0.012};

CameraIntrinsics cameraThroughItsFile() {
  const CameraIntrinsics made = cameraFromOpenCV(kCameraMatrix, kCoefficients, 5, cv::Size(640, 480));
  ScratchDir dir;
  writeBytes(dir.file("camera.json"), writeStyledJson(CameraIntrinsicsToJson(made)));
  CameraIntrinsics camera;
  silently([&] { EXPECT_TRUE(ReadCameraIntrinsicsFile(dir.file("camera.json"), camera)); });
  return camera;
}

TEST(LensFromOpenCV, ProjectsEveryPointWhereTheLibraryDoes) {
  const CameraIntrinsics camera = cameraThroughItsFile();
  ASSERT_EQ(camera.distort.type, DISTORT_POLY3_TANGENT);
  const LensPixel<-1> lens{camera.distort, camera.focal_x, camera.focal_y, distortedCenterX(camera),
                           distortedCenterY(camera)};
  std::vector<cv::Point3d> rays;
  for (double y = -0.6; y <= 0.6; y += 0.15) {
    for (double x = -0.8; x <= 0.8; x += 0.2) rays.emplace_back(x, y, 1.0);
  }
  std::vector<cv::Point2d> theirs;
  const cv::Vec3d none(0, 0, 0);
  cv::projectPoints(rays, none, none, kCameraMatrix, cv::Mat(1, 5, CV_64F, const_cast<double*>(kCoefficients)),
                    theirs);
  for (size_t i = 0; i < rays.size(); ++i) {
    double px, py;
    lens(rays[i].x, rays[i].y, px, py);
    EXPECT_NEAR(px, theirs[i].x, 1e-9) << rays[i];
    EXPECT_NEAR(py, theirs[i].y, 1e-9) << rays[i];
  }
}

// The tables say, for each pixel of the (larger) undistorted image, which
// sensor position it shows; the library's undistortion of that position,
// into a camera matrix with the undistorted image's principal point, must
// land back on the pixel.
TEST(LensFromOpenCV, UndistortionTablesUndoTheLibrarysDistortion) {
  const CameraIntrinsics camera = cameraThroughItsFile();
  ASSERT_GT(camera.undist_width, camera.width);  // a barrel lens grows the undistorted image
  const UndistortMaps maps = undistort_setup(camera, camera.undist_width, camera.undist_height);
  std::vector<cv::Point2d> sensor, pixels;
  for (int v = 20; v < camera.undist_height; v += 37) {
    for (int u = 20; u < camera.undist_width; u += 41) {
      const cv::Vec2s whole = maps.xy.at<cv::Vec2s>(v, u);
      const uint16_t fraction = maps.fraction.at<uint16_t>(v, u);
      const double sx = whole[0] + (fraction & 31) / 32.0;
      const double sy = whole[1] + (fraction >> 5) / 32.0;
      if (sx < 0 || sy < 0 || sx > camera.width - 1 || sy > camera.height - 1) continue;
      sensor.emplace_back(sx, sy);
      pixels.emplace_back(u, v);
    }
  }
  ASSERT_GT(sensor.size(), 100u);
  const cv::Matx33d undistorted(camera.focal_x, 0.0, camera.center_x, 0.0, camera.focal_y, camera.center_y, 0.0,
                                0.0, 1.0);
  std::vector<cv::Point2d> back;
  cv::undistortPoints(sensor, back, kCameraMatrix, cv::Mat(1, 5, CV_64F, const_cast<double*>(kCoefficients)),
                      cv::noArray(), undistorted, cv::TermCriteria(cv::TermCriteria::COUNT, 50, 0));
  for (size_t i = 0; i < back.size(); ++i) {
    // The tables hold positions to 1/32 pixel.
    EXPECT_NEAR(back[i].x, pixels[i].x, 0.03) << pixels[i];
    EXPECT_NEAR(back[i].y, pixels[i].y, 0.03) << pixels[i];
  }
}

}  // namespace
