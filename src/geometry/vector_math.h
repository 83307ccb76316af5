// Vectors and rotation matrices in double precision: the few operations the
// calibration, the display views and the rig share. Vec3d and Matrix3d are
// those of pose_math.h (matrices row-major). Every sum is taken in index
// order, so that results are the same wherever the helpers are used.
#pragma once

#include "geometry/pose_math.h"

#include <array>

namespace tessel {

// a.x b.x + a.y b.y + a.z b.z
double dot(const Vec3d& a, const Vec3d& b);
Vec3d cross(const Vec3d& a, const Vec3d& b);
// sqrt(x^2 + y^2 + z^2)
double norm(const Vec3d& v);
// v divided by its length; not finite for a zero vector.
Vec3d normalized(const Vec3d& v);
// The angle between two directions of any length, radians:
// atan2(|a x b|, a . b), which keeps small angles that the cosine alone
// would lose to rounding.
double angleBetween(const Vec3d& a, const Vec3d& b);

// m v and m^T v.
Vec3d multiply(const Matrix3d& m, const Vec3d& v);
Vec3d multiplyTransposed(const Matrix3d& m, const Vec3d& v);
// a b
Matrix3d multiply(const Matrix3d& a, const Matrix3d& b);

// The rotation of an angle-axis vector (radians; the Rodrigues formula, or
// I + [r]x for an angle whose square is at most the double-precision
// epsilon).
Matrix3d rotationFromAngleAxis(const std::array<double, 3>& angleAxis);
// The angle of a rotation matrix, radians, from the cosine
// (trace - 1) / 2 and the sine |(m21 - m12, m02 - m20, m10 - m01)| / 2.
double rotationAngle(const Matrix3d& m);

}  // namespace tessel
