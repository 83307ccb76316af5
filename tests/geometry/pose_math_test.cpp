/*
 * Checks the pose helpers: poseFromAxes builds a rigid pose from a position and the directions
 * that +X and +Z must be carried to, axesFromPose takes them back out, and shortestArc,
 * quaternionFromYawPitchRoll and composePose build or combine rotations. Quaternions are compared
 * as x, y, z and w, with w the scalar part, so the identity is (0, 0, 0, 1). The 3x3 determinant,
 * adjugate inverse and rotation test are checked on both double and float matrices. expectQuat and
 * expectVec are templates so that one check serves both precisions.
 */
#include "geometry/pose_math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;

namespace {

// Sine and cosine of 45 degrees: a quarter turn about an axis has these as its axis component and
// its w.
const double kHalfSqrt2 = 0.70710678118654752;
const double kPi = 3.14159265358979323846;

template <typename Q>
void expectQuat(const Q& q, double x, double y, double z, double w, double tolerance) {
  EXPECT_NEAR(q.x, x, tolerance);
  EXPECT_NEAR(q.y, y, tolerance);
  EXPECT_NEAR(q.z, z, tolerance);
  EXPECT_NEAR(q.w, w, tolerance);
}

template <typename V>
void expectVec(const V& v, double x, double y, double z, double tolerance) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// In the cyclic case, plusX (0, 3, 0) and plusZ (2, 0, 0) are normalised first; the rotation with
// x to y and z to x sends y to z, a 120 degree turn about (1, 1, 1)/sqrt(3), whose components are
// sin 60 / sqrt(3) = 0.5 and cos 60 = 0.5.
TEST(PoseFromAxes, BuildsTheRotationThatCarriesTheAxes) {
  struct Case {
    const char* what;
    Vec3d plusX, plusZ;
    double qx, qy, qz, qw;
  };
  const Case cases[] = {
      {"identity", {1, 0, 0}, {0, 0, 1}, 0, 0, 0, 1},
      {"quarter turn about Z", {0, 1, 0}, {0, 0, 1}, 0, 0, kHalfSqrt2, kHalfSqrt2},
      // Z opposite to +Z: the construction starts with a half turn.
      {"half turn about Y", {-1, 0, 0}, {0, 0, -1}, 0, 1, 0, 0},
      // x -> y -> z -> x: a third of a turn about (1, 1, 1), axes not unit.
      {"cyclic axes", {0, 3, 0}, {2, 0, 0}, 0.5, 0.5, 0.5, 0.5},
      // Within the perpendicularity tolerance: +X goes to the part of plusX
      // perpendicular to Z, here (1, 0, 0).
      {"nearly perpendicular", {1, 0, 0.0005}, {0, 0, 1}, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RigidPose pose;
    // The position goes into the translation unchanged, so it is compared with zero tolerance.
    ASSERT_TRUE(poseFromAxes(Vec3d{0.5, -1.5, 2.25}, c.plusX, c.plusZ, pose));
    expectQuat(pose.rotation, c.qx, c.qy, c.qz, c.qw, 1e-7);
    expectVec(pose.translation, 0.5, -1.5, 2.25, 0.0);
  }
}

// A rejected call must return false and write neither part of the pose; the 0.002 case bounds the
// perpendicularity tolerance from above, as the 0.0005 case above bounds it from below.
TEST(PoseFromAxes, RejectsDegenerateOrSkewAxesAndLeavesThePose) {
  struct Case {
    const char* what;
    Vec3d plusX, plusZ;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"cosine 0.002 beyond 0.001", {1, 0, 0.002}, {0, 0, 1}},
      {"zero plus_x", {0, 0, 0}, {0, 0, 1}},
      {"zero plus_z", {1, 0, 0}, {0, 0, 0}},
      {"parallel", {0, 0, 2}, {0, 0, 1}},
      {"not a number", {nan, 0, 0}, {0, 0, 1}},
      {"infinite", {1, 0, 0}, {0, 0, HUGE_VAL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RigidPose pose;
    // Marker values only, not a unit quaternion: any write by the failing call would change them.
    pose.rotation = {0.1f, 0.2f, 0.3f, 0.4f};
    pose.translation = {7, 8, 9};
    EXPECT_FALSE(poseFromAxes(Vec3d{1, 2, 3}, c.plusX, c.plusZ, pose));
    expectQuat(pose.rotation, 0.1f, 0.2f, 0.3f, 0.4f, 0.0);
    expectVec(pose.translation, 7, 8, 9, 0.0);
  }
}

// Of these cases, 3 and 4 have Z opposite to +Z and 3 also has X opposite to +X; in case 1, (t, t,
// t) and (u, u, -2u) have dot product t u + t u - 2 t u = 0.
TEST(PoseFromAxes, AxesComeBackFromThePose) {
  // Perpendicular unit axes in several general directions, including
  // opposite-to-Z and opposite-to-X cases.
  const double s = 1 / std::sqrt(2.0), t = 1 / std::sqrt(3.0), u = 1 / std::sqrt(6.0);
  const Vec3d xs[] = {{s, s, 0}, {t, t, t}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}};
  const Vec3d zs[] = {{0, 0, -1}, {u, u, -2 * u}, {1, 0, 0}, {0, 0, -1}, {0, 0, -1}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    RigidPose pose;
    ASSERT_TRUE(poseFromAxes(Vec3d{1, 2, 3}, xs[i], zs[i], pose));
    Vec3d position, plusX, plusZ;
    axesFromPose(pose, position, plusX, plusZ);
    expectVec(position, 1, 2, 3, 0.0);
    // 1e-6 leaves room for the float values the pose is built from, while the position still comes
    // back exactly.
    expectVec(plusX, xs[i].x, xs[i].y, xs[i].z, 1e-6);
    expectVec(plusZ, zs[i].x, zs[i].y, zs[i].z, 1e-6);
  }
}

// With components of exactly 0.5, rotating the unit axes is exact, so 1e-15 is enough even for
// float parts.
TEST(PoseMath, AxesFromPoseRotatesTheUnitAxes) {
  RigidPose pose;
  pose.rotation = {0.5f, 0.5f, 0.5f, 0.5f};  // x -> y, z -> x
  pose.translation = {0.25f, 0, -1};
  Vec3d position, plusX, plusZ;
  axesFromPose(pose, position, plusX, plusZ);
  expectVec(position, 0.25, 0, -1, 0.0);
  expectVec(plusX, 0, 1, 0, 1e-15);
  expectVec(plusZ, 1, 0, 0, 1e-15);
}

// For opposite directions the turn is a half turn, so w is 0 and any axis perpendicular to d would
// do; the test checks only w and that d lands on its opposite, not which axis was chosen.
TEST(PoseMath, ShortestArcTurnsOppositeDirectionsByAHalfTurn) {
  const Vec3d directions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-0.6, 0, 0.8}};
  for (const Vec3d& d : directions) {
    const Vec3d opposite{-d.x, -d.y, -d.z};
    const Quatd q = shortestArc(d, opposite);
    EXPECT_NEAR(q.w, 0.0, 1e-15);
    expectVec(quatRotate(q, d), opposite.x, opposite.y, opposite.z, 1e-12);
  }
  // Ordinary arc: (1, 0, 0) to (0, 1, 0) is a quarter turn about Z.
  expectQuat(shortestArc(Vec3d{1, 0, 0}, Vec3d{0, 1, 0}), 0, 0, kHalfSqrt2, kHalfSqrt2, 1e-15);
  // Equal directions give the identity exactly, with no rounding.
  expectQuat(shortestArc(Vec3d{0, 0, 1}, Vec3d{0, 0, 1}), 0, 0, 0, 1, 0.0);
}

TEST(PoseMath, YawPitchRollComposeAsZThenYThenX) {
  struct Case {
    float yaw, pitch, roll;
    double x, y, z, w;
  };
  // Pi/2 in float is not exact, hence the 1e-7 tolerance on the results.
  const float q = float(kPi / 2);
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 1},
      {q, 0, 0, 0, 0, kHalfSqrt2, kHalfSqrt2},
      {0, q, 0, 0, kHalfSqrt2, 0, kHalfSqrt2},
      {0, 0, q, kHalfSqrt2, 0, 0, kHalfSqrt2},
      {q, 0, q, 0.5, 0.5, 0.5, 0.5},    // Rz(90) Rx(90) = (0,0,s,c) * (s,0,0,c)
      {q, q, 0, -0.5, 0.5, 0.5, 0.5},   // Rz(90) Ry(90) = (0,0,s,c) * (0,s,0,c)
  };
  for (const Case& c : cases) {
    expectQuat(quaternionFromYawPitchRoll(c.yaw, c.pitch, c.roll), c.x, c.y, c.z, c.w, 1e-7);
  }
}

TEST(PoseMath, ComposedPoseActsAsTheFirstAfterTheSecond) {
  RigidPose a, b;
  a.rotation = {0, 0, float(kHalfSqrt2), float(kHalfSqrt2)};  // 90 degrees about Z
  a.translation = {1, 2, 3};
  b.rotation = {float(kHalfSqrt2), 0, 0, float(kHalfSqrt2)};  // 90 degrees about X
  b.translation = {1, 0, 0};
  // From the expected values: the rotation is a.rotation times b.rotation, and the translation is
  // a.translation plus b.translation turned by a.rotation.
  const RigidPose c = composePose(a, b);
  expectQuat(c.rotation, 0.5, 0.5, 0.5, 0.5, 1e-7);
  expectVec(c.translation, 1, 3, 3, 1e-6);  // (1, 2, 3) + Rz (1, 0, 0)
  // p = (0, 1, 0): b gives (0, 0, 1) + (1, 0, 0); a turns that to (0, 1, 1)
  // and adds (1, 2, 3).
  const Vec3f p = quatRotate(c.rotation, Vec3f{0, 1, 0});
  // quatRotate applies only the rotation, so the translation is added by hand to get where the
  // composed pose puts p.
  expectVec(Vec3f{p.x + c.translation.x, p.y + c.translation.y, p.z + c.translation.z}, 1, 3, 4, 1e-6);
}

TEST(PoseMath, DeterminantAndAdjugateInverse) {
  const Matrix3d m = {{{2, 0, 1}, {1, 3, 2}, {1, 1, 2}}};
  // Expanding along the first row: 2 * (3 * 2 - 2 * 1) + 1 * (1 * 1 - 3 * 1) = 8 - 2 = 6.
  EXPECT_DOUBLE_EQ(determinant3(m), 6.0);
  const Matrix3d expected = {{{4 / 6.0, 1 / 6.0, -3 / 6.0}, {0, 3 / 6.0, -3 / 6.0}, {-2 / 6.0, -2 / 6.0, 1.0}}};
  const Matrix3d inv = inverse3(m);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv[i][j], expected[i][j], 1e-15) << i << "," << j;
  }
  // A quarter turn about Z: its determinant is 1 and its inverse is its transpose, so entry (0, 1)
  // becomes 1 and entry (1, 0) becomes -1.
  const Matrix3f mf = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  EXPECT_FLOAT_EQ(determinant3(mf), 1.0f);
  const Matrix3f invf = inverse3(mf);
  EXPECT_FLOAT_EQ(invf[0][1], 1.0f);
  EXPECT_FLOAT_EQ(invf[1][0], -1.0f);
}

// Only the determinant of the diagonal matrices decides: diag(2, 0.5, 1) passes though it is not
// orthogonal, diag(-1, 1, 1) fails with determinant -1, and the tolerance lies between 0.00005,
// accepted, and 0.0002, rejected on either side of 1.
TEST(PoseMath, RotationTestLooksAtTheDeterminantOnly) {
  struct Case {
    double a, b, c;
    bool valid;
  };
  const Case cases[] = {
      {1, 1, 1, true},       {-1, -1, 1, true},  {2, 0.5, 1, true},  // not orthogonal, det 1
      {1, 1, 1.00005, true}, {1, 1, 1.0002, false}, {1, 1, 0.9998, false}, {-1, 1, 1, false},
  };
  for (const Case& c : cases) {
    const Matrix3d m = {{{c.a, 0, 0}, {0, c.b, 0}, {0, 0, c.c}}};
    EXPECT_EQ(isValidRotation(m), c.valid) << c.a << " " << c.b << " " << c.c;
  }
}

}  // namespace
