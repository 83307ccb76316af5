// The calibration from board corners, fed with corners the image library
// projects through a known camera (its own model, not the code under test)
// in the rig's default board poses, with Gaussian noise: full-size cameras
// without rendering. A strongly distorting lens must not end in a wrong
// camera, and k3 is kept exactly where the lens has one.
#include "camera_calibration/checkerboard_calibration.h"
#include "rig/rig_checkerboard.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <cmath>

using namespace tessel;

namespace {

struct TrueLens {
  const char* name;
  double focal;            // pixels, both axes
  double coefficients[5];  // k1 k2 p1 p2 k3
  bool hasK3;
};

// 2448 x 2048 cameras: the rig's own lens; one with a strong r^6 term; a
// wide, strongly barrel-shaped one (22 % at the sensor's corners), from
// which the library's own first guess ends pixels away from the truth.
const TrueLens kLenses[] = {
    {"rig lens", 950.0, {-0.11, 0.025, 0.0004, -0.0003, 0.0}, false},
    {"strong k3", 1500.0, {-0.2, 0.03, 0.0003, 0.0005, 0.02}, true},
    {"strong barrel", 1000.0, {-0.22, 0.04, -0.0004, 0.0002, 0.0}, false},
};

CameraIntrinsics cameraOf(const TrueLens& lens) {
  CameraIntrinsics camera;
  camera.width = camera.undist_width = 2448;
  camera.height = camera.undist_height = 2048;
  camera.focal_x = lens.focal;
  camera.focal_y = lens.focal * 1.0005;
  camera.center_x = 1226.3;
  camera.center_y = 1021.8;
  camera.distort.type = DISTORT_POLY3_TANGENT;
  std::copy(lens.coefficients, lens.coefficients + 5, camera.distort.coeffs);
  return camera;
}

// The board's corners in each default view, projected by the library and
// moved by noise of `sigma` pixels per axis.
std::vector<BoardPhoto> projectedCorners(const CameraIntrinsics& camera, const TrueLens& lens, double sigma,
                                         uint64_t seed) {
  const CheckerboardLayout layout;
  const BoardGeometry board{layout.columns, layout.rows, layout.square};
  const cv::Matx33d matrix(camera.focal_x, 0, camera.center_x, 0, camera.focal_y, camera.center_y, 0, 0, 1);
  const cv::Mat distortion(1, 5, CV_64F, const_cast<double*>(lens.coefficients));
  cv::RNG noise(seed);
  std::vector<BoardPhoto> photos;
  for (const CheckerboardView& view : defaultCheckerboardViews()) {
    CheckerboardPose pose;
    if (!checkerboardPoseForView(camera, layout, view, pose)) continue;
    const cv::Matx33d rotation(&pose.rotation[0][0]);
    cv::Vec3d rvec;
    cv::Rodrigues(rotation, rvec);
    const cv::Vec3d tvec(pose.translation[0], pose.translation[1], pose.translation[2]);
    BoardPhoto photo;
    photo.used = true;
    photo.size = cv::Size(camera.width, camera.height);
    cv::projectPoints(boardObjectPoints(board), rvec, tvec, matrix, distortion, photo.corners);
    for (cv::Point2f& corner : photo.corners) {
      corner.x += static_cast<float>(noise.gaussian(sigma));
      corner.y += static_cast<float>(noise.gaussian(sigma));
    }
    photos.push_back(photo);
  }
  return photos;
}

TEST(CheckerboardCalibration, FindsTheCameraAndKeepsK3OnlyWhereTheLensHasOne) {
  const CheckerboardLayout layout;
  const BoardGeometry board{layout.columns, layout.rows, layout.square};
  for (const TrueLens& lens : kLenses) {
    SCOPED_TRACE(lens.name);
    const CameraIntrinsics truth = cameraOf(lens);
    const std::vector<BoardPhoto> photos = projectedCorners(truth, lens, 0.03, 7);
    ASSERT_GE(photos.size(), 20u);
    CheckerboardCalibration result;
    std::string error;
    ASSERT_TRUE(calibrateFromBoardPhotos(photos, board, result, error)) << error;
    const CameraIntrinsics& c = result.camera;
    const CameraStandardDeviations& sd = c.standard_deviations;
    // Noise of 0.03 px per axis: an RMS of about 0.042 px when the right
    // camera is found.
    EXPECT_LT(result.rms, 0.05);
    EXPECT_NEAR(c.focal_x, truth.focal_x, 0.001 * truth.focal_x);
    EXPECT_NEAR(c.focal_y, truth.focal_y, 0.001 * truth.focal_y);
    EXPECT_NEAR(c.center_x, truth.center_x, 3.0 * sd.center_x);
    EXPECT_NEAR(c.center_y, truth.center_y, 3.0 * sd.center_y);
    const LensOrderChoice& order = result.lensOrder;
    EXPECT_EQ(order.k3Fitted, lens.hasK3);
    EXPECT_LE(order.rmsWithK3, order.rmsWithoutK3);
    EXPECT_EQ(order.k3Fitted ? order.rmsWithK3 : order.rmsWithoutK3, result.rms);
    if (lens.hasK3) {
      EXPECT_GT(order.fStatistic, kK3CriticalF);
      EXPECT_NEAR(c.distort.coeffs[4], lens.coefficients[4], 3.0 * sd.coeffs[4]);
      EXPECT_GT(sd.coeffs[4], 0.0);
    } else {
      EXPECT_LE(order.fStatistic, kK3CriticalF);
      EXPECT_EQ(c.distort.coeffs[4], 0.0);
      EXPECT_EQ(sd.coeffs[4], 0.0);
    }
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(c.distort.coeffs[k], lens.coefficients[k], 3.0 * sd.coeffs[k]) << "coefficient " << k;
    }
  }
}

}  // namespace
