// The corners found in a photograph of a checkerboard lie where the board's
// corners truly are: on the rig's noise-free renderings, closer than the
// image library's own refinement puts them.
#include "camera_calibration/board_corners.h"
#include "rig/rig_checkerboard.h"
#include "test_support/barrel_camera.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace tessel;

namespace {

using tessel_test::barrelCamera;

// The distance from each found corner to the nearest true corner.
std::vector<double> cornerErrors(const std::vector<cv::Point2f>& found, const std::vector<cv::Point2d>& truth) {
  std::vector<double> errors;
  for (const cv::Point2f& c : found) {
    double nearest = 1e30;
    for (const cv::Point2d& t : truth) nearest = std::min(nearest, std::hypot(c.x - t.x, c.y - t.y));
    errors.push_back(nearest);
  }
  return errors;
}

double rms(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v * v;
  return std::sqrt(sum / values.size());
}

TEST(BoardCorners, LieCloserToTheTruthThanTheLibrarysRefinement) {
  const CameraIntrinsics camera = barrelCamera();
  const CheckerboardLayout layout;
  const BoardGeometry board{layout.columns, layout.rows, layout.square};
  RigRenderOptions options;
  options.noiseLevel = 0.0;
  const cv::Mat rays = checkerboardCornerRays(camera);
  const std::vector<CheckerboardView> views = defaultCheckerboardViews();
  std::vector<double> ours, library;
  for (size_t i = 0; i < views.size(); i += 3) {
    SCOPED_TRACE(i);
    CheckerboardPose pose;
    ASSERT_TRUE(checkerboardPoseForView(camera, layout, views[i], pose));
    std::vector<cv::Point2d> truth;
    for (int32_t j = 0; j < layout.rows; ++j) {
      for (int32_t k = 0; k < layout.columns; ++k) {
        double px, py;
        ASSERT_TRUE(checkerboardSensorPixel(camera, pose, k * layout.square, j * layout.square, px, py));
        truth.emplace_back(px, py);
      }
    }
    const cv::Mat photo = renderCheckerboardPhoto(camera, rays, layout, pose, options, static_cast<int32_t>(i));
    const BoardPhoto found = findBoardInImage(photo, board);
    ASSERT_TRUE(found.used) << found.reason;
    const std::vector<double> errors = cornerErrors(found.corners, truth);
    ours.insert(ours.end(), errors.begin(), errors.end());

    // The library alone: its detector, then its refinement over a 7 x 7
    // half-window.
    std::vector<cv::Point2f> corners;
    ASSERT_TRUE(cv::findChessboardCornersSB(photo, cv::Size(board.columns, board.rows), corners,
                                            cv::CALIB_CB_NORMALIZE_IMAGE));
    cv::cornerSubPix(photo, corners, cv::Size(7, 7), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-4));
    const std::vector<double> theirs = cornerErrors(corners, truth);
    library.insert(library.end(), theirs.begin(), theirs.end());
  }
  EXPECT_LT(rms(ours), 0.025);
  EXPECT_LT(rms(ours), 0.85 * rms(library));
  EXPECT_LT(*std::max_element(ours.begin(), ours.end()), 0.1);
}

// Where the lens bends the board's edges, the corners found at the pixels
// are pulled along the bend; refined through the lens, where the edges are
// straight, they lose that pull. Noise-free renders through a strongly
// distorting lens, refined through the true lens: the corners' RMS error and
// their mean shift along the radius (the part that would bend the
// calibrated lens) shrink.
TEST(BoardCorners, ThroughTheLensTheEdgesBendNoLonger) {
  // A full-size wide lens, 22 % barrel at the sensor's corners.
  CameraIntrinsics camera;
  camera.width = camera.undist_width = 2448;
  camera.height = camera.undist_height = 2048;
  camera.focal_x = 1000.0;
  camera.focal_y = 999.4;
  camera.center_x = 1219.6;
  camera.center_y = 1029.3;
  camera.distort.type = DISTORT_POLY3_TANGENT;
  const double k[5] = {-0.22, 0.04, -0.0004, 0.0002, 0.0};
  std::copy(k, k + 5, camera.distort.coeffs);
  const CheckerboardLayout layout;
  const BoardGeometry board{layout.columns, layout.rows, layout.square};
  RigRenderOptions options;
  options.noiseLevel = 0.0;
  const cv::Mat rays = checkerboardCornerRays(camera);
  const std::vector<CheckerboardView> views = defaultCheckerboardViews();
  double radialBefore = 0.0, radialAfter = 0.0;
  std::vector<double> before, after;
  for (size_t i : {4, 8, 12, 16}) {
    SCOPED_TRACE(i);
    CheckerboardPose pose;
    ASSERT_TRUE(checkerboardPoseForView(camera, layout, views[i], pose));
    const cv::Mat photo = renderCheckerboardPhoto(camera, rays, layout, pose, options, static_cast<int32_t>(i));
    const BoardPhoto found = findBoardInImage(photo, board);
    ASSERT_TRUE(found.used) << found.reason;
    std::vector<cv::Point2f> refined = found.corners;
    refineCornersThroughLens(photo, board, camera, refined);
    for (size_t k = 0; k < found.corners.size(); ++k) {
      // The nearest true corner (the detector may number the corners from
      // either end).
      cv::Point2d truth;
      double nearest = 1e30;
      for (int32_t j = 0; j < layout.rows; ++j) {
        for (int32_t c = 0; c < layout.columns; ++c) {
          double px, py;
          ASSERT_TRUE(checkerboardSensorPixel(camera, pose, c * layout.square, j * layout.square, px, py));
          const double d = std::hypot(found.corners[k].x - px, found.corners[k].y - py);
          if (d < nearest) nearest = d, truth = cv::Point2d(px, py);
        }
      }
      const cv::Point2d outward = truth - cv::Point2d(camera.center_x, camera.center_y);
      const double length = cv::norm(outward);
      const cv::Point2d first = cv::Point2d(found.corners[k]) - truth;
      const cv::Point2d second = cv::Point2d(refined[k]) - truth;
      radialBefore += first.dot(outward) / length;
      radialAfter += second.dot(outward) / length;
      before.push_back(cv::norm(first));
      after.push_back(cv::norm(second));
    }
  }
  radialBefore /= static_cast<double>(before.size());
  radialAfter /= static_cast<double>(after.size());
  // Measured: RMS 0.040 px before, 0.014 after; mean radial shift 0.025 and
  // 0.0001 px.
  EXPECT_LT(rms(after), 0.5 * rms(before));
  EXPECT_GT(std::abs(radialBefore), 0.01);  // the lens does shift the detector's corners outward
  EXPECT_LT(std::abs(radialAfter), 0.002);
}

}  // namespace
