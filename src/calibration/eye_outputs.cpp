#include "calibration/eye_outputs.h"

#include <ceres/rotation.h>

#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// Within this of +-1, m20 is taken as a gimbal lock (2^-23).
constexpr double kGimbalLockTolerance = 1.1920928955078125e-07;

Matrix3d multiply(const Matrix3d& a, const Matrix3d& b) {
  Matrix3d product;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) product[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
  return product;
}

}  // namespace

Matrix3f ProjectionMatrixFromFit(const double focus[2], const double projCtr[2], int32_t width, int32_t height) {
  const double w = width;
  const double h = height;
  Matrix3f m = {};
  m[0][0] = float(2.0 * focus[0] / w);
  m[0][2] = float(1.0 - 2.0 * projCtr[0] / w);
  m[1][1] = float(2.0 * focus[1] / h);
  m[1][2] = float(2.0 * projCtr[1] / h - 1.0);
  m[2][2] = -1.0f;
  return m;
}

Matrix3d RotationFromAngleAxis(const std::array<double, 3>& angleAxis) {
  double rowMajor[9];
  ceres::AngleAxisToRotationMatrix(angleAxis.data(), ceres::RowMajorAdapter3x3(rowMajor));
  Matrix3d m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = rowMajor[3 * i + j];
  }
  return m;
}

Matrix3d EyeToHeadFromRotations(const std::array<double, 3>& eyeRotate,
                                const std::array<double, 3>& eyeballCameraFromHead) {
  return inverse3(multiply(RotationFromAngleAxis(eyeRotate), RotationFromAngleAxis(eyeballCameraFromHead)));
}

std::array<double, 3> EyeToHeadEulerDegrees(const Matrix3d& m) {
  const double m20 = m[2][0];
  const bool lockedDown = std::fabs(m20 + 1.0) <= kGimbalLockTolerance;
  if (lockedDown || std::fabs(m20 - 1.0) <= kGimbalLockTolerance) {
    return {std::atan2(m[0][1], m[0][2]) * kDegreesPerRadian, lockedDown ? 90.0 : -90.0, 0.0};
  }
  const double theta = std::asin(m20);
  const double k = 1.0 / std::cos(theta);
  return {std::atan2(k * m[2][1], k * m[2][2]) * kDegreesPerRadian, -theta * kDegreesPerRadian,
          std::atan2(k * m[1][0], k * m[0][0]) * kDegreesPerRadian};
}

void PrintMatrixRows(const Matrix3f& m) {
  for (const auto& row : m) std::printf("    %f  %f  %f\n", row[0], row[1], row[2]);
}

void PrintDisplayFromEyeball(const double eyeRotate[3]) {
  const double angle =
      std::sqrt(eyeRotate[0] * eyeRotate[0] + eyeRotate[1] * eyeRotate[1] + eyeRotate[2] * eyeRotate[2]);
  std::printf("display from eyeball:\n");
  std::printf("    %f degrees around ( %f , %f , %f )\n", angle * kDegreesPerRadian, eyeRotate[0] / angle,
              eyeRotate[1] / angle, eyeRotate[2] / angle);
}

}  // namespace tessel
