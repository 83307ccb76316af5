// Scenes for the rig's tests: a small eye and camera that render in a
// fraction of a second, and an eye record made from a ground truth.
#pragma once

#include "camera/undistorted_size.h"
#include "headset/eye_config.h"
#include "rig/rig_scene.h"

#include <cmath>

namespace tessel_test {

inline tessel::Distortion_Model rigTestDpoly3(double k0, double k1, double k2) {
  tessel::Distortion_Model model;
  model.type = tessel::DISTORT_DPOLY3;
  model.coeffs[0] = k0;
  model.coeffs[1] = k1;
  model.coeffs[2] = k2;
  model.clampR2 = false;
  return model;
}

// A 400 x 300 eye with the default eye's kind of lens, seen by a 640 x 480
// camera with a barrel lens.
// A 400 x 300 eye without rotation, focus (500, 400), projection centre
// (210, 140), red offset (-0.5, 0.25), every channel DPOLY3 with k0 only.
inline tessel::RigTruth rigTestSmallEye(double k0) {
  tessel::RigTruth truth;
  truth.displayWidth = 400;
  truth.displayHeight = 300;
  truth.focus[0] = 500.0;
  truth.focus[1] = 400.0;
  truth.projCtr[0] = 210.0;
  truth.projCtr[1] = 140.0;
  truth.subpixelOffsets[0][0] = -0.5;
  truth.subpixelOffsets[0][1] = 0.25;
  for (tessel::Distortion_Model& model : truth.models) model = rigTestDpoly3(k0, 0.0, 0.0);
  return truth;
}

inline tessel::RigScene smallRigScene(int32_t dots = 60) {
  tessel::RigScene scene;
  tessel::RigTruth& truth = scene.truth;
  truth = tessel::defaultRigTruth();
  truth.displayWidth = 400;
  truth.displayHeight = 300;
  truth.focus[0] = 330.0;
  truth.focus[1] = 333.0;
  truth.projCtr[0] = 204.5;
  truth.projCtr[1] = 147.25;
  truth.eyeRotate[0] = 0.01;
  truth.eyeRotate[1] = -0.015;
  truth.eyeRotate[2] = 0.005;
  tessel::CameraIntrinsics& camera = scene.camera;
  camera.width = 640;
  camera.height = 480;
  camera.undist_width = 640;
  camera.undist_height = 480;
  camera.focal_x = 300.0;
  camera.focal_y = 300.5;
  camera.center_x = 321.7;
  camera.center_y = 238.2;
  camera.distort.type = tessel::DISTORT_POLY2_TANGENT;
  camera.distort.coeffs[0] = -0.11;
  camera.distort.coeffs[1] = 0.025;
  camera.distort.coeffs[2] = 0.0004;
  camera.distort.coeffs[3] = -0.0003;
  tessel::ComputeUndistortedSize(camera);
  scene.pattern = tessel::makeRigPattern(truth, dots);
  return scene;
}

// Rodrigues' formula, row-major: the rotation by angle |w| about w.
inline void rigTestRotation(const double w[3], double m[3][3]) {
  const double theta = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (theta == 0.0) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
    }
    return;
  }
  const double k[3] = {w[0] / theta, w[1] / theta, w[2] / theta};
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double cross[3][3] = {{0.0, -k[2], k[1]}, {k[2], 0.0, -k[0]}, {-k[1], k[0], 0.0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = (i == j ? c : 0.0) + s * cross[i][j] + (1.0 - c) * k[i] * k[j];
  }
}

// The eye record an exact calibration of the truth stores: the projection
// matrix of its focus and projection centre, eye_to_head the inverse of its
// rotation, and per channel its model about the channel's projection centre.
inline tessel::EyeConfig rigTestEyeFromTruth(const tessel::RigTruth& truth) {
  tessel::EyeConfig eye;
  const double w = truth.displayWidth;
  const double h = truth.displayHeight;
  eye.intrinsics[0] = {static_cast<float>(2.0 * truth.focus[0] / w), 0.0f,
                       static_cast<float>(1.0 - 2.0 * truth.projCtr[0] / w)};
  eye.intrinsics[1] = {0.0f, static_cast<float>(2.0 * truth.focus[1] / h),
                       static_cast<float>(2.0 * truth.projCtr[1] / h - 1.0)};
  eye.intrinsics[2] = {0.0f, 0.0f, -1.0f};
  double rotation[3][3];
  rigTestRotation(truth.eyeRotate, rotation);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) eye.eye_to_head[i][j] = static_cast<float>(rotation[j][i]);
  }
  eye.eye_to_head_present = true;
  tessel::Distortion_Model* models[3] = {&eye.distortion_red, &eye.distortion, &eye.distortion_blue};
  for (int c = 0; c < 3; ++c) {
    *models[c] = truth.models[c];
    const double px = truth.projCtr[0] - truth.subpixelOffsets[c][0];
    const double py = truth.projCtr[1] - truth.subpixelOffsets[c][1];
    models[c]->center[0] = (px - w / 2.0) * 2.0 / w;
    models[c]->center[1] = (py - h / 2.0) * 2.0 / w;
    models[c]->clampR2 = false;
  }
  return eye;
}

}  // namespace tessel_test
