// Fitting the inverse of a distortion model.
//
// The inverse is a DISTORT_BSPLINE model with 16 control values that maps a
// forward model's output back to its input, fitted by nonlinear least
// squares over the forward model's radius range widened by a 50 % guard band.
#pragma once

#include "distortion/distort_point.h"
#include "distortion/distortion_model.h"

namespace tessel {

// One residual of the inverse fit: the inverse model (the solver's 16
// coefficients, with the type, spline count, centre and r2max of `model`,
// never clamped) applied to the source point should land on the target.
// Used as ceres::AutoDiffCostFunction<InverseDistortionResidualCalculator, 2, 16>.
struct InverseDistortionResidualCalculator {
  InverseDistortionResidualCalculator(double targetX, double targetY, double sourceX, double sourceY,
                                      const Distortion_Model& inverseModel)
      : target{targetX, targetY}, source{sourceX, sourceY}, model(inverseModel) {}

  template <typename T>
  bool operator()(const T* coeffs, T* residuals) const {
    T x(source[0]);
    T y(source[1]);
    const T center[2] = {T(model.center[0]), T(model.center[1])};
    DistortPoint(model.type, model.nSplineCtrlPts, false, x, y, coeffs, center, model.r2max);
    residuals[0] = x - T(target[0]);
    residuals[1] = y - T(target[1]);
    return true;
  }

  double target[2];  // a sample point before distortion
  double source[2];  // the forward model's image of it
  Distortion_Model model;
};

// Fits the inverse of `forward` into `inverse`, printing progress, the
// solver's iterations and its brief report on standard output. The inverse
// covers distorted radii up to T = 1.5 times the forward image of
// sqrt(forward.r2max) and has r2max T^2, the forward centre and clampR2 set.
// False when no radius maps onto T (inverse left unchanged) or when the fit
// does not converge (inverse set to the default model).
bool InvertDistortionModel(const Distortion_Model& forward, Distortion_Model& inverse);

}  // namespace tessel
