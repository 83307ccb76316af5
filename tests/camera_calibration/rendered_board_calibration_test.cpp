// Calibrating from the rig's checkerboard photographs recovers the camera
// they were rendered through, and the standard deviations it states are
// honest. The comparisons use the image library's own camera model for the
// truth, not the code under test.
#include "camera_calibration/checkerboard_calibration.h"
#include "rig/rig_checkerboard.h"
#include "test_support/sanitizer_build.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace tessel;

namespace {

const double kTrueCoefficients[5] = {-0.21, 0.06, 0.0008, -0.0006, -0.005};

// A barrel lens of about 75 degrees across, the principal point off the
// sensor's middle, the focal lengths slightly unequal.
CameraIntrinsics trueCamera(int width, int height) {
  CameraIntrinsics camera;
  camera.width = camera.undist_width = width;
  camera.height = camera.undist_height = height;
  camera.focal_x = 0.65625 * width;
  camera.focal_y = 0.65625 * width * 1.0035;
  camera.center_x = 0.50375 * width;
  camera.center_y = 0.49396 * height;
  camera.distort.type = DISTORT_POLY3_TANGENT;
  std::copy(kTrueCoefficients, kTrueCoefficients + 5, camera.distort.coeffs);
  return camera;
}

struct RenderedRun {
  CheckerboardCalibration result;
  std::vector<BoardPhoto> photos;
};

// The default board in the default views, rendered, found and calibrated.
RenderedRun calibrateRendered(const CameraIntrinsics& camera, double noise, uint64_t seed) {
  const CheckerboardLayout layout;
  const BoardGeometry board{layout.columns, layout.rows, layout.square};
  RigRenderOptions options;
  options.noiseLevel = noise;
  options.seed = seed;
  const cv::Mat rays = checkerboardCornerRays(camera);
  RenderedRun run;
  const std::vector<CheckerboardView> views = defaultCheckerboardViews();
  for (size_t i = 0; i < views.size(); ++i) {
    CheckerboardPose pose;
    EXPECT_TRUE(checkerboardPoseForView(camera, layout, views[i], pose));
    const cv::Mat photo = renderCheckerboardPhoto(camera, rays, layout, pose, options, static_cast<int32_t>(i));
    run.photos.push_back(findBoardInImage(photo, board));
    EXPECT_TRUE(run.photos.back().used) << "view " << i << ": " << run.photos.back().reason;
  }
  std::string error;
  EXPECT_TRUE(calibrateFromBoardPhotos(run.photos, board, run.result, error)) << error;
  return run;
}

cv::Matx33d cameraMatrix(const CameraIntrinsics& c) {
  return cv::Matx33d(c.focal_x, 0, c.center_x, 0, c.focal_y, c.center_y, 0, 0, 1);
}

// The lens's own part of the error, in pixels, over the image area the
// corners covered: the recovered and true models are evaluated at the same
// ray; per axis, the best scale and offset (what a focal length and
// principal point can take up, and are checked for on their own) is
// removed, and the largest remainder returned.
double lensShapeError(const CameraIntrinsics& truth, const CameraIntrinsics& recovered,
                      const std::vector<BoardPhoto>& photos) {
  std::vector<std::vector<cv::Point2f>> hulls;
  for (const BoardPhoto& photo : photos) {
    std::vector<cv::Point2f> hull;
    cv::convexHull(photo.corners, hull);
    hulls.push_back(hull);
  }
  std::vector<cv::Point2f> pixels;
  for (int y = 0; y < truth.height; y += 8) {
    for (int x = 0; x < truth.width; x += 8) {
      bool covered = false;
      for (const auto& hull : hulls) covered = covered || cv::pointPolygonTest(hull, cv::Point2f(x, y), false) >= 0;
      if (covered) pixels.emplace_back(x, y);
    }
  }
  const cv::Mat trueK(cameraMatrix(truth));
  const cv::Mat trueD(1, 5, CV_64F, const_cast<double*>(kTrueCoefficients));
  const cv::Mat recoveredD(1, 5, CV_64F, const_cast<double*>(recovered.distort.coeffs));
  std::vector<cv::Point2f> normalised;
  cv::undistortPoints(pixels, normalised, trueK, trueD, cv::noArray(), cv::noArray(),
                      cv::TermCriteria(cv::TermCriteria::COUNT, 100, 0));
  std::vector<cv::Point3f> rays;
  for (const cv::Point2f& n : normalised) rays.emplace_back(n.x, n.y, 1.0f);
  std::vector<cv::Point2f> trueImage, recoveredImage;
  const cv::Vec3d none(0, 0, 0);
  cv::projectPoints(rays, none, none, cv::Matx33d::eye(), trueD, trueImage);
  cv::projectPoints(rays, none, none, cv::Matx33d::eye(), recoveredD, recoveredImage);
  double worst = 0.0;
  for (int axis = 0; axis < 2; ++axis) {
    const double focal = axis == 0 ? truth.focal_x : truth.focal_y;
    double sa = 0, sb = 0, saa = 0, sab = 0;
    const double n = static_cast<double>(rays.size());
    for (size_t i = 0; i < rays.size(); ++i) {
      const double a = axis == 0 ? recoveredImage[i].x : recoveredImage[i].y;
      const double b = focal * (axis == 0 ? trueImage[i].x : trueImage[i].y);
      sa += a, sb += b, saa += a * a, sab += a * b;
    }
    const double scale = (n * sab - sa * sb) / (n * saa - sa * sa);
    const double offset = (sb - scale * sa) / n;
    for (size_t i = 0; i < rays.size(); ++i) {
      const double a = axis == 0 ? recoveredImage[i].x : recoveredImage[i].y;
      const double b = focal * (axis == 0 ? trueImage[i].x : trueImage[i].y);
      worst = std::max(worst, std::abs(scale * a + offset - b));
    }
  }
  return worst;
}

TEST(RenderedBoardCalibration, RecoversTheTrueCamera) {
  const CameraIntrinsics truth = trueCamera(800, 600);
  const RenderedRun run = calibrateRendered(truth, 0.5, 1);
  const CameraIntrinsics& c = run.result.camera;
  EXPECT_LT(run.result.rms, 0.1);
  EXPECT_NEAR(c.focal_x, truth.focal_x, 0.001 * truth.focal_x);
  EXPECT_NEAR(c.focal_y, truth.focal_y, 0.001 * truth.focal_y);
  EXPECT_NEAR(c.center_x, truth.center_x, 0.001 * truth.center_x);
  EXPECT_NEAR(c.center_y, truth.center_y, 0.001 * truth.center_y);
  EXPECT_LT(lensShapeError(truth, c, run.photos), 0.05);
  EXPECT_EQ(c.width, 800);
  EXPECT_EQ(c.undist_height, 600);
}

// Over several noise seeds, each parameter's error stays within about
// twice its stated standard deviation, and the stated deviations are not
// so wide that they say nothing. The sanitizer build, there to check how
// the calibration uses memory, takes the first two seeds.
TEST(RenderedBoardCalibration, StandardDeviationsAreHonest) {
  const CameraIntrinsics truth = trueCamera(640, 480);
  const uint64_t seeds = tessel_test::kAddressSanitizer ? 2 : 4;
  double sumZ2 = 0.0;
  int count = 0;
  for (uint64_t seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(seed);
    const RenderedRun run = calibrateRendered(truth, 1.0, seed);
    const CameraIntrinsics& c = run.result.camera;
    const CameraStandardDeviations& sd = c.standard_deviations;
    ASSERT_TRUE(sd.present);
    ASSERT_EQ(sd.coeffs.size(), 5u);
    const double errors[4] = {c.focal_x - truth.focal_x, c.focal_y - truth.focal_y, c.center_x - truth.center_x,
                              c.center_y - truth.center_y};
    const double sigmas[4] = {sd.focal_x, sd.focal_y, sd.center_x, sd.center_y};
    for (int i = 0; i < 4; ++i) {
      ASSERT_GT(sigmas[i], 0.0);
      EXPECT_LT(std::abs(errors[i]), 2.5 * sigmas[i]) << "parameter " << i;
      sumZ2 += errors[i] * errors[i] / (sigmas[i] * sigmas[i]);
      ++count;
    }
    // This lens's k3 is small, but held at 0 it would bend k2 off by
    // about two of its standard deviations: the corners call for it.
    EXPECT_TRUE(run.result.lensOrder.k3Fitted);
    for (int k = 0; k < 5; ++k) {
      EXPECT_LT(std::abs(c.distort.coeffs[k] - kTrueCoefficients[k]), 3.0 * sd.coeffs[k]) << "coefficient " << k;
    }
  }
  const double rmsZ = std::sqrt(sumZ2 / count);
  EXPECT_LT(rmsZ, 2.0);
  EXPECT_GT(rmsZ, 0.2);
}

}  // namespace
