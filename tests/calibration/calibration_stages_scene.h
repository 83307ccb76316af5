// A display seen through known optics, for the calibration stage tests.
//
// The pairs are made by a forward computation of their own: the pattern dot
// is distorted with a DISTORT_DPOLY3 profile s = 1 / (1 + k0 r^2 + k1 r^4 +
// k2 r^6) about the centre given by the channel's projection centre, turned
// into a display pixel, and the camera ray that projects onto that pixel is
// found by undoing the pinhole projection and the eye rotation.
#pragma once

#include "calibration/display_calibrator.h"

#include <ceres/rotation.h>
#include <opencv2/core/types.hpp>

#include <array>
#include <cmath>
#include <vector>

namespace tessel_test {

constexpr int32_t kSceneWidth = 640;
constexpr int32_t kSceneHeight = 480;

struct ChannelTruth {
  double projCtr[2];  // display pixels, y down
  double k[3];        // DISTORT_DPOLY3 k0, k1, k2
};

struct SceneTruth {
  double focus[2] = {600.0, 610.0};
  double eyeRotate[3] = {0.02, -0.015, 0.01};
  // red, green, blue; red and blue sit at the green centre minus their
  // sub-pixel offsets (0.5, 0) and (-0.5, 0.25).
  ChannelTruth channels[3] = {{{329.5, 230.0}, {0.21, -0.05, 0.012}},
                              {{330.0, 230.0}, {0.2, -0.05, 0.01}},
                              {{330.5, 229.75}, {0.19, -0.045, 0.008}}};
  std::array<std::array<double, 2>, 3> subpixelOffsets = {{{0.5, 0.0}, {0.0, 0.0}, {-0.5, 0.25}}};
};

inline tessel::CameraIntrinsics SceneCamera() {
  tessel::CameraIntrinsics camera;
  camera.width = 600;
  camera.height = 500;
  camera.undist_width = 600;
  camera.undist_height = 500;
  camera.focal_x = 520.0;
  camera.focal_y = 530.0;
  camera.center_x = 300.0;
  camera.center_y = 250.0;
  return camera;
}

// The normalised distortion centre of a projection centre.
inline cv::Point2d SceneCenter(const double projCtr[2]) {
  return {(projCtr[0] - kSceneWidth / 2.0) / (kSceneWidth / 2.0),
          (projCtr[1] - kSceneHeight / 2.0) / (kSceneWidth / 2.0)};
}

// The true distorted position (normalised) of a normalised display point.
inline cv::Point2d SceneDistort(const ChannelTruth& c, double xn, double yn) {
  const cv::Point2d d = SceneCenter(c.projCtr);
  const double dx = xn - d.x;
  const double dy = yn - d.y;
  const double r2 = dx * dx + dy * dy;
  const double s = 1.0 / (1.0 + c.k[0] * r2 + c.k[1] * r2 * r2 + c.k[2] * r2 * r2 * r2);
  return {d.x + s * dx, d.y + s * dy};
}

// The undistorted camera pixel that sees pattern dot (sx, sy) (y up).
inline cv::Point2d SceneCameraPixel(const SceneTruth& t, int channel, const tessel::CameraIntrinsics& camera,
                                    double sx, double sy) {
  const ChannelTruth& c = t.channels[channel];
  const double xn = (sx - kSceneWidth / 2.0) / (kSceneWidth / 2.0);
  const double yn = -(sy - kSceneHeight / 2.0) / (kSceneWidth / 2.0);
  const cv::Point2d distorted = SceneDistort(c, xn, yn);
  const double px = (distorted.x + 1.0) * kSceneWidth / 2.0;
  const double py = (kSceneWidth * distorted.y + kSceneHeight) / 2.0;
  // The ray in the y-up frame looking along -z, rotated back by -eyeRotate.
  const double seen[3] = {(px - c.projCtr[0]) / t.focus[0], -(py - c.projCtr[1]) / t.focus[1], -1.0};
  const double back[3] = {-t.eyeRotate[0], -t.eyeRotate[1], -t.eyeRotate[2]};
  double q[3];
  ceres::AngleAxisRotatePoint(back, seen, q);
  const double tx = q[0] / -q[2];
  const double ty = q[1] / q[2];
  return {tx * camera.focal_x + camera.center_x, ty * camera.focal_y + camera.center_y};
}

// A 21 x 15 grid of pattern dots spread over the display.
inline std::vector<cv::Point2d> SceneDots() {
  std::vector<cv::Point2d> dots;
  for (int j = 0; j < 15; ++j) {
    for (int i = 0; i < 21; ++i) dots.emplace_back(20.0 + 30.0 * i, 30.0 + 30.0 * j);
  }
  return dots;
}

// A calibrator holding every channel's exact pairs.
inline tessel::DisplayCalibrator SceneCalibrator(const SceneTruth& t) {
  tessel::DisplayCalibrator calibrator;
  calibrator.width = kSceneWidth;
  calibrator.height = kSceneHeight;
  calibrator.camera = SceneCamera();
  calibrator.params.subpixel_offsets = t.subpixelOffsets;
  const std::vector<cv::Point2d> dots = SceneDots();
  for (int channel = 0; channel < 3; ++channel) {
    for (const cv::Point2d& dot : dots) {
      calibrator.displayPoints[channel].push_back(dot);
      calibrator.cameraPoints[channel].push_back(SceneCameraPixel(t, channel, calibrator.camera, dot.x, dot.y));
    }
  }
  return calibrator;
}

}  // namespace tessel_test
