#include "distortion/inverse_model.h"

#include <ceres/ceres.h>

#include <cmath>
#include <cstdio>

namespace tessel {
namespace {

// The guard band widens the forward image of the model's radius limit.
constexpr double kGuardBandFactor = 1.5;
// Radius search: step limit, tolerance (1/34560) and probe step (0.001),
// both in single precision.
constexpr int kRadiusSearchSteps = 63;
constexpr double kRadiusTolerance = static_cast<double>(1.0f / 34560.0f);
constexpr double kRadiusProbe = static_cast<double>(0.001f);

constexpr int kInverseControlPoints = 16;
constexpr int kSampleCount = 160;
constexpr int kSolverIterations = 20;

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

// Secant search for the radius r with profile(r) = target, started at
// r = target. False when 63 updates do not bring it within the tolerance.
bool findRadius(const RadialProfile& profile, double target, double& radius) {
  double r = target;
  for (int step = 0; step < kRadiusSearchSteps; ++step) {
    const double value = profile(r);
    const double error = target - value;
    if (std::fabs(error) <= kRadiusTolerance) {
      radius = r;
      return true;
    }
    const double h = r < 0.5 ? kRadiusProbe : -kRadiusProbe;
    const double probe = profile(r + h);
    if (probe != value) {
      r += h * error / (probe - value);
    } else {
      r += h / 2;
    }
  }
  return false;
}

}  // namespace

bool InvertDistortionModel(const Distortion_Model& forward, Distortion_Model& inverse) {
  RadialProfile profile{forward};
  profile.model.center[0] = 0.0;
  profile.model.center[1] = 0.0;

  const double originalRadius = std::sqrt(forward.r2max);
  const double target = kGuardBandFactor * profile(originalRadius);
  double radius = 0.0;
  if (!findRadius(profile, target, radius)) {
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
  const double step = radius * (1.0 / (kSampleCount - 1));
  for (int i = 0; i < kSampleCount; ++i) {
    const double sampleX = forward.center[0];
    const double sampleY = forward.center[1] + i * step;
    double x = sampleX;
    double y = sampleY;
    DistortPoint(forward, x, y);
    problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<InverseDistortionResidualCalculator, 2, kDistortionCoeffCount>(
            new InverseDistortionResidualCalculator(sampleX, sampleY, x, y, fitted)),
        nullptr, fitted.coeffs);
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
