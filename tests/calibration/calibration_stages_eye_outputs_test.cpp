/*
 * Checks the eye-to-head outputs. EyeToHeadFromRotations should give the inverse of the product of
 * two angle-axis rotations, and EyeToHeadEulerDegrees should recover z-y-x Euler angles in
 * degrees, including the singular cases at plus and minus 90 degrees about y.
 */
#include "calibration/eye_outputs.h"
#include "test_support/matrix_checks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;
using tessel_test::expectMatrixNear;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(EyeOutputs, EyeToHeadIsTheInverseOfDisplayFromEyeballAfterCameraFromHead) {
  // E = Rx(90), A = Rz(90): E A = [[0,-1,0],[0,0,-1],[1,0,0]] and its
  // inverse is the transpose. (A E would give a different matrix.)
  const double expected[3][3] = {{0.0, 0.0, 1.0}, {-1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}};
  expectMatrixNear(EyeToHeadFromRotations({kPi / 2, 0.0, 0.0}, {0.0, 0.0, kPi / 2}), expected, 1e-15);

  // Opposite rotations cancel.
  const double identity[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  expectMatrixNear(EyeToHeadFromRotations({0.1, 0.2, -0.3}, {-0.1, -0.2, 0.3}), identity, 1e-15);
}

TEST(EyeOutputs, EulerAnglesOfTheEyeToHeadMatrix) {
  // Rz(30) Ry(20) Rx(10), multiplied out by hand.
  const double a = 10.0 * kPi / 180, b = 20.0 * kPi / 180, g = 30.0 * kPi / 180;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cg = std::cos(g),
               sg = std::sin(g);
  const Matrix3d zyx = {{{cg * cb, cg * sb * sa - sg * ca, cg * sb * ca + sg * sa},
                         {sg * cb, sg * sb * sa + cg * ca, sg * sb * ca - cg * sa},
                         {-sb, cb * sa, cb * ca}}};
  struct Case {
    const char* name;
    Matrix3d m;
    double first, second, third;
  };
  const Case cases[] = {
      {"identity", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0.0, -0.0, 0.0},
      {"zyx", zyx, 10.0, 20.0, 30.0},
      {"+90 about y", {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}, 0.0, 90.0, 0.0},
      {"-90 about y", {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}}, 180.0, -90.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<double, 3> angles = EyeToHeadEulerDegrees(c.m);
    EXPECT_NEAR(angles[0], c.first, 1e-12);
    EXPECT_NEAR(angles[1], c.second, 1e-12);
    EXPECT_NEAR(angles[2], c.third, 1e-12);
    // The identity case expects -0.0 as its second angle, and this checks that sign as well as the
    // value.
    EXPECT_EQ(std::signbit(angles[1]), std::signbit(c.second));
  }
}

}  // namespace
