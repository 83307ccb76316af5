// What the green channel's rough fit gives the eye record: the projection
// matrix, the display-from-eyeball rotation and the eye-to-head rotation.
#pragma once

#include "geometry/pose_math.h"

#include <array>
#include <cstdint>

namespace tessel {

// The eye's projection for focal lengths focus (fx, fy) and projection
// centre projCtr (px, py, y down) on a display of width x height pixels:
//   2 fx/W   0        1 - 2 px/W
//   0        2 fy/H   2 py/H - 1
//   0        0        -1
// It maps an eye-space direction to panel coordinates spanning -1..1 on
// both axes.
Matrix3f ProjectionMatrixFromFit(const double focus[2], const double projCtr[2], int32_t width, int32_t height);

// The rotation matrix (row-major) of an angle-axis vector (radians): the
// Rodrigues formula, or I + [r]x for an angle whose square is at most the
// double-precision epsilon.
Matrix3d RotationFromAngleAxis(const std::array<double, 3>& angleAxis);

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
