// One formula set in three number types: double, float and the solver's Jet.
// Jet derivatives are checked against central finite differences, and the
// arctangent kinds against their limits where atan(a)/a is 0/0.
#include "distortion/distort_point.h"

#include <ceres/jet.h>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

using namespace tessel;

namespace {

// Parameter layout: x, y, k0..k15, center x, center y.
constexpr int kParams = 20;
constexpr int kK = 2;
constexpr int kC = 18;
using Jet = ceres::Jet<double, kParams>;

struct ModelSetup {
  Distortion_Type type;
  std::initializer_list<double> k;
  bool clampR2 = false;
  double r2max = 16.0;
  int n = 8;
};

struct Params {
  double p[kParams] = {};
};

Params makeParams(const ModelSetup& s, double x, double y, double cx, double cy) {
  Params q;
  q.p[0] = x;
  q.p[1] = y;
  int i = kK;
  for (double v : s.k) q.p[i++] = v;
  q.p[kC] = cx;
  q.p[kC + 1] = cy;
  return q;
}

void evalDouble(const ModelSetup& s, const Params& q, double out[2]) {
  out[0] = q.p[0];
  out[1] = q.p[1];
  DistortPoint(s.type, s.n, s.clampR2, out[0], out[1], q.p + kK, q.p + kC, s.r2max);
}

void evalFloat(const ModelSetup& s, const Params& q, float out[2]) {
  float f[kParams];
  for (int i = 0; i < kParams; ++i) f[i] = float(q.p[i]);
  out[0] = f[0];
  out[1] = f[1];
  DistortPoint(s.type, s.n, s.clampR2, out[0], out[1], f + kK, f + kC, s.r2max);
}

void evalJet(const ModelSetup& s, const Params& q, Jet out[2]) {
  Jet v[kParams];
  for (int i = 0; i < kParams; ++i) v[i] = Jet(q.p[i], i);
  out[0] = v[0];
  out[1] = v[1];
  DistortPoint(s.type, s.n, s.clampR2, out[0], out[1], v + kK, v + kC, s.r2max);
}

struct Outputs {
  double d[2];
  float f[2];
  Jet j[2];
};

Outputs evalAll(const ModelSetup& s, const Params& q) {
  Outputs o;
  evalDouble(s, q, o.d);
  evalFloat(s, q, o.f);
  evalJet(s, q, o.j);
  return o;
}

// Every Jet derivative against the central difference of `f` (a callable
// from Params to two outputs).
template <typename F>
void expectDerivativesMatch(const Jet out[2], const Params& q, F f, double h, double tolerance) {
  for (int i = 0; i < kParams; ++i) {
    Params plus = q, minus = q;
    plus.p[i] += h;
    minus.p[i] -= h;
    double fp[2], fm[2];
    f(plus, fp);
    f(minus, fm);
    for (int c = 0; c < 2; ++c) {
      const double fd = (fp[c] - fm[c]) / (2 * h);
      EXPECT_NEAR(out[c].v[i], fd, tolerance) << "output " << c << " parameter " << i;
    }
  }
}

TEST(DistortPointPrecision, DoubleFloatAndJetAgreeForEveryKind) {
  const ModelSetup setups[] = {
      {DISTORT_POLY2_TANGENT, {0.1, 0.01, 0.02, 0.03}},
      {DISTORT_POLY3_TANGENT, {0.1, 0.01, 0.02, 0.03, 0.05}},
      {DISTORT_POLY3_TANGENT_SCALED, {0.1, 0.01, 0.02, 0.03, 0.05, 0.2}},
      {DISTORT_POLY2, {-0.2, 0.05}},
      {DISTORT_POLY3, {-0.2, 0.05, -0.01}},
      {DISTORT_FOV1, {0.8}},
      {DISTORT_FOV2, {0.8, 0.1}},
      {DISTORT_FOV3, {0.8, 0.1, 0.05}},
      {DISTORT_RPOLY2_1, {0.1, 0.02, 0.2}},
      {DISTORT_RPOLY2_2, {0.1, 0.02, 0.2, 0.05}},
      {DISTORT_DPOLY3, {0.1, 0.02, 0.01}},
      {DISTORT_DPOLY3, {0.1, 0.02, 0.01}, true, 0.1},  // clamp in force
      {DISTORT_DPOLY3_SCALED, {0.1, 0.02, 0.01, 0.1}},
      {DISTORT_DPOLY4_SCALED, {0.1, 0.02, 0.01, 0.1, 0.005}},
      {DISTORT_DPOLY4_PANELSCALE, {0.1, 0.02, 0.01, 0.1, 0.005, 1.1, 0.9}},
      {DISTORT_DPOLY4_QUADRATIC_TILT, {0.1, 0.02, 0.01, 0, 0.005, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06}},
      {DISTORT_FTHETA, {}},
      {DISTORT_R1_POLY_4, {0.1, 0.2, 0.3, 0.4}},
      {DISTORT_EXTENDED_FTHETA, {0.1, 0.02, 0.003, 0.0004}},
      {DISTORT_BSPLINE, {1, 1.1, 0.9, 1.2, 1.05, 0.95, 1.0, 1.1}, false, 1.0},  // u = 0.26
      {DISTORT_BSPLINE, {1, 1.1, 0.9, 1.2, 1.05, 0.95, 1.0, 1.1}, false, 0.2},  // u = 1.31, extrapolated
      {DISTORT_BSPLINE, {1, 1.1, 0.9, 1.2, 1.05, 0.95}, false, 1.0, 6},
  };
  for (const ModelSetup& s : setups) {
    SCOPED_TRACE(DistortionTypeToString(s.type));
    // (0.26, -0.44) from the centre: r2 = 0.2612.
    const Params q = makeParams(s, 0.31, -0.47, 0.05, -0.03);
    const Outputs o = evalAll(s, q);
    const double* d = o.d;
    const float* f = o.f;
    const Jet* j = o.j;
    for (int c = 0; c < 2; ++c) {
      EXPECT_NEAR(j[c].a, d[c], 1e-15);
      EXPECT_NEAR(double(f[c]), d[c], 2e-6);
    }
    expectDerivativesMatch(j, q, [&s](const Params& p, double out[2]) { evalDouble(s, p, out); }, 1e-6, 1e-7);
  }
}

TEST(DistortPointLimits, ArctangentKindsAtTheExactCentreAreTheIdentity) {
  // At the centre the factor is 1 and the mapping's Jacobian is the identity
  // in the point, zero in the coefficients and the centre.
  for (Distortion_Type type : {DISTORT_FOV1, DISTORT_FOV2, DISTORT_FOV3, DISTORT_FTHETA, DISTORT_R1_POLY_4,
                               DISTORT_EXTENDED_FTHETA}) {
    SCOPED_TRACE(DistortionTypeToString(type));
    const ModelSetup s{type, {0.8, 0.1, 0.05, 0.02}};
    const Params q = makeParams(s, 0.2, -0.1, 0.2, -0.1);
    const Outputs o = evalAll(s, q);
    const double* d = o.d;
    const float* f = o.f;
    const Jet* j = o.j;
    EXPECT_EQ(d[0], 0.2);
    EXPECT_EQ(d[1], -0.1);
    EXPECT_EQ(f[0], 0.2f);
    EXPECT_EQ(f[1], -0.1f);
    EXPECT_EQ(j[0].a, 0.2);
    EXPECT_EQ(j[1].a, -0.1);
    for (int i = 0; i < kParams; ++i) {
      EXPECT_EQ(j[0].v[i], i == 0 ? 1.0 : 0.0) << i;
      EXPECT_EQ(j[1].v[i], i == 1 ? 1.0 : 0.0) << i;
    }
  }
}

TEST(DistortPointLimits, FovKindsWithZeroK0DivideOnlyByTheirPolynomial) {
  // At (0.6, 0.8), rho = 1, k1 = k2 = 1: FOV1 s = 1; FOV2 s = 1/D, D = 1 + rho^2
  // = 2; FOV3 D = 1 + rho^2 + rho^3 = 3. Partials of x' = s x:
  // d/dk0 = 0 (s is even in k0), d/dk1 = -x rho^2 / D^2, d/dk2 = -x rho^3 / D^2,
  // d/dx = s - x^2 D'(rho) 2 / D^2 with D' = 2 rho k1 (+ 3 rho^2 k2).
  struct Case {
    Distortion_Type type;
    double x, y, dk0, dk1, dk2, dx;
  };
  const Case cases[] = {
      {DISTORT_FOV1, 0.6, 0.8, 0.0, 0.0, 0.0, 1.0},
      {DISTORT_FOV2, 0.3, 0.4, 0.0, -0.15, 0.0, 0.5 - 0.36 * 2 * 2 / 4},
      {DISTORT_FOV3, 0.2, 0.8 / 3, 0.0, -0.6 / 9, -0.6 / 9, 1.0 / 3 - 0.36 * 5 * 2 / 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DistortionTypeToString(c.type));
    const ModelSetup s{c.type, {0.0, 1.0, 1.0}};
    const Params q = makeParams(s, 0.6, 0.8, 0.0, 0.0);
    double d[2];
    Jet j[2];
    evalDouble(s, q, d);
    evalJet(s, q, j);
    EXPECT_NEAR(d[0], c.x, 1e-15);
    EXPECT_NEAR(d[1], c.y, 1e-15);
    EXPECT_NEAR(j[0].v[kK + 0], c.dk0, 1e-15);
    EXPECT_NEAR(j[0].v[kK + 1], c.dk1, 1e-15);
    EXPECT_NEAR(j[0].v[kK + 2], c.dk2, 1e-15);
    EXPECT_NEAR(j[0].v[0], c.dx, 1e-15);
  }
}

// The arctangent kinds straight from their formulas in long double, with
// the limit 1 of atan(a)/a written out at a = 0.
void referencePoint(const ModelSetup& s, const Params& q, double out[2]) {
  typedef long double L;
  const L x = L(q.p[0]) - q.p[kC], y = L(q.p[1]) - q.p[kC + 1];
  L k[16];
  for (int i = 0; i < 16; ++i) k[i] = q.p[kK + i];
  const L rho = x * x + y * y;
  L factor = 1;
  if (s.type == DISTORT_FOV1 || s.type == DISTORT_FOV2 || s.type == DISTORT_FOV3) {
    const L a = k[0] * std::sqrt(rho);
    const L ratio = a == 0 ? L(1) : std::atan(a) / a;
    L poly = 1;
    if (s.type == DISTORT_FOV2) poly = 1 + k[1] * rho * rho;
    if (s.type == DISTORT_FOV3) poly = 1 + k[1] * rho * rho + k[2] * rho * rho * rho;
    factor = ratio / poly;
  } else {
    const L r = std::sqrt(rho);
    const L theta = std::atan(r);
    const L ratio = r == 0 ? L(1) : theta / r;
    factor = ratio;
    if (s.type == DISTORT_EXTENDED_FTHETA) {
      const L t2 = theta * theta;
      factor = ratio * (1 + k[0] * t2 + k[1] * t2 * t2 + k[2] * t2 * t2 * t2 + k[3] * t2 * t2 * t2 * t2);
    }
  }
  out[0] = double(x * factor + q.p[kC]);
  out[1] = double(y * factor + q.p[kC + 1]);
}

TEST(DistortPointLimits, ArctangentKindsNearTheCentreMatchTheirFormula) {
  // Radii on both sides of where a^2 = 1e-3 (r = 0.0316 for k0 = 1, 0.0395
  // for k0 = 0.8), down to the centre itself.
  const ModelSetup setups[] = {
      {DISTORT_FOV1, {0.8}},
      {DISTORT_FOV2, {0.8, 0.1}},
      {DISTORT_FOV3, {0.8, 0.1, 0.05}},
      {DISTORT_FTHETA, {}},
      {DISTORT_EXTENDED_FTHETA, {0.1, 0.02, 0.003, 0.0004}},
  };
  for (const ModelSetup& s : setups) {
    for (double r : {0.0, 1e-9, 1e-5, 0.0316, 0.0317, 0.0395, 0.0396, 0.3, 1.5}) {
      SCOPED_TRACE(testing::Message() << DistortionTypeToString(s.type) << " r " << r);
      const Params q = makeParams(s, 0.2 + 0.6 * r, -0.1 - 0.8 * r, 0.2, -0.1);
      double d[2], ref[2];
      Jet j[2];
      evalDouble(s, q, d);
      evalJet(s, q, j);
      referencePoint(s, q, ref);
      for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(d[c], ref[c], 1e-15);
        EXPECT_NEAR(j[c].a, ref[c], 1e-15);
      }
      expectDerivativesMatch(j, q, [&s](const Params& p, double out[2]) { referencePoint(s, p, out); }, 1e-6, 1e-9);
    }
  }
}

}  // namespace
