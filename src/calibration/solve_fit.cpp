// One solve of the display model: the problem built from the fit's pairs.
#include "calibration/display_fit.h"

#include "calibration/residual_blocks.h"
#include "support/console.h"

#include <ceres/loss_function.h>
#include <ceres/problem.h>

#include <cstdio>

namespace tessel {

bool SolveFit(DisplayFit& fit, SolveKind solveKind, bool verbose, double r2Limit) {
  if (solveKind != kSolveAll && solveKind != kSolveCoeffs) {
    consolePrintf("ERROR:  Invalid dist type / solve type combination.\n");
    return false;
  }

  // The problem owns its cost functions and the one loss they share.
  ceres::Problem problem;
  double center[2];
  FitCenter(fit, center);
  ceres::LossFunction* loss = fit.useLoss ? new ceres::CauchyLoss(fit.lossParameter) : nullptr;

  // The spline's control values restart from the identity at every solve.
  if (fit.kind == DISTORT_BSPLINE) {
    for (int32_t i = 0; i < fit.nSplineCtrlPts && i < kDistortionCoeffCount; ++i) fit.coeffs[i] = 1.0;
  }

  for (size_t j = 0; j < fit.displayPoints.size(); ++j) {
    const double displayPt[2] = {fit.displayPoints[j].x, fit.displayPoints[j].y};
    const double cameraPt[2] = {fit.cameraPoints[j].x, fit.cameraPoints[j].y};
    if (r2Limit != 0.0) {
      const double dx = displayPt[0] - center[0];
      const double dy = displayPt[1] - center[1];
      if (dx * dx + dy * dy > r2Limit) continue;
    }
    if (solveKind == kSolveAll) {
      problem.AddResidualBlock(FullResidualBlock(fit, displayPt, cameraPt), loss, fit.focus, fit.projCtr,
                               fit.eyeRotate, fit.coeffs);
    } else {
      problem.AddResidualBlock(CoefficientsResidualBlock(fit, displayPt, cameraPt), loss, fit.coeffs);
    }
  }
  // With no residual block the problem never takes the loss.
  if (problem.NumResidualBlocks() == 0) delete loss;

  double rmse = 0.0;
  if (!RunSolver(problem, verbose, rmse, &fit.lastSolve)) return false;
  ComputeR2Range(fit);
  return true;
}

}  // namespace tessel
