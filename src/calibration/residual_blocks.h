// The solver's residual blocks of a fit's pairs (the models of
// residual_models.h), as the fit's solves and the uncertainty estimate's
// covariances build them. Automatic differentiation of the distortion
// formulas is slow to compile: each kind of block is made in a file of its
// own, kept out of the unity build's batches, so that it is compiled once and
// beside the rest.
#pragma once

#include "calibration/display_fit.h"

namespace ceres {
class CostFunction;
}

namespace tessel {

// The pair (displayPt, cameraPt) with all four parameter blocks varying, in
// this order: focus (2), projCtr (2), eyeRotate (3), coeffs (16). The fit
// gives the model and the panel size.
ceres::CostFunction* FullResidualBlock(const DisplayFit& fit, const double displayPt[2], const double cameraPt[2]);

// The pair with only the coefficients (16) varying; focus, projCtr and
// eyeRotate are copies of the fit's values as they are when the block is
// made.
ceres::CostFunction* CoefficientsResidualBlock(const DisplayFit& fit, const double displayPt[2],
                                               const double cameraPt[2]);

}  // namespace tessel
