/*
 * Computes a fit's residual and its Jacobians with forward-mode jets. CameraSideDerivative seeds
 * the seven shared parameters and runs ProjectCameraRay once. ResidualDerivative adds a
 * display-side derivative of a width chosen from the model and merges both sides, column by
 * parameter. ProjectionByRay instead seeds the two ray components and holds every parameter fixed.
 */
#include "calibration/mapping_derivatives.h"

#include "calibration/residual_models.h"

#include <ceres/jet.h>

namespace tessel {

void CameraSideDerivative(const DisplayFit& fit, const double cameraPt[2], double pixel[2],
                          SharedParamsJacobian& byShared) {
  using SharedJet = ceres::Jet<double, kMappingSharedParams>;
  // Jet i carries derivative column i: focus 0 and 1, projCtr 2 and 3, eyeRotate 4 to 6.
  SharedJet focus[2], projCtr[2], eyeRotate[3];
  for (int i = 0; i < 2; ++i) focus[i] = SharedJet(fit.focus[i], i);
  for (int i = 0; i < 2; ++i) projCtr[i] = SharedJet(fit.projCtr[i], 2 + i);
  for (int i = 0; i < 3; ++i) eyeRotate[i] = SharedJet(fit.eyeRotate[i], 4 + i);
  const SharedJet ray[2] = {SharedJet(cameraPt[0]), SharedJet(cameraPt[1])};
  SharedJet projected[2];
  ProjectCameraRay(focus, projCtr, eyeRotate, ray, projected);
  for (int k = 0; k < 2; ++k) {
    pixel[k] = projected[k].a;
    byShared.row(k) = projected[k].v.transpose();
  }
}

void ResidualDerivative(const DisplayFit& fit, const double displayPt[2], const double cameraPt[2],
                        double residual[2], MappingJacobian& jacobian) {
  constexpr int kShared = kMappingSharedParams;
  double projected[2], distorted[2];
  SharedParamsJacobian byShared;
  CameraSideDerivative(fit, cameraPt, projected, byShared);
  DisplaySideJacobian byDisplay = DisplaySideJacobian::Zero();
  // A model that reads at most four coefficients uses the cheaper instantiation; the remaining
  // coefficient columns keep the zeros set above.
  if (DistortionCoefficientsRead(fit.kind, fit.nSplineCtrlPts) <= 4) {
    DisplaySideDerivative<4>(fit, displayPt, distorted, byDisplay);
  } else {
    DisplaySideDerivative<kDistortionCoeffCount>(fit, displayPt, distorted, byDisplay);
  }
  for (int k = 0; k < 2; ++k) {
    residual[k] = distorted[k] - projected[k];
    // focus and eyeRotate move only the camera side, the coefficients only
    // the display side.
    jacobian(k, 0) = 0.0 - byShared(k, 0);
    jacobian(k, 1) = 0.0 - byShared(k, 1);
    // projCtr moves both sides, so its columns subtract the camera side's derivative from the
    // display side's.
    jacobian(k, 2) = byDisplay(k, 0) - byShared(k, 2);
    jacobian(k, 3) = byDisplay(k, 1) - byShared(k, 3);
    for (int i = 4; i < kShared; ++i) jacobian(k, i) = 0.0 - byShared(k, i);
    for (int i = 0; i < kDistortionCoeffCount; ++i) jacobian(k, kShared + i) = byDisplay(k, 2 + i);
  }
}

Eigen::Matrix2d ProjectionByRay(const DisplayFit& fit, const double cameraPt[2]) {
  using RayJet = ceres::Jet<double, 2>;
  const RayJet focus[2] = {RayJet(fit.focus[0]), RayJet(fit.focus[1])};
  const RayJet projCtr[2] = {RayJet(fit.projCtr[0]), RayJet(fit.projCtr[1])};
  const RayJet eyeRotate[3] = {RayJet(fit.eyeRotate[0]), RayJet(fit.eyeRotate[1]), RayJet(fit.eyeRotate[2])};
  const RayJet ray[2] = {RayJet(cameraPt[0], 0), RayJet(cameraPt[1], 1)};
  RayJet pixel[2];
  ProjectCameraRay(focus, projCtr, eyeRotate, ray, pixel);
  Eigen::Matrix2d m;
  // Row k holds display pixel k's derivative by the ray's x and y.
  m << pixel[0].v[0], pixel[0].v[1], pixel[1].v[0], pixel[1].v[1];
  return m;
}

}  // namespace tessel
