// DistortPoint against values worked out by hand from the model formulas.
#include "distortion/distort_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

using namespace tessel;

namespace {

const double kPi = 3.14159265358979323846;
const double kSqrt3 = 1.7320508075688772;

struct Case {
  const char* what;
  Distortion_Type type;
  std::initializer_list<double> k;  // k0, k1, ... in slot order
  double x, y;
  double expectedX, expectedY;
  bool clampR2 = false;
  double r2max = 16.0;
  int nSplineCtrlPts = 8;
};

Distortion_Model makeModel(const Case& c) {
  Distortion_Model m;
  m.type = c.type;
  int i = 0;
  for (double v : c.k) m.coeffs[i++] = v;
  m.clampR2 = c.clampR2;
  m.r2max = c.r2max;
  m.nSplineCtrlPts = c.nSplineCtrlPts;
  return m;
}

// Control values 1, 1.1, ..., 1.7: a spline through them is the line
// 1 + 0.1 (t + 1) with t = 5 u.
const std::initializer_list<double> kLinearControls = {1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7};
// Only the last of eight control values set: the spline ends at 1/6 and is
// 0.729/6 at u = 0.98.
const std::initializer_list<double> kLastControl = {0, 0, 0, 0, 0, 0, 0, 1};

TEST(DistortPoint, EveryKindMatchesItsFormula) {
  // (0.6, 0.8) has r2 = 1, so most radial factors are sums of coefficients.
  const Case cases[] = {
      // x L + 2 k2 x y + k3 (r2 + 2x^2), y L + 2 k3 x y + k2 (r2 + 2y^2), r2 = 0.41;
      // the clamp (r2max 0.1) is ignored by the tangential kinds.
      {"poly2 tangent", DISTORT_POLY2_TANGENT, {0.1, 0.01, 0.02, 0.03}, 0.5, -0.4, 0.5406405, -0.4144724, true, 0.1},
      {"poly3 tangent: cubic in k4", DISTORT_POLY3_TANGENT, {0.1, 0.01, 0.02, 0.03, 0.5}, 0.5, -0.4, 0.55787075,
       -0.4282566, true, 0.1},
      {"poly3 tangent scaled: 1 + k5", DISTORT_POLY3_TANGENT_SCALED, {0.1, 0.01, 0.02, 0.03, 0.5, 0.2}, 0.5, -0.4,
       0.65787075, -0.5082566},
      {"poly2", DISTORT_POLY2, {0.1, 0.01}, 0.6, 0.8, 0.666, 0.888},
      {"poly3", DISTORT_POLY3, {0.1, 0.01, 0.001}, 0.6, 0.8, 0.6666, 0.8888},
      {"fov1: atan(1)/1", DISTORT_FOV1, {1.0}, 0.6, 0.8, 0.6 * kPi / 4, 0.8 * kPi / 4},
      {"fov2: (pi/4)/2", DISTORT_FOV2, {1.0, 1.0}, 0.6, 0.8, 0.6 * kPi / 8, 0.8 * kPi / 8},
      {"fov3: (pi/4)/3", DISTORT_FOV3, {1.0, 1.0, 1.0}, 0.6, 0.8, 0.6 * kPi / 12, 0.8 * kPi / 12},
      {"rpoly2_1: 3/2", DISTORT_RPOLY2_1, {1.0, 1.0, 1.0}, 0.6, 0.8, 0.9, 1.2},
      {"rpoly2_2: 3/4", DISTORT_RPOLY2_2, {1.0, 1.0, 1.0, 2.0}, 0.6, 0.8, 0.45, 0.6},
      {"dpoly3: 1/4", DISTORT_DPOLY3, {1.0, 1.0, 1.0}, 0.6, 0.8, 0.15, 0.2},
      {"dpoly3 scaled: 1/4 + k3", DISTORT_DPOLY3_SCALED, {1.0, 1.0, 1.0, 0.5}, 0.6, 0.8, 0.45, 0.6},
      {"dpoly4 scaled: 1/5 + k3, quartic in k4", DISTORT_DPOLY4_SCALED, {1.0, 1.0, 1.0, 0.5, 1.0}, 0.6, 0.8, 0.42,
       0.56},
      // (0.3, 1.6) scaled by (2, 0.5) is (0.6, 0.8); the output stays scaled.
      {"dpoly4 panelscale", DISTORT_DPOLY4_PANELSCALE, {1.0, 1.0, 1.0, 0.5, 1.0, 2.0, 0.5}, 0.3, 1.6, 0.42, 0.56},
      {"panelscale with unit factor still scales", DISTORT_DPOLY4_PANELSCALE, {0, 0, 0, 0, 0, 2.0, 1.0}, 0.3, 0.4,
       0.6, 0.4},
      // m = 1/2; x' = 0.3 + (0.1 + 0.12 + 0.24) 0.8 = 0.668;
      // y' = 0.4 + (0.4 + 0.4 + 0.6 x') x' with the tilted x'.
      {"quadratic tilt", DISTORT_DPOLY4_QUADRATIC_TILT, {1.0, 0, 0, 0, 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, 0.6, 0.8,
       0.668, 1.2021344},
      // m = 1: x' = x + k6 x y = 0.84, y' = y + k10 x'^2 = 0.8 + 0.25 * 0.7056.
      {"quadratic tilt, k6 and k10 only", DISTORT_DPOLY4_QUADRATIC_TILT, {0, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0.25}, 0.6,
       0.8, 0.84, 0.9764},
      {"ftheta: atan(sqrt 3) = pi/3", DISTORT_FTHETA, {}, kSqrt3, 0.0, kPi / 3, 0.0},
      {"r1 poly4 at r = 2: 1 + .2 + .8 + 2.4 + 6.4", DISTORT_R1_POLY_4, {0.1, 0.2, 0.3, 0.4}, 1.2, 1.6, 12.96, 17.28},
      // theta = pi/3: x' = theta (1 + .5 t2 + .25 t2^2 + .125 t2^3 + .0625 t2^4), t2 = theta^2.
      {"extended ftheta", DISTORT_EXTENDED_FTHETA, {0.5, 0.25, 0.125, 0.0625}, kSqrt3, 0.0, 2.2035042654403862, 0.0},
      // u = 1/4, t = 1.25: 1 + 0.1 * 2.25.
      {"bspline inside", DISTORT_BSPLINE, kLinearControls, 0.6, 0.8, 0.735, 0.98, false, 4.0},
      // u = 2 continues the line: 1 + 0.1 * 11.
      {"bspline extrapolated", DISTORT_BSPLINE, kLinearControls, 0.6, 0.8, 1.26, 1.68, false, 0.5},
      {"bspline clamped to its end", DISTORT_BSPLINE, kLinearControls, 0.6, 0.8, 0.96, 1.28, true, 0.5},
      // u = 1.5: 1/6 + 0.5 (1/6 - 0.1215) / 0.02.
      {"bspline extrapolation slope", DISTORT_BSPLINE, kLastControl, 0.6, 0.8, 0.6 * 1.2958333333333333,
       0.8 * 1.2958333333333333, false, 2.0 / 3.0},
      {"bspline at u = 1 is the end value", DISTORT_BSPLINE, kLastControl, 0.6, 0.8, 0.1, 0.8 / 6, false, 1.0},
      // r2 = 4 beyond r2max = 1: factor at 1, applied to the unclamped point.
      {"dpoly3 clamped", DISTORT_DPOLY3, {1.0}, 1.2, 1.6, 0.6, 0.8, true, 1.0},
      {"dpoly3 unclamped", DISTORT_DPOLY3, {1.0}, 1.2, 1.6, 0.24, 0.32, false, 1.0},
      // The clamp reaches only m; the tilt uses the unclamped point.
      {"tilt clamped", DISTORT_DPOLY4_QUADRATIC_TILT, {1.0, 0, 0, 0, 0, 0, 0.5}, 1.2, 1.6, 1.56, 0.8, true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Distortion_Model m = makeModel(c);
    double x = c.x, y = c.y;
    DistortPoint(m, x, y);
    EXPECT_NEAR(x, c.expectedX, 1e-12);
    EXPECT_NEAR(y, c.expectedY, 1e-12);
  }
}

TEST(DistortPoint, CentreIsTakenOffAndPutBack) {
  Distortion_Model m;
  m.type = DISTORT_POLY2;
  m.coeffs[0] = 0.1;
  m.coeffs[1] = 0.01;
  m.center[0] = 0.1;
  m.center[1] = -0.2;
  double x = 0.7, y = 0.6;  // (0.6, 0.8) from the centre
  DistortPoint(m, x, y);
  EXPECT_NEAR(x, 0.766, 1e-12);
  EXPECT_NEAR(y, 0.688, 1e-12);
}

TEST(DistortPoint, NonModelKindsLeaveThePointUntouched) {
  // 0.1 - 0.7 + 0.7 is not 0.1 in double precision: the centre must not be
  // applied at all.
  const double coeffs[16] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  const double center[2] = {0.7, 1.3};
  for (int type : {0, 20, 21, 1000, -1}) {
    double x = 0.1, y = 0.2;
    DistortPoint(Distortion_Type(type), 8, true, x, y, coeffs, center, 16.0);
    EXPECT_EQ(x, 0.1) << type;
    EXPECT_EQ(y, 0.2) << type;
  }
}

TEST(DistortPoint, PanelScaleWithUnitScalesEqualsDpoly4Scaled) {
  Distortion_Model scaled;
  scaled.type = DISTORT_DPOLY4_SCALED;
  const double k[5] = {-0.3, 0.2, -0.05, 0.1, 0.01};
  for (int i = 0; i < 5; ++i) scaled.coeffs[i] = k[i];
  Distortion_Model panel = scaled;
  panel.type = DISTORT_DPOLY4_PANELSCALE;
  panel.coeffs[5] = 1.0;
  panel.coeffs[6] = 1.0;
  for (double r : {0.0, 0.3, 0.9, 5.0}) {
    double x1 = r * 0.6, y1 = r * -0.8, x2 = x1, y2 = y1;
    DistortPoint(scaled, x1, y1);
    DistortPoint(panel, x2, y2);
    EXPECT_EQ(x1, x2) << r;
    EXPECT_EQ(y1, y2) << r;
  }
}

// The count of coefficients a kind reads, against the derivatives of its
// formula: with every coefficient seeded, the derivatives by the
// coefficients after the count are zero at every point, and the last one
// counted moves the point somewhere.
TEST(DistortPoint, CoefficientsReadAreTheOnesThatMoveThePoint) {
  using Jet = ceres::Jet<double, kDistortionCoeffCount>;
  struct CountCase {
    Distortion_Type type;
    int nSplineCtrlPts;
    int32_t count;
  };
  const CountCase cases[] = {
      {DISTORT_POLY2_TANGENT, 0, 4}, {DISTORT_POLY3_TANGENT, 0, 5}, {DISTORT_POLY3_TANGENT_SCALED, 0, 6},
      {DISTORT_POLY2, 0, 2},         {DISTORT_POLY3, 0, 3},         {DISTORT_FOV1, 0, 1},
      {DISTORT_FOV2, 0, 2},          {DISTORT_FOV3, 0, 3},          {DISTORT_RPOLY2_1, 0, 3},
      {DISTORT_RPOLY2_2, 0, 4},      {DISTORT_DPOLY3, 0, 3},        {DISTORT_DPOLY3_SCALED, 0, 4},
      {DISTORT_DPOLY4_SCALED, 0, 5}, {DISTORT_DPOLY4_PANELSCALE, 0, 7}, {DISTORT_DPOLY4_QUADRATIC_TILT, 0, 11},
      {DISTORT_FTHETA, 0, 0},        {DISTORT_R1_POLY_4, 0, 4},     {DISTORT_EXTENDED_FTHETA, 0, 4},
      {DISTORT_BSPLINE, 2, 4},       {DISTORT_BSPLINE, 6, 6},       {DISTORT_BSPLINE, 16, 16},
      {DISTORT_BSPLINE, 40, 16},     {DISTORT_NONE, 0, 0},
  };
  // Points out to u = 0.97 of r2max, where the spline reads its last controls.
  const double points[][2] = {{0.3, -0.2}, {-0.5, 0.6}, {0.9, 0.8}};
  const double r2max = 1.5;
  for (const CountCase& c : cases) {
    EXPECT_EQ(DistortionCoefficientsRead(c.type, c.nSplineCtrlPts), c.count) << c.type << " " << c.nSplineCtrlPts;
    Jet k[kDistortionCoeffCount];
    for (int i = 0; i < kDistortionCoeffCount; ++i) {
      // Spline controls about 1, other coefficients small and of both signs.
      const double value = c.type == DISTORT_BSPLINE ? 1.0 + 0.02 * i : (i % 2 ? -0.02 : 0.03) * (1.0 + 0.1 * i);
      k[i] = Jet(value, i);
    }
    const Jet center[2] = {Jet(0.01), Jet(-0.02)};
    bool lastCountedMoves = c.count == 0;
    for (const auto& p : points) {
      Jet x(p[0]), y(p[1]);
      DistortPoint(c.type, c.nSplineCtrlPts, false, x, y, k, center, r2max);
      for (int i = c.count; i < kDistortionCoeffCount; ++i) {
        EXPECT_EQ(x.v[i], 0.0) << c.type << " k" << i;
        EXPECT_EQ(y.v[i], 0.0) << c.type << " k" << i;
      }
      if (c.count > 0) lastCountedMoves = lastCountedMoves || x.v[c.count - 1] != 0.0 || y.v[c.count - 1] != 0.0;
    }
    EXPECT_TRUE(lastCountedMoves) << c.type << " " << c.nSplineCtrlPts;
  }
}

}  // namespace
