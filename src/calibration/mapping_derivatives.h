// Derivatives of a fit's residual (residual_models.h) and of the camera rays
// it is given, by automatic differentiation: what the uncertainty estimate
// (projection_uncertainty.h) carries errors through.
//
// The residual is the display side, which depends on projCtr and the
// coefficients, minus the camera side, which depends on focus, projCtr and
// eyeRotate. Each side is differentiated by its own parameters only: every
// derivative comes out as it would by all 23 parameters at once, in a
// fraction of the work.
//
// Each differentiation instantiates the distortion formulas for a derivative
// type of its own width, which is slow to compile; each is a file of its own,
// kept out of the unity build's batches, so that they compile side by side.
#pragma once

#include "calibration/display_fit.h"
#include "camera/camera_intrinsics.h"
#include "distortion/distortion_model.h"

#include <Eigen/Core>

namespace tessel {

// The parameters of a fit's mapping, in the order of the derivatives'
// columns: focus (2), projCtr (2) and eyeRotate (3), shared by all channels,
// then the channel's coefficients (16).
constexpr int kMappingSharedParams = 7;
constexpr int kMappingParams = kMappingSharedParams + kDistortionCoeffCount;
// The parameters of the capture camera: focal (2), centre (2), lens
// coefficients (16).
constexpr int kCameraModelParams = 4 + kDistortionCoeffCount;

using MappingJacobian = Eigen::Matrix<double, 2, kMappingParams>;
using SharedParamsJacobian = Eigen::Matrix<double, 2, kMappingSharedParams>;
using DisplaySideJacobian = Eigen::Matrix<double, 2, 2 + kDistortionCoeffCount>;  // projCtr, then coeffs
using CameraModelJacobian = Eigen::Matrix<double, 2, kCameraModelParams>;

// The camera side (the display pixel ProjectCameraRay gives camera ray
// cameraPt) and its derivative by focus, projCtr and eyeRotate.
void CameraSideDerivative(const DisplayFit& fit, const double cameraPt[2], double pixel[2],
                          SharedParamsJacobian& byShared);

// The display side of displayPt and its derivative by projCtr (columns 0, 1)
// and by the first `Coeffs` coefficients, which must hold every coefficient
// the model reads; the other columns are left as they are. Made for Coeffs
// 4 (display_side_derivative_4.cpp) and kDistortionCoeffCount
// (display_side_derivative_16.cpp).
template <int Coeffs>
void DisplaySideDerivative(const DisplayFit& fit, const double displayPt[2], double pixel[2],
                           DisplaySideJacobian& byDisplay);

// The residual of one observation and its derivative by every parameter of
// the fit's mapping.
void ResidualDerivative(const DisplayFit& fit, const double displayPt[2], const double cameraPt[2],
                        double residual[2], MappingJacobian& jacobian);

// dPc/dt: how the projected camera ray moves on the display per unit of ray
// tangent.
Eigen::Matrix2d ProjectionByRay(const DisplayFit& fit, const double cameraPt[2]);

// How the camera ray computed for an observation moves with the camera's
// parameters: the sensor pixel s = centre + focal D(t) stays, so
// dt = -(ds/dt)^-1 (ds/dpsi) dpsi.
CameraModelJacobian RayByCamera(const CameraIntrinsics& camera, const double cameraPt[2]);

}  // namespace tessel
