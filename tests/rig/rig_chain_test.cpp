// The rig's optical chain: hand-computed mappings, and the calibration's own
// residual model vanishing on what the rig projects.
#include "rig/rig_chain.h"
#include "rig/rig_scene.h"

#include "calibration/residual_models.h"
#include "rig_test_scenes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;

namespace {

// A 400 x 300 eye without rotation whose green model is DPOLY3 with k0 = 0.1,
// seen by a camera without lens distortion.
RigTruth handTruth() { return tessel_test::rigTestSmallEye(0.1); }

CameraIntrinsics handCamera() {
  CameraIntrinsics camera;
  camera.width = camera.undist_width = 1280;
  camera.height = camera.undist_height = 960;
  camera.focal_x = camera.focal_y = 800.0;
  camera.center_x = 640.0;
  camera.center_y = 480.0;
  camera.distort.type = DISTORT_DPOLY3;
  return camera;
}

TEST(RigChain, MapsByHand) {
  // Green: centre d = (0.05, -0.05); the point (310, 140) normalises to
  // (0.55, -0.05), 0.5 right of d, so rho = 0.25 and the factor 1 / 1.025:
  // seen at x = 200 (1.05 + 0.5 / 1.025) = 307.5609756097561, y = 140,
  // ray tangent (307.5609756097561 - 210) / 500, pixel 640 + 800 tangent.
  const RigTruth truth = handTruth();
  const CameraIntrinsics camera = handCamera();
  double tx = 0.0, ty = 0.0, u = 0.0, v = 0.0;
  ASSERT_TRUE(rigCameraRay(rigChannelChain(truth, 1), 310.0, 140.0, tx, ty));
  rigUndistortedPixel(camera, tx, ty, u, v);
  EXPECT_NEAR(u, 796.0975609756098, 1e-9);
  EXPECT_NEAR(v, 480.0, 1e-9);

  // Red, offset (-0.5, 0.25): projection centre (210.5, 139.75), centre
  // d = (0.0525, -0.05125); relative point (0.4975, 0.00125), rho =
  // 0.24750781..., seen at (307.596778866203, 139.99396175594524); ray
  // ((P.x - 210.5) / 500, (P.y - 139.75) / 400).
  ASSERT_TRUE(rigCameraRay(rigChannelChain(truth, 0), 310.0, 140.0, tx, ty));
  rigUndistortedPixel(camera, tx, ty, u, v);
  EXPECT_NEAR(u, 795.3548461859248, 1e-9);
  EXPECT_NEAR(v, 480.4879235118905, 1e-9);

  // A lens-free camera puts the sensor pixel where the undistorted one is.
  double sx = 0.0, sy = 0.0;
  rigSensorPixel(camera, tx, ty, sx, sy);
  EXPECT_NEAR(sx, u, 1e-9);
  EXPECT_NEAR(sy, v, 1e-9);
}

TEST(RigChain, RayTurnedAwayFromTheCameraIsRefused) {
  RigTruth truth = handTruth();
  truth.eyeRotate[1] = 3.0;  // about 172 degrees: the view axis points back
  double tx = 0.0, ty = 0.0;
  EXPECT_FALSE(rigCameraRay(rigChannelChain(truth, 1), 200.0, 150.0, tx, ty));
}

// The truth must be an exact solution of the calibration's fit: at the true
// focus, channel projection centre, rotation and coefficients, the residual
// of every dot the rig projects vanishes, for several model kinds.
TEST(RigChain, TruthIsAnExactSolutionOfTheResidualModel) {
  Distortion_Model tilt = tessel_test::rigTestDpoly3(-0.05, -0.01, 0.002);
  tilt.type = DISTORT_DPOLY4_QUADRATIC_TILT;
  tilt.coeffs[4] = 0.0004;
  tilt.coeffs[6] = 0.01;
  tilt.coeffs[10] = -0.008;
  Distortion_Model spline;
  spline.type = DISTORT_BSPLINE;
  spline.r2max = 2.5;
  const double controls[8] = {1.0, 1.01, 1.03, 1.06, 1.1, 1.15, 1.21, 1.28};
  for (int k = 0; k < 8; ++k) spline.coeffs[k] = controls[k];
  const Distortion_Model kinds[] = {defaultRigTruth().models[1], tilt, spline};

  for (const Distortion_Model& kind : kinds) {
    RigScene scene = defaultRigScene();
    for (Distortion_Model& model : scene.truth.models) model = kind;
    const RigTruth& truth = scene.truth;
    for (int c = 0; c < 3; ++c) {
      const double projCtr[2] = {truth.projCtr[0] - truth.subpixelOffsets[c][0],
                                 truth.projCtr[1] - truth.subpixelOffsets[c][1]};
      double worst = 0.0;
      for (size_t i = 0; i < scene.pattern.dots.size(); ++i) {
        ImageDot dot;
        ASSERT_TRUE(rigProjectDot(scene, c, i, dot));
        const PatternDot& p = scene.pattern.dots[i];
        const double w = truth.displayWidth;
        const double h = truth.displayHeight;
        const double displayPt[2] = {(p.x - w / 2.0) * 2.0 / w, -(p.y - h / 2.0) * 2.0 / w};
        const double cameraPt[2] = {(dot.x - scene.camera.center_x) / scene.camera.focal_x,
                                    (dot.y - scene.camera.center_y) / scene.camera.focal_y};
        const Resid_FocusPctrEyeCoeffsDctr<PolyDistorter> residual(kind.type, kind.nSplineCtrlPts, kind.r2max,
                                                                   displayPt, cameraPt, truth.displayWidth,
                                                                   truth.displayHeight);
        double r[2];
        residual(truth.focus, projCtr, truth.eyeRotate, kind.coeffs, r);
        worst = std::max(worst, std::hypot(r[0], r[1]));
      }
      EXPECT_LT(worst, 1e-9) << DistortionTypeToString(kind.type) << ", channel " << c;
    }
  }
}

}  // namespace
