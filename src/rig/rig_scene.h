// What the virtual capture rig photographs: a dot pattern on one headset eye
// (the ground truth of its optics) seen by a calibrated camera.
#pragma once

#include "calibration/image_dot.h"
#include "camera/camera_intrinsics.h"
#include "dots/dot_pattern.h"
#include "rig/rig_truth.h"

#include <cstdint>
#include <string>

namespace tessel {

struct RigScene {
  DotPattern pattern;      // resolution equal to the truth's display
  RigTruth truth;
  CameraIntrinsics camera;  // as the calibration holds it: undistorted size computed
};

constexpr int32_t kDefaultRigDotCount = 1000;

// A 2448 x 2048 machine-vision camera with a barrel lens of about
// 110 x 100 degrees, its principal point slightly off the sensor centre.
CameraIntrinsics defaultRigCamera();

// The dart-throwing pattern of `count` dots (ordered from the display centre
// outward, as /makedotpattern makes it) for the truth's display.
DotPattern makeRigPattern(const RigTruth& truth, int32_t count);

// The built-in scene: defaultRigTruth, defaultRigCamera and a pattern of
// kDefaultRigDotCount dots.
RigScene defaultRigScene();

// Narrows the camera's view by `pixels` on every side of the sensor (the
// optics stay; the principal point keeps its place on the scene), so that
// dots near the edge are cut. False, camera unchanged, when less than 16
// pixels a side would remain.
bool cutRigCameraView(CameraIntrinsics& camera, int32_t pixels);

// Checks that the pattern fits the truth's display and the camera can be
// rendered: a sensor of 1 ... kMaxCameraImageSide pixels a side with
// positive focal lengths. False with an error line otherwise.
bool checkRigScene(const RigScene& scene);

// The camera part of checkRigScene.
bool checkRigCamera(const CameraIntrinsics& camera);

// Where the calibration should find pattern dot `index` of channel
// `channel`: the nominal dot position carried along the chain to the
// camera's undistorted image. False when the ray misses the camera.
// The rendered disc is centred on the display pixel that holds the dot
// position; for patterns with dots at pixel centres (dart throwing) that is
// the position itself.
bool rigProjectDot(const RigScene& scene, int channel, size_t index, ImageDot& dot);

}  // namespace tessel
