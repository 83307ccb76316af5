/*
 * Implements the quaternion and 3 x 3 matrix helpers declared in pose_math.h. The templates are
 * defined here and instantiated for float and double only. poseFromAxes builds a rotation in two
 * shortest-arc steps: the first carries +Z onto the target Z, and the second turns about that Z to
 * line up X. It then rounds the product to a single-precision pose. axesFromPose goes the other
 * way, in double precision, from the stored floats. The local dot, cross and normalize serve these
 * two paths.
 */
#include "geometry/pose_math.h"

#include <cmath>

namespace tessel {

namespace {

template <typename T>
T dot(const Vec3<T>& a, const Vec3<T>& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <typename T>
Vec3<T> cross(const Vec3<T>& a, const Vec3<T>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// v scaled to unit length; false when its length is zero or not finite.
bool normalize(const Vec3d& v, Vec3d& unit) {
  const double length = std::sqrt(dot(v, v));
  // The negated comparison also rejects a NaN length, since NaN fails every comparison.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  unit = {v.x / length, v.y / length, v.z / length};
  return true;
}

// The most negative cosine still treated as a proper arc (about -1 + 1.2e-7).
constexpr double kOppositeCosine = -0.9999998807907104;
constexpr double kPerpendicularTolerance = 0.001;
constexpr double kZeroComponent = 1e-10;
constexpr double kRotationDeterminantTolerance = 1e-4;

// Magnitudes under 1e-10 become exactly 0 rather than a tiny value that survives the cast to
// float.
double flushTiny(double v) { return std::fabs(v) < kZeroComponent ? 0.0 : v; }

}  // namespace

template <typename T>
Quat<T> quatMultiply(const Quat<T>& a, const Quat<T>& b) {
  Quat<T> q;
  q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  q.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  q.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  q.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  return q;
}

template <typename T>
Quat<T> quatConjugate(const Quat<T>& q) {
  return {-q.x, -q.y, -q.z, q.w};
}

template <typename T>
Vec3<T> quatRotate(const Quat<T>& q, const Vec3<T>& v) {
  const Vec3<T> u{q.x, q.y, q.z};
  const Vec3<T> uv = cross(u, v);
  const Vec3<T> uuv = cross(u, uv);
  const T two(2);
  return {v.x + two * q.w * uv.x + two * uuv.x, v.y + two * q.w * uv.y + two * uuv.y,
          v.z + two * q.w * uv.z + two * uuv.z};
}

Quatd shortestArc(const Vec3d& from, const Vec3d& to) {
  const double c = dot(from, to);
  // Rounding can push the cosine of two equal unit vectors slightly past 1, and any such case is
  // taken as no rotation.
  if (c >= 1.0) return Quatd();
  if (c < kOppositeCosine) {
    // Half turn about an axis perpendicular to `from`: from x X, or from x Y
    // when `from` lies close to X.
    Vec3d axis = cross(from, Vec3d{1.0, 0.0, 0.0});
    // A squared length below 1e-6 means `from` lies within about 0.001 of ±X, so the cross product
    // with X is too short to give a reliable axis.
    if (dot(axis, axis) < 1e-6) axis = cross(from, Vec3d{0.0, 1.0, 0.0});
    normalize(axis, axis);
    // A unit axis with w = 0 is a rotation by pi.
    return {axis.x, axis.y, axis.z, 0.0};
  }
  const Vec3d a = cross(from, to);
  // Pairing (from x to) with 1 + c and normalizing gives the half-angle quaternion directly: for
  // from = Z and to = X, c = 0, a = (0, 1, 0), w = 1 and norm = sqrt 2. So q = (0, 0.707, 0,
  // 0.707), a quarter turn about +Y that carries Z onto X.
  const double w = 1.0 + c;
  const double norm = std::sqrt(dot(a, a) + w * w);
  return {a.x / norm, a.y / norm, a.z / norm, w / norm};
}

bool poseFromAxes(const Vec3d& position, const Vec3d& plusX, const Vec3d& plusZ, RigidPose& pose) {
  Vec3d X, Z;
  if (!normalize(plusX, X) || !normalize(plusZ, Z)) return false;
  if (!(std::fabs(dot(X, Z)) <= kPerpendicularTolerance)) return false;

  const Quatd q1 = shortestArc(Vec3d{0.0, 0.0, 1.0}, Z);
  // X expressed in q1's frame; its z component is X . Z up to rounding, the small tilt the
  // perpendicular tolerance allows, and the next line drops it.
  const Vec3d xInQ1 = quatRotate(quatConjugate(q1), X);
  Vec3d xOnPlane;
  if (!normalize(Vec3d{xInQ1.x, xInQ1.y, 0.0}, xOnPlane)) return false;
  // Both vectors lie in the xy plane, so the arc's axis is ±Z (or Z itself in the opposite case,
  // via X x Y). q2 therefore leaves Z where q1 put it, and q1 * q2 applies q2 first.
  const Quatd q2 = shortestArc(Vec3d{1.0, 0.0, 0.0}, xOnPlane);
  const Quatd q = quatMultiply(q1, q2);

  // The translation is rounded to float just like the rotation, so a pose does not keep the
  // double-precision input.
  pose.rotation = {float(flushTiny(q.x)), float(flushTiny(q.y)), float(flushTiny(q.z)), float(flushTiny(q.w))};
  pose.translation = {float(position.x), float(position.y), float(position.z)};
  return true;
}

void axesFromPose(const RigidPose& pose, Vec3d& position, Vec3d& plusX, Vec3d& plusZ) {
  // The stored floats are widened to double before rotating, so the axes are the double-precision
  // images of exactly the stored quaternion.
  const Quatd q{pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w};
  position = {pose.translation.x, pose.translation.y, pose.translation.z};
  plusX = quatRotate(q, Vec3d{1.0, 0.0, 0.0});
  plusZ = quatRotate(q, Vec3d{0.0, 0.0, 1.0});
}

Quatf quaternionFromYawPitchRoll(float yaw, float pitch, float roll) {
  // Each single-axis quaternion uses cos and sin of the half angle; the products below combine
  // them in Z, Y, X order, all in float.
  const float cy = std::cos(yaw * 0.5f), sy = std::sin(yaw * 0.5f);
  const float cp = std::cos(pitch * 0.5f), sp = std::sin(pitch * 0.5f);
  const float cr = std::cos(roll * 0.5f), sr = std::sin(roll * 0.5f);
  Quatf q;
  q.x = cp * cy * sr - sp * sy * cr;
  q.y = sp * cy * cr + cp * sy * sr;
  q.z = cp * sy * cr - sp * cy * sr;
  q.w = cp * cy * cr + sp * sy * sr;
  return q;
}

RigidPose composePose(const RigidPose& a, const RigidPose& b) {
  RigidPose pose;
  pose.rotation = quatMultiply(a.rotation, b.rotation);
  // b's translation is rotated by a before a's translation is added.
  const Vec3f moved = quatRotate(a.rotation, b.translation);
  pose.translation = {a.translation.x + moved.x, a.translation.y + moved.y, a.translation.z + moved.z};
  return pose;
}

template <typename T>
Matrix3<T> identityMatrix3() {
  return {{{T(1), T(0), T(0)}, {T(0), T(1), T(0)}, {T(0), T(0), T(1)}}};
}

template <typename T>
T determinant3(const Matrix3<T>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

template <typename T>
Matrix3<T> inverse3(const Matrix3<T>& m) {
  const T det = determinant3(m);
  Matrix3<T> inv;
  // inverse (i, j) = cofactor (j, i) / det; the cofactor of (r, c) is the
  // determinant of the minor built from the other rows and columns, taken
  // cyclically so that the sign comes out right.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int r1 = (j + 1) % 3, r2 = (j + 2) % 3;
      const int c1 = (i + 1) % 3, c2 = (i + 2) % 3;
      inv[i][j] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  }
  return inv;
}

template <typename T>
bool isValidRotation(const Matrix3<T>& m) {
  // The determinant is compared in double precision, so a float determinant is widened before the
  // test.
  return std::fabs(double(determinant3(m)) - 1.0) <= kRotationDeterminantTolerance;
}

// The templates are defined only in this file, so other files can link just these float and double
// instantiations.
template Quat<float> quatMultiply(const Quat<float>&, const Quat<float>&);
template Quat<double> quatMultiply(const Quat<double>&, const Quat<double>&);
template Quat<float> quatConjugate(const Quat<float>&);
template Quat<double> quatConjugate(const Quat<double>&);
template Vec3<float> quatRotate(const Quat<float>&, const Vec3<float>&);
template Vec3<double> quatRotate(const Quat<double>&, const Vec3<double>&);
template Matrix3<float> identityMatrix3<float>();
template Matrix3<double> identityMatrix3<double>();
template float determinant3(const Matrix3<float>&);
template double determinant3(const Matrix3<double>&);
template Matrix3<float> inverse3(const Matrix3<float>&);
template Matrix3<double> inverse3(const Matrix3<double>&);
template bool isValidRotation(const Matrix3<float>&);
template bool isValidRotation(const Matrix3<double>&);

}  // namespace tessel
