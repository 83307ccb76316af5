// The two products the uncertainty estimate (projection_uncertainty.h) makes
// most often, written out term by term. At these sizes a general matrix
// product costs several times its arithmetic (it rearranges its operands
// for every call); these cost the arithmetic alone.
//
// Each sums its terms in the order the general product of the linear algebra
// library summed them when the estimate was first made with it, so that the
// estimate's figures stay the same to the last bit.
#pragma once

#include "calibration/mapping_derivatives.h"

#include <Eigen/Core>

namespace tessel {

using MappingParamMatrix = Eigen::Matrix<double, kMappingParams, kMappingParams>;
// An observation's effect: the mapping parameters' change per unit of each
// of its residual's two components.
using ObservationEffect = Eigen::Matrix<double, kMappingParams, 2>;

// J C J^T: the covariance of a residual whose derivative by the mapping's
// parameters is J, when theirs is C (symmetric).
Eigen::Matrix2d ResidualCovariance(const MappingJacobian& jacobian, const MappingParamMatrix& covariance);

// covariance += variance * effect * effect^T: what one observation's noise
// of that variance (per residual component) adds to the parameters'
// covariance.
void AddObservationCovariance(MappingParamMatrix& covariance, const ObservationEffect& effect, double variance);

}  // namespace tessel
