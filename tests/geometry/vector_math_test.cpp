/*
 * Checks the geometry helpers: the 3x3 projection matrix made from focal lengths and a projection
 * centre in pixels, and the way back from it; rotations built from an angle-axis vector; the angle
 * between vectors; matrix-vector products; the angle of a rotation; and the mapping between
 * display pixels and panel units. Where a closed form would round badly for tiny angles, the tests
 * use values small enough to show that another form is used.
 */
#include "geometry/panel_units.h"
#include "geometry/projection_matrix.h"
#include "geometry/vector_math.h"
#include "test_support/matrix_checks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;
using tessel_test::expectMatrixNear;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(ProjectionMatrix, ScalesByWidthAndHeight) {
  struct Case {
    double focus[2];
    double projCtr[2];
    double expected[3][3];
  };
  // The cases show the rule: m[0][0] = 2 fx / width, m[1][1] = 2 fy / height, m[0][2] = 1 - 2 px /
  // width, m[1][2] = 2 py / height - 1 (the two signs differ), and m[2][2] = -1.
  const Case cases[] = {
      // Centred: 2000/1920 = 25/24 and 2000/1080 = 50/27.
      {{1000.0, 1000.0}, {960.0, 540.0}, {{25.0 / 24, 0.0, 0.0}, {0.0, 50.0 / 27, 0.0}, {0.0, 0.0, -1.0}}},
      // Off-centre: 1 - 2000/1920 = -1/24, 1800/1080 = 5/3, 1000/1080 - 1 = -2/27.
      {{1000.0, 900.0}, {1000.0, 500.0}, {{25.0 / 24, 0.0, -1.0 / 24}, {0.0, 5.0 / 3, -2.0 / 27}, {0.0, 0.0, -1.0}}},
  };
  for (const Case& c : cases) {
    const Matrix3f m = projectionMatrix<float>(c.focus, c.projCtr, 1920, 1080);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(m[i][j], float(c.expected[i][j])) << "element " << i << j;
    }
  }
}

TEST(VectorMath, AngleAxisRotationAndItsFirstOrderForm) {
  const double quarterTurnZ[3][3] = {{0.0, -1.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}};
  // The vector's length is the angle and its direction the axis; a quarter turn about Z sends x to
  // y, so entry (1, 0) is 1 and entry (0, 1) is -1.
  expectMatrixNear(rotationFromAngleAxis({0.0, 0.0, kPi / 2}), quarterTurnZ, 1e-15);

  // Below the threshold: I + [r]x with the vector as it is.
  const Matrix3d tiny = rotationFromAngleAxis({1e-9, -2e-9, 3e-9});
  // The cross-product matrix of r = (1e-9, -2e-9, 3e-9) has -rz, ry in row 0, rz, -rx in row 1 and
  // -ry, rx in row 2; EXPECT_EQ below requires these values exactly.
  const double expected[3][3] = {{1.0, -3e-9, -2e-9}, {3e-9, 1.0, -1e-9}, {2e-9, 1e-9, 1.0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(tiny[i][j], expected[i][j]) << "element " << i << j;
  }
}

TEST(ProjectionMatrix, FocusAndCentreComeBackFromTheStoredMatrix) {
  // 1440 x 1600: fx = 900 -> 1.25, fy = 904 -> 1.13, px = 731.25 ->
  // 1 - 1462.5/1440 = -0.015625, py = 786.5 -> 1573/1600 - 1 = -0.016875.
  const Matrix3f k = {{{1.25f, 0.0f, -0.015625f}, {0.0f, 1.13f, -0.016875f}, {0.0f, 0.0f, -1.0f}}};
  double focus[2];
  double projCtr[2];
  // The way back undoes the projection: fx = m[0][0] * width / 2 = 1.25 * 720 = 900 and px = (1 -
  // m[0][2]) * width / 2 = 1.015625 * 720 = 731.25.
  focusAndProjCtrOfProjection(k, 1440, 1600, focus, projCtr);
  EXPECT_DOUBLE_EQ(focus[0], 900.0);
  EXPECT_NEAR(focus[1], 904.0, 1e-4);  // 1.13 is not a float
  EXPECT_DOUBLE_EQ(projCtr[0], 731.25);
  EXPECT_NEAR(projCtr[1], 786.5, 1e-4);
}

TEST(VectorMath, AngleBetweenKeepsSmallAnglesAndIgnoresLength) {
  // 1e-9 rad between (0, 0, -1) and (1e-9, 0, -1): the cosine would round
  // to 1 and give 0.
  EXPECT_NEAR(angleBetween({0.0, 0.0, -1.0}, {1e-9, 0.0, -1.0}), 1e-9, 1e-20);
  // The lengths 2 and 5 play no part; opposite vectors give exactly pi.
  EXPECT_NEAR(angleBetween({2.0, 0.0, 0.0}, {0.0, 0.0, 5.0}), kPi / 2, 1e-15);
  EXPECT_NEAR(angleBetween({1.0, 1.0, 0.0}, {-1.0, -1.0, 0.0}), kPi, 1e-15);
}

TEST(VectorMath, MatrixProductsAndRotationAngle) {
  const Matrix3d m = {{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.0, 8.0, 10.0}}};
  const Vec3d v = multiply(m, Vec3d{1.0, -1.0, 2.0});
  EXPECT_EQ(v.x, 5.0);
  EXPECT_EQ(v.y, 11.0);
  EXPECT_EQ(v.z, 19.0);
  // Uses the transpose, so each column is dotted with the vector: x = 1 - 4 + 2 * 7 = 11.
  const Vec3d t = multiplyTransposed(m, Vec3d{1.0, -1.0, 2.0});
  EXPECT_EQ(t.x, 11.0);
  EXPECT_EQ(t.y, 13.0);
  EXPECT_EQ(t.z, 17.0);
  const Matrix3d p = multiply(m, identityMatrix3<double>());
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(p[i][j], m[i][j]);
  }

  // A rotation of 0.3 rad about (2, -1, 2)/3, and one of 1e-7 rad where
  // the trace alone would lose digits.
  EXPECT_NEAR(rotationAngle(rotationFromAngleAxis({0.2, -0.1, 0.2})), 0.3, 1e-15);
  // A tolerance of 1e-20 on 1e-7 asks for about 13 correct digits, which a cosine taken from the
  // trace could not give.
  EXPECT_NEAR(rotationAngle(rotationFromAngleAxis({0.0, 1e-7, 0.0})), 1e-7, 1e-20);
  EXPECT_NEAR(norm(Vec3d{2.0, -1.0, 2.0}), 3.0, 0.0);
}

TEST(PanelUnits, WidthSpansTwoOnBothAxesAndTheWayBackMeetsIt) {
  // 1440 x 1600: the centre (720, 800) is 0; the right edge is 1; the top
  // edge is -800 * 2/1440 = -10/9 (y down, the width's scale).
  struct Case {
    double X, Y, x, y;
  };
  const Case cases[] = {
      {720.0, 800.0, 0.0, 0.0}, {1440.0, 800.0, 1.0, 0.0}, {0.0, 0.0, -1.0, -10.0 / 9}, {1080.0, 1160.0, 0.5, 0.5}};
  for (const Case& c : cases) {
    double x = 0.0;
    double y = 0.0;
    panelFromDisplayPixel(c.X, c.Y, 1440, 1600, x, y);
    EXPECT_NEAR(x, c.x, 1e-15);
    EXPECT_NEAR(y, c.y, 1e-15);
    double X = 0.0;
    double Y = 0.0;
    // The way back is X = x * width / 2 + width / 2 and Y = y * width / 2 + height / 2, both
    // scaled by the width, and must meet the original pixel to 1e-12.
    displayPixelFromPanel(c.x, c.y, 1440, 1600, X, Y);
    EXPECT_NEAR(X, c.X, 1e-12);
    EXPECT_NEAR(Y, c.Y, 1e-12);
  }
}

}  // namespace
