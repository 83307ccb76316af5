/*
 * Builds the eye-to-head rotation from two angle-axis rotations, turns such a matrix into the
 * three Euler angles that get printed, and prints matrices and the display-from-eyeball rotation
 * to the console. EyeToHeadEulerDegrees is meant for the matrix EyeToHeadFromRotations returns.
 */
#include "calibration/eye_outputs.h"

#include "geometry/vector_math.h"
#include "support/console.h"

#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

// The value of 180 / pi.
constexpr double kDegreesPerRadian = 57.29577951308232;
// Within this of +-1, m20 is taken as a gimbal lock (2^-23).
constexpr double kGimbalLockTolerance = 1.1920928955078125e-07;

}  // namespace

Matrix3d EyeToHeadFromRotations(const std::array<double, 3>& eyeRotate,
                                const std::array<double, 3>& eyeballCameraFromHead) {
  return inverse3(multiply(rotationFromAngleAxis(eyeRotate), rotationFromAngleAxis(eyeballCameraFromHead)));
}

std::array<double, 3> EyeToHeadEulerDegrees(const Matrix3d& m) {
  const double m20 = m[2][0];
  // For m20 = -1 the second angle is +90, for m20 = +1 it is -90. Either lock makes cos t zero,
  // which the general branch divides by.
  const bool lockedDown = std::fabs(m20 + 1.0) <= kGimbalLockTolerance;
  if (lockedDown || std::fabs(m20 - 1.0) <= kGimbalLockTolerance) {
    return {std::atan2(m[0][1], m[0][2]) * kDegreesPerRadian, lockedDown ? 90.0 : -90.0, 0.0};
  }
  const double theta = std::asin(m20);
  // Away from the locks, asin gives t within (-90, 90) degrees, so cos t is positive and the
  // division keeps each atan2 pair in its quadrant.
  const double k = 1.0 / std::cos(theta);
  return {std::atan2(k * m[2][1], k * m[2][2]) * kDegreesPerRadian, -theta * kDegreesPerRadian,
          std::atan2(k * m[1][0], k * m[0][0]) * kDegreesPerRadian};
}

void PrintMatrixRows(const Matrix3f& m) {
  for (const auto& row : m) consolePrintf("    %f  %f  %f\n", row[0], row[1], row[2]);
}

void PrintDisplayFromEyeball(const double eyeRotate[3]) {
  // An angle-axis vector's length is its angle in radians, so dividing by it prints the unit axis.
  const double angle = norm(Vec3d{eyeRotate[0], eyeRotate[1], eyeRotate[2]});
  consolePrintf("display from eyeball:\n");
  consolePrintf("    %f degrees around ( %f , %f , %f )\n", angle * kDegreesPerRadian, eyeRotate[0] / angle,
              eyeRotate[1] / angle, eyeRotate[2] / angle);
}

}  // namespace tessel
