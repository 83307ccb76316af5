// The definition of DisplaySideDerivative (mapping_derivatives.h), included
// only by the files that make its widths, one width each.
#pragma once

#include "calibration/mapping_derivatives.h"
#include "calibration/residual_models.h"

#include <ceres/jet.h>

namespace tessel {

// The jet carries 2 + Coeffs derivative slots: the first two for projCtr, the rest for the leading
// Coeffs coefficients.
template <int Coeffs>
void DisplaySideDerivative(const DisplayFit& fit, const double displayPt[2], double pixel[2],
                           DisplaySideJacobian& byDisplay) {
  using DisplayJet = ceres::Jet<double, 2 + Coeffs>;
  DisplayJet projCtr[2], coeffs[kDistortionCoeffCount];
  for (int i = 0; i < 2; ++i) projCtr[i] = DisplayJet(fit.projCtr[i], i);
  for (int i = 0; i < kDistortionCoeffCount; ++i) {
    // Coefficients from index Coeffs on are constants with zero derivative and take no slot;
    // Coeffs 4 gives a 6-wide jet.
    coeffs[i] = i < Coeffs ? DisplayJet(fit.coeffs[i], 2 + i) : DisplayJet(fit.coeffs[i]);
  }
  DisplayJet distorted[2];
  DistortDisplayPoint(fit.kind, fit.nSplineCtrlPts, fit.r2max, fit.width, fit.height, displayPt, projCtr, coeffs,
                      distorted);
  for (int k = 0; k < 2; ++k) {
    pixel[k] = distorted[k].a;
    // Only the first 2 + Coeffs columns of each row are written; the rest of byDisplay keeps what
    // the caller left there.
    byDisplay.row(k).template head<2 + Coeffs>() = distorted[k].v.transpose();
  }
}

}  // namespace tessel
