// Rotations and rigid poses: the headset configuration's, and the geometry
// shared by the calibration, the display and the rig.
//
// Conventions: right-handed frames, lengths in metres, angles in radians.
// Quaternions are unit quaternions stored (x, y, z, w), w the scalar part,
// acting on vectors as active rotations,
//   v' = v + 2w (q x v) + 2 q x (q x v)      (q = (x, y, z)),
// and composed with the Hamilton product: (a * b) applied to v is a applied to
// (b applied to v). 3 x 3 matrices are row-major: m[i][j] is row i, column j.
#pragma once

#include <array>

namespace tessel {

template <typename T>
struct Vec3 {
  T x = 0;
  T y = 0;
  T z = 0;
};
using Vec3f = Vec3<float>;
using Vec3d = Vec3<double>;

template <typename T>
struct Quat {
  T x = 0;
  T y = 0;
  T z = 0;
  T w = 1;
};
using Quatf = Quat<float>;
using Quatd = Quat<double>;

template <typename T>
using Matrix3 = std::array<std::array<T, 3>, 3>;
using Matrix3f = Matrix3<float>;
using Matrix3d = Matrix3<double>;

// Maps p to R(rotation) p + translation. The default is the identity pose.
struct RigidPose {
  Quatf rotation;
  Vec3f translation;
};

// Hamilton product a * b.
template <typename T>
Quat<T> quatMultiply(const Quat<T>& a, const Quat<T>& b);
// The inverse of a unit quaternion (its conjugate).
template <typename T>
Quat<T> quatConjugate(const Quat<T>& q);
// q applied to v.
template <typename T>
Vec3<T> quatRotate(const Quat<T>& q, const Vec3<T>& v);

// The rotation taking unit vector `from` onto unit vector `to` by the
// shortest arc: the identity when they coincide, a half turn about an axis
// perpendicular to `from` when they are opposite (cosine below
// -0.99999988), otherwise (from x to, 1 + from . to) normalized.
Quatd shortestArc(const Vec3d& from, const Vec3d& to);

// The pose of a body whose +X and +Z axes point along plusX and plusZ in the
// parent frame and whose origin is `position`. Fails (pose untouched) when an
// axis has zero or non-finite length, when the axes are not perpendicular
// within |cos| <= 0.001. The rotation maps
// +Z exactly onto plusZ and +X onto the part of plusX perpendicular to it;
// components below 1e-10 in magnitude are set to 0.
bool poseFromAxes(const Vec3d& position, const Vec3d& plusX, const Vec3d& plusZ, RigidPose& pose);

// The three-axis form of a pose, in double precision: its translation and the
// images of +X and +Z.
void axesFromPose(const RigidPose& pose, Vec3d& position, Vec3d& plusX, Vec3d& plusZ);

// Rz(yaw) Ry(pitch) Rx(roll) (roll applied first), in single precision.
Quatf quaternionFromYawPitchRoll(float yaw, float pitch, float roll);

// Pose b expressed in the frame of pose a: rotation a.q * b.q, translation
// a.t + R(a.q) b.t.
RigidPose composePose(const RigidPose& a, const RigidPose& b);

template <typename T>
Matrix3<T> identityMatrix3();
template <typename T>
T determinant3(const Matrix3<T>& m);
// The adjugate divided by the determinant; no test for a zero determinant.
template <typename T>
Matrix3<T> inverse3(const Matrix3<T>& m);
// A matrix counts as a rotation when |det - 1| <= 1e-4 (orthogonality is not
// tested).
template <typename T>
bool isValidRotation(const Matrix3<T>& m);

}  // namespace tessel
