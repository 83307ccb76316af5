/*
 * Builds and checks the rig's scene: a default camera with polynomial and tangential distortion, a
 * dart-thrown dot pattern sized to the ground truth's display, and the checks that tie them
 * together, each printing an error line and returning false on failure. rigProjectDot carries one
 * pattern dot along a channel's optical chain to undistorted camera pixels.
 */
#include "rig/rig_scene.h"

#include "camera/camera_file.h"
#include "camera/undistorted_size.h"
#include "dots/dart_throwing.h"
#include "rig/rig_chain.h"

#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

// A cropped view keeps at least this many pixels a side.
constexpr int32_t kMinCutViewSide = 16;

}  // namespace

CameraIntrinsics defaultRigCamera() {
  CameraIntrinsics camera;
  camera.interface = "virtual capture rig";
  camera.width = 2448;
  camera.height = 2048;
  // The undistorted size is set to the sensor size before ComputeUndistortedSize is run on the
  // finished intrinsics.
  camera.undist_width = camera.width;
  camera.undist_height = camera.height;
  camera.focal_x = 950.0;
  camera.focal_y = 950.5;
  camera.center_x = 1226.3;
  camera.center_y = 1021.8;
  camera.distort.type = DISTORT_POLY2_TANGENT;
  camera.distort.coeffs[0] = -0.11;
  camera.distort.coeffs[1] = 0.025;
  camera.distort.coeffs[2] = 0.0004;
  camera.distort.coeffs[3] = -0.0003;
  ComputeUndistortedSize(camera);
  return camera;
}

DotPattern makeRigPattern(const RigTruth& truth, int32_t count) {
  DotPattern pattern;
  const int32_t w = truth.displayWidth;
  const int32_t h = truth.displayHeight;
  throwDarts(pattern, w, h, count, dotPatternMargin(w, h), nullptr);
  // After throwing, the dots are ordered by their distance from the centre.
  sortDotsByCentreDistance(pattern);
  return pattern;
}

RigScene defaultRigScene() {
  RigScene scene;
  scene.truth = defaultRigTruth();
  scene.camera = defaultRigCamera();
  scene.pattern = makeRigPattern(scene.truth, kDefaultRigDotCount);
  return scene;
}

bool cutRigCameraView(CameraIntrinsics& camera, int32_t pixels) {
  // Removes `pixels` from every edge. The products are taken in 64 bits, so a large count cannot
  // overflow; 2448 x 2048 cut by 100 becomes 2248 x 1848, with the centre at 1126.3, 921.8.
  if (pixels < 0 || camera.width - 2 * int64_t(pixels) < kMinCutViewSide ||
      camera.height - 2 * int64_t(pixels) < kMinCutViewSide) {
    return false;
  }
  // The undistorted size is reset before the resize and computed again from the cropped
  // intrinsics.
  ResetUndistortedSize(camera);
  camera.width -= 2 * pixels;
  camera.height -= 2 * pixels;
  camera.center_x -= pixels;
  camera.center_y -= pixels;
  camera.undist_width = camera.width;
  camera.undist_height = camera.height;
  ComputeUndistortedSize(camera);
  return true;
}

bool checkRigScene(const RigScene& scene) {
  if (!checkRigTruth(scene.truth, "scene")) return false;
  if (scene.pattern.width != scene.truth.displayWidth || scene.pattern.height != scene.truth.displayHeight) {
    std::printf("ERROR:  The dot pattern is for a %d x %d display but the ground truth's display is %d x %d.\n",
                scene.pattern.width, scene.pattern.height, scene.truth.displayWidth, scene.truth.displayHeight);
    return false;
  }
  return checkRigCamera(scene.camera);
}

bool checkRigCamera(const CameraIntrinsics& camera) {
  // The form !(focal > 0) also refuses NaN focal lengths.
  if (camera.width < 1 || camera.width > kMaxCameraImageSide || camera.height < 1 ||
      camera.height > kMaxCameraImageSide || !(camera.focal_x > 0.0) || !(camera.focal_y > 0.0) ||
      !std::isfinite(camera.focal_x) || !std::isfinite(camera.focal_y)) {
    std::printf("ERROR:  The rig needs a camera of 1 to %d pixels a side with positive focal lengths.\n",
                kMaxCameraImageSide);
    return false;
  }
  return true;
}

bool rigProjectDot(const RigScene& scene, int channel, size_t index, ImageDot& dot) {
  const RigChannelChain chain = rigChannelChain(scene.truth, channel);
  const PatternDot& patternDot = scene.pattern.dots[index];
  double tx = 0.0;
  double ty = 0.0;
  // Pattern coordinates have y up; the chain takes height - y, measured downward.
  if (!rigCameraRay(chain, patternDot.x, scene.pattern.height - patternDot.y, tx, ty)) return false;
  rigUndistortedPixel(scene.camera, tx, ty, dot.x, dot.y);
  return true;
}

}  // namespace tessel
