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

}  // namespace
