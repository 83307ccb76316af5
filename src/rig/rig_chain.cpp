/*
 * Gathers one colour channel's part of the rig's optical chain and maps along it. A display pixel
 * goes through panel coordinates and the channel's display distortion to a seen pixel. The eye's
 * pinhole model and the inverse eye rotation then turn that pixel into a camera ray. The camera
 * functions turn such a ray into an undistorted or a sensor pixel. The mappings only read the
 * chain that rigChannelChain returns.
 */
#include "rig/rig_chain.h"

#include "calibration/residual_models.h"
#include "camera/lens_pixel.h"
#include "geometry/panel_units.h"
#include "geometry/vector_math.h"

namespace tessel {

RigChannelChain rigChannelChain(const RigTruth& truth, int channel) {
  RigChannelChain chain;
  chain.width = truth.displayWidth;
  chain.height = truth.displayHeight;
  const Distortion_Model& model = truth.models[channel];
  chain.type = model.type;
  chain.nSplineCtrlPts = model.nSplineCtrlPts;
  chain.r2max = model.r2max;
  // Every slot is copied whatever the distortion type, so unused slots carry over unchanged.
  for (int k = 0; k < kDistortionCoeffCount; ++k) chain.coeffs[k] = model.coeffs[k];
  rigChannelProjCtr(truth, channel, chain.projCtr);
  chain.focus[0] = truth.focus[0];
  chain.focus[1] = truth.focus[1];
  // The inverse rotation is the rotation about the same axis by the
  // opposite angle.
  chain.cameraFromEye = rotationFromAngleAxis({-truth.eyeRotate[0], -truth.eyeRotate[1], -truth.eyeRotate[2]});
  return chain;
}

void rigSeenPixel(const RigChannelChain& chain, double X, double Y, double& px, double& py) {
  double displayPt[2];
  panelFromDisplayPixel(X, Y, chain.width, chain.height, displayPt[0], displayPt[1]);
  double pixel[2];
  DistortDisplayPoint(chain.type, chain.nSplineCtrlPts, chain.r2max, chain.width, chain.height,
                      displayPt, chain.projCtr, chain.coeffs, pixel);
  px = pixel[0];
  py = pixel[1];
}

bool rigCameraRayOfSeenPixel(const RigChannelChain& chain, double px, double py, double& tx, double& ty) {
  // The eye looks down -z; the pixel's offset from the projection centre is divided by focus, and
  // y is negated so that up is positive.
  const Vec3d eye{(px - chain.projCtr[0]) / chain.focus[0], -(py - chain.projCtr[1]) / chain.focus[1], -1.0};
  const Vec3d camera = multiply(chain.cameraFromEye, eye);
  // Rejects rays on or behind the camera's plane; written as a negation so that a NaN depth also
  // fails.
  if (!(camera.z < 0.0)) return false;
  tx = camera.x / -camera.z;
  // With camera.z negative, x over -z keeps its sign while y over z flips it, so ty grows downward
  // as the header states.
  ty = camera.y / camera.z;
  return true;
}

bool rigCameraRay(const RigChannelChain& chain, double X, double Y, double& tx, double& ty) {
  double px = 0.0;
  double py = 0.0;
  rigSeenPixel(chain, X, Y, px, py);
  return rigCameraRayOfSeenPixel(chain, px, py, tx, ty);
}

void rigUndistortedPixel(const CameraIntrinsics& camera, double tx, double ty, double& u, double& v) {
  // Uses center_x/center_y directly with no lens model, unlike rigSensorPixel, which goes through
  // the distortion and the distorted centre.
  u = camera.center_x + camera.focal_x * tx;
  v = camera.center_y + camera.focal_y * ty;
}

void rigSensorPixel(const CameraIntrinsics& camera, double tx, double ty, double& sx, double& sy) {
  const LensPixel<-1> lens{camera.distort, camera.focal_x, camera.focal_y, distortedCenterX(camera),
                           distortedCenterY(camera)};
  lens(tx, ty, sx, sy);
}

}  // namespace tessel
