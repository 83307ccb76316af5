/*
 * Defines the double-precision helpers of vector_math.h, writing every sum out in index order. The
 * angle-axis conversion is delegated to Ceres and copied into a row-major Matrix3d.
 */
#include "geometry/vector_math.h"

#include <ceres/rotation.h>

#include <cmath>

namespace tessel {

double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3d cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double norm(const Vec3d& v) { return std::sqrt(dot(v, v)); }

Vec3d normalized(const Vec3d& v) {
  const double n = norm(v);
  return {v.x / n, v.y / n, v.z / n};
}

double angleBetween(const Vec3d& a, const Vec3d& b) { return std::atan2(norm(cross(a, b)), dot(a, b)); }

Vec3d multiply(const Matrix3d& m, const Vec3d& v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// Column j of m dotted with v, which for a rotation matrix applies its inverse.
Vec3d multiplyTransposed(const Matrix3d& m, const Vec3d& v) {
  return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
          m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

Matrix3d multiply(const Matrix3d& a, const Matrix3d& b) {
  Matrix3d product;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) product[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
  return product;
}

Matrix3d rotationFromAngleAxis(const std::array<double, 3>& angleAxis) {
  double rowMajor[9];
  // Ceres writes through RowMajorAdapter3x3, so rowMajor[3 i + j] is row i, column j, matching
  // Matrix3d.
  ceres::AngleAxisToRotationMatrix(angleAxis.data(), ceres::RowMajorAdapter3x3(rowMajor));
  Matrix3d m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = rowMajor[3 * i + j];
  }
  return m;
}

double rotationAngle(const Matrix3d& m) {
  const double cosine = (m[0][0] + m[1][1] + m[2][2] - 1.0) / 2.0;
  // The sine comes from the skew part of m. For the identity it is 0 and the cosine is (3 - 1) / 2
  // = 1, giving 0. The sine is never negative, so the angle always lies in [0, pi].
  const double sine =
      std::sqrt(std::pow(m[2][1] - m[1][2], 2) + std::pow(m[0][2] - m[2][0], 2) + std::pow(m[1][0] - m[0][1], 2)) /
      2.0;
  return std::atan2(sine, cosine);
}

}  // namespace tessel
