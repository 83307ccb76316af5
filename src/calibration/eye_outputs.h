// What the green channel's rough fit gives the eye record besides its
// projection matrix (projection_matrix.h): the display-from-eyeball rotation
// and the eye-to-head rotation.
#pragma once

#include "geometry/pose_math.h"

#include <array>

namespace tessel {

// The eye-to-head rotation: the inverse of E A, with E the rotation of
// eyeRotate (display from eyeball) and A that of eyeballCameraFromHead,
// inverted as the adjugate over the determinant.
Matrix3d EyeToHeadFromRotations(const std::array<double, 3>& eyeRotate,
                                const std::array<double, 3>& eyeballCameraFromHead);

// The three Euler angles, in degrees, printed for an eye-to-head matrix m:
// with m20 = +-1 (within 2^-23) the gimbal-lock form (atan2(m01, m02),
// -+90, 0); otherwise, with t = asin(m20), (atan2(m21, m22), -t,
// atan2(m10, m00)), each atan2 taken on the elements divided by cos t.
std::array<double, 3> EyeToHeadEulerDegrees(const Matrix3d& m);

// Prints the matrix's rows as "    %f  %f  %f".
void PrintMatrixRows(const Matrix3f& m);

// Prints "display from eyeball:" and the rotation's angle in degrees
// around its unit axis.
void PrintDisplayFromEyeball(const double eyeRotate[3]);

}  // namespace tessel
