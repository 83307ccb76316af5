// CoefficientsResidualBlock (residual_blocks.h).
#include "calibration/residual_blocks.h"

#include "calibration/residual_models.h"

namespace tessel {

// Builds one pair's block for the final fit, varying only the 16 coefficients, while focus,
// projCtr and eyeRotate are copied from the fit at call time.
ceres::CostFunction* CoefficientsResidualBlock(const DisplayFit& fit, const double displayPt[2],
                                               const double cameraPt[2]) {
  return Resid_Coeffs<PolyDistorter>::Create(fit.kind, fit.nSplineCtrlPts, fit.r2max, displayPt, cameraPt, fit.width,
                                             fit.height, fit.focus, fit.projCtr, fit.eyeRotate);
}

}  // namespace tessel
