// Fitting the inverse of a distortion model.
//
// The inverse is a DISTORT_BSPLINE model with 16 control values that maps a
// forward model's output back to its input, fitted by nonlinear least
// squares over the forward model's radius range widened by a 50 % guard band.
//
// The forward model's radial profile f(r) is the distorted height of the
// point (0, r), centre ignored. With R = sqrt(forward.r2max), the fitted
// radius, the guard band reaches the distorted radius T = 1.5 f(R), and the
// fit covers the radii r up to the guard-band radius: the smallest positive
// r with f(r) = T such that f rises all the way from 0 to r (a scan in steps
// of R / 512 brackets it, bisection refines it). A profile that stops rising
// first, turns non-finite, or has not reached T by 64 R has no such radius:
// the model cannot be inverted over its range.
//
// The 160 samples lie on the ray above the centre: 107 evenly spaced from
// radius 0 to R, both included, and 53 evenly spaced beyond R up to the
// guard-band radius (for a clamped model, whose guard-band radius is 1.5 R,
// all 160 are evenly spaced). Those beyond R weigh 1/1000 of the others:
// they keep the outer control values determined and the inverse rising, and
// no more. A clamped forward model turns linear at R, a break of slope that
// no cubic spline follows; weighted alike, the guard band pulled the fit off
// by pixels along the edge of the fitted area (and by hundredths of a pixel
// well inside it). So weighted, the fit holds inside R and beyond it
// continues the profile smoothly rather than along the clamp's straight
// line, parting from that line as the unclamped model does (on a lens like
// the rig's, by about 3 display pixels at 1 % beyond R).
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
// covers distorted radii up to T and has r2max T^2, the forward centre and
// clampR2 set. False when there is no guard-band radius (an error line says
// why; inverse left unchanged) or when the fit does not converge (inverse set
// to the default model). A forward model with r2max 0 has nothing to invert
// over: its guard-band radius is 0 and the fit fails.
bool InvertDistortionModel(const Distortion_Model& forward, Distortion_Model& inverse);

}  // namespace tessel
