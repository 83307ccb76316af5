// FullResidualBlock (residual_blocks.h).
#include "calibration/residual_blocks.h"

#include "calibration/residual_models.h"

namespace tessel {

// Builds one pair's block with focus, projCtr, eyeRotate and coefficients all varying, taking
// model and panel size from the fit.
ceres::CostFunction* FullResidualBlock(const DisplayFit& fit, const double displayPt[2], const double cameraPt[2]) {
  return Resid_FocusPctrEyeCoeffsDctr<PolyDistorter>::Create(fit.kind, fit.nSplineCtrlPts, fit.r2max, displayPt,
                                                             cameraPt, fit.width, fit.height);
}

}  // namespace tessel
