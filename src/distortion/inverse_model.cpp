#include "distortion/inverse_model.h"

#include <ceres/ceres.h>

#include <cmath>
#include <cstdio>

namespace tessel {
namespace {

// The guard band widens the forward image of the model's radius limit.
constexpr double kGuardBandFactor = 1.5;
// Radius scan: steps of the fitted radius / 512, up to 64 fitted radii.
constexpr double kScanStepsPerRadius = 512.0;
constexpr double kScanRadii = 64.0;
constexpr int kBisectionSteps = 100;

constexpr int kInverseControlPoints = 16;
constexpr int kSampleCount = 160;
// Samples from the centre to the fitted radius, both included; the others
// lie evenly beyond it, the last on the guard-band radius. Two thirds, as the
// clamped kinds' guard-band radius is 1.5 times the fitted radius: for them
// the samples are evenly spaced.
constexpr int kFittedSampleCount = 107;
constexpr int kSolverIterations = 20;
// Weight of the samples beyond the fitted radius.
constexpr double kGuardBandWeight = 1e-3;

// The model's radial profile: the distorted height of the point (0, r),
// centre ignored.
struct RadialProfile {
  Distortion_Model model;

  double operator()(double r) const {
    double x = 0.0;
    double y = r;
    const double origin[2] = {0.0, 0.0};
    DistortPoint(model.type, model.nSplineCtrlPts, model.clampR2, x, y, model.coeffs, origin, model.r2max);
    return y;
  }
};

// The smallest positive radius with profile(radius) = target over which the
// profile rises from 0, found by a scan from 0 in steps of step and
// bisection in the bracketing step. A target of 0 is reached at radius 0.
// False, after an error line, when the profile stops rising, turns
// non-finite or stays below the target up to `limit`.
bool findGuardBandRadius(const RadialProfile& profile, double target, double step, double limit, double& radius) {
  if (target == 0.0) {
    radius = 0.0;
    return true;
  }
  if (!(target > 0.0) || !std::isfinite(target) || !(step > 0.0)) {
    std::printf("ERROR:  The distortion model's image of its radius limit is not a positive number (%g).\n", target);
    return false;
  }
  double low = 0.0;
  double lowValue = profile(0.0);
  for (double r = step; r <= limit + 0.5 * step; r += step) {
    const double value = profile(r);
    if (!std::isfinite(value)) {
      std::printf("ERROR:  The distortion model is not finite at radius %f.\n", r);
      return false;
    }
    if (value >= target) {
      double high = r;
      for (int i = 0; i < kBisectionSteps && low < high; ++i) {
        const double middle = 0.5 * (low + high);
        if (middle <= low || middle >= high) break;
        if (profile(middle) < target) {
          low = middle;
        } else {
          high = middle;
        }
      }
      radius = high;
      return true;
    }
    if (!(value > lowValue)) {
      std::printf(
          "ERROR:  The distortion model stops rising at radius %f (image %f) before its image reaches the guard "
          "band at %f: it cannot be inverted there.\n",
          low, lowValue, target);
      return false;
    }
    low = r;
    lowValue = value;
  }
  std::printf("ERROR:  No radius up to %f has its image at the guard band (%f).\n", limit, target);
  return false;
}

}  // namespace

bool InvertDistortionModel(const Distortion_Model& forward, Distortion_Model& inverse) {
  RadialProfile profile{forward};
  profile.model.center[0] = 0.0;
  profile.model.center[1] = 0.0;

  const double originalRadius = std::sqrt(forward.r2max);
  const double target = kGuardBandFactor * profile(originalRadius);
  const double step = originalRadius / kScanStepsPerRadius;
  double radius = 0.0;
  if (!findGuardBandRadius(profile, target, step, kScanRadii * originalRadius, radius)) {
    std::printf("ERROR: Inverse calculation to determine guard band limits failed.\n");
    return false;
  }
  std::printf("Original radius=%lf, expanded radius=%lf, inverse check %lf / %lf\n", originalRadius, radius,
              profile(radius), target);

  Distortion_Model fitted;
  fitted.type = DISTORT_BSPLINE;
  fitted.nSplineCtrlPts = kInverseControlPoints;
  fitted.r2max = target * target;
  fitted.center[0] = forward.center[0];
  fitted.center[1] = forward.center[1];
  fitted.clampR2 = true;
  for (double& c : fitted.coeffs) c = 1.0;

  ceres::Problem problem;
  const double fittedStep = originalRadius / (kFittedSampleCount - 1);
  const double guardStep = (radius - originalRadius) / (kSampleCount - kFittedSampleCount);
  for (int i = 0; i < kSampleCount; ++i) {
    const bool inGuardBand = i >= kFittedSampleCount;
    const double sampleRadius =
        inGuardBand ? originalRadius + (i - kFittedSampleCount + 1) * guardStep : i * fittedStep;
    const double sampleX = forward.center[0];
    const double sampleY = forward.center[1] + sampleRadius;
    double x = sampleX;
    double y = sampleY;
    DistortPoint(forward, x, y);
    problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<InverseDistortionResidualCalculator, 2, kDistortionCoeffCount>(
            new InverseDistortionResidualCalculator(sampleX, sampleY, x, y, fitted)),
        inGuardBand ? new ceres::ScaledLoss(nullptr, kGuardBandWeight * kGuardBandWeight, ceres::TAKE_OWNERSHIP)
                    : nullptr,
        fitted.coeffs);
  }

  ceres::Solver::Options options;
  options.max_num_iterations = kSolverIterations;
  options.linear_solver_type = ceres::ITERATIVE_SCHUR;
  options.minimizer_progress_to_stdout = true;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  std::printf("%s\n", summary.BriefReport().c_str());

  if (summary.termination_type != ceres::CONVERGENCE) {
    std::printf("ERROR:  Distortion model inverse solve did not converge.\n");
    inverse = Distortion_Model();
    return false;
  }
  std::printf("\nSolved, final cost (RMSE) = %.3g\n", std::sqrt(2.0 * summary.final_cost / (2 * kSampleCount)));
  inverse = fitted;
  return true;
}

}  // namespace tessel
