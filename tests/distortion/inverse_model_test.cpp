#include "distortion/inverse_model.h"
#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

using namespace tessel;

namespace {

struct FitRun {
  bool ok;
  std::string output;
};

FitRun invert(const Distortion_Model& forward, Distortion_Model& inverse) {
  bool ok = false;
  const std::string output = tessel_test::printed([&] { ok = InvertDistortionModel(forward, inverse); });
  return {ok, output};
}

Distortion_Model makeModel(Distortion_Type type, std::initializer_list<double> coeffs, double r2max, double cx = 0.0,
                           double cy = 0.0) {
  Distortion_Model model;
  model.type = type;
  int i = 0;
  for (double c : coeffs) model.coeffs[i++] = c;
  model.r2max = r2max;
  model.center[0] = cx;
  model.center[1] = cy;
  return model;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void expectSameModel(const Distortion_Model& a, const Distortion_Model& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.nSplineCtrlPts, b.nSplineCtrlPts);
  EXPECT_EQ(a.r2max, b.r2max);
  EXPECT_EQ(a.clampR2, b.clampR2);
  EXPECT_EQ(a.center[0], b.center[0]);
  EXPECT_EQ(a.center[1], b.center[1]);
  for (int i = 0; i < kDistortionCoeffCount; ++i) EXPECT_EQ(a.coeffs[i], b.coeffs[i]) << i;
}

// The expanded radius printed by the fit.
double reportedExpandedRadius(const std::string& output) {
  const size_t at = output.find("expanded radius=");
  double radius = -1.0;
  if (at != std::string::npos) std::sscanf(output.c_str() + at, "expanded radius=%lf", &radius);
  return radius;
}

// Worst distance between p and inverse(forward(p)) over points at radii from
// minRadius to maxRadius around the centre, in several directions, skipping
// radii inside the open interval (skipFrom, skipTo).
double worstRoundTripError(const Distortion_Model& forward, const Distortion_Model& inverse, double minRadius,
                           double maxRadius, double skipFrom = 0.0, double skipTo = 0.0) {
  double worst = 0.0;
  for (int i = 0; i <= 200; ++i) {
    const double r = minRadius + (maxRadius - minRadius) * i / 200.0;
    if (r > skipFrom && r < skipTo) continue;
    for (int a = 0; a < 8; ++a) {
      const double angle = 0.3 + a * 0.785;
      const double px = forward.center[0] + r * std::cos(angle);
      const double py = forward.center[1] + r * std::sin(angle);
      double x = px;
      double y = py;
      DistortPoint(forward, x, y);
      DistortPoint(inverse, x, y);
      worst = std::fmax(worst, std::hypot(x - px, y - py));
    }
  }
  return worst;
}

TEST(InvertDistortionModel, IdentityModelInvertsToUnitControlValues) {
  const Distortion_Model forward = makeModel(DISTORT_DPOLY3, {}, 16.0, 0.25, -0.5);
  Distortion_Model inverse;
  const FitRun run = invert(forward, inverse);
  ASSERT_TRUE(run.ok) << run.output;

  // f(r) = r: radius 4 maps to 4, widened to T = 6, found at once at r = 6.
  EXPECT_EQ(run.output.rfind("Original radius=4.000000, expanded radius=6.000000, inverse check 6.000000 / 6.000000\n", 0),
            0u)
      << run.output;
  const size_t solved = run.output.find("\nSolved, final cost (RMSE) = ");
  ASSERT_NE(solved, std::string::npos) << run.output;
  EXPECT_LT(std::atof(run.output.c_str() + solved + 29), 1e-12);
  EXPECT_EQ(inverse.type, DISTORT_BSPLINE);
  EXPECT_EQ(inverse.nSplineCtrlPts, 16);
  EXPECT_EQ(inverse.r2max, 36.0);
  EXPECT_EQ(inverse.center[0], 0.25);
  EXPECT_EQ(inverse.center[1], -0.5);
  EXPECT_TRUE(inverse.clampR2);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(inverse.coeffs[i], 1.0, 1e-9) << i;
}

TEST(InvertDistortionModel, InverseUndoesADenominatorPolynomialModel) {
  // s = 1 / (1 - 0.1 rho + 0.02 rho^2); at the limit rho = 1.5 the
  // denominator is 0.895, so f(sqrt 1.5) = sqrt(1.5) / 0.895.
  Distortion_Model forward = makeModel(DISTORT_DPOLY3, {-0.1, 0.02}, 1.5, 0.03, -0.02);
  const double limit = std::sqrt(1.5);
  const double T = 1.5 * limit / 0.895;

  // Unclamped, the profile is smooth over the whole guard band.
  forward.clampR2 = false;
  Distortion_Model inverse;
  FitRun run = invert(forward, inverse);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_NEAR(inverse.r2max, T * T, 1e-12);
  EXPECT_EQ(inverse.center[0], 0.03);
  EXPECT_EQ(inverse.center[1], -0.02);
  const double radius = reportedExpandedRadius(run.output);
  // The guard band ends where r / (1 - 0.1 r^2 + 0.02 r^4) = T.
  EXPECT_NEAR(radius / (1.0 - 0.1 * radius * radius + 0.02 * std::pow(radius, 4)), T, 1e-4) << run.output;
  EXPECT_LT(worstRoundTripError(forward, inverse, 0.0, radius), 1e-4);

  // Clamped, as a configuration holds it, the profile turns linear beyond
  // the limit: the guard band ends at 1.5 sqrt(1.5). The spline cannot
  // follow that break of slope; it must miss beyond the limit, not inside.
  forward.clampR2 = true;
  run = invert(forward, inverse);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_NEAR(inverse.r2max, T * T, 1e-12);
  EXPECT_NEAR(reportedExpandedRadius(run.output), 1.5 * limit, 1e-4) << run.output;
  EXPECT_LT(worstRoundTripError(forward, inverse, 0.0, limit), 1e-5);
  // Beyond the limit the inverse still rises: no two distorted radii up to
  // the guard band map onto one radius.
  double previous = -1.0;
  for (int i = 0; i <= 400; ++i) {
    double x = inverse.center[0];
    double y = inverse.center[1] + T * i / 400.0;
    DistortPoint(inverse, x, y);
    EXPECT_GT(y - inverse.center[1], previous) << i;
    previous = y - inverse.center[1];
  }
}

TEST(InvertDistortionModel, ArctangentModelInvertsThroughItsCentre) {
  // f(r) = atan(0.9 r) / 0.9, unclamped; it is 0 at the centre, where the
  // first sample lies. T = 1.5 f(sqrt 1.5) and f(r) = T at r = tan(0.9 T) / 0.9.
  Distortion_Model forward = makeModel(DISTORT_FOV1, {0.9}, 1.5, -0.1, 0.05);
  forward.clampR2 = false;
  const double T = 1.5 * std::atan(0.9 * std::sqrt(1.5)) / 0.9;
  const double radius = std::tan(0.9 * T) / 0.9;
  Distortion_Model inverse;
  const FitRun run = invert(forward, inverse);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_NEAR(reportedExpandedRadius(run.output), radius, 1e-4) << run.output;
  EXPECT_NEAR(inverse.r2max, T * T, 1e-12);
  EXPECT_LT(worstRoundTripError(forward, inverse, 0.0, radius), 1e-4);
}

// The guard-band radius is the first radius at which the profile, rising
// all the way from the centre, reaches T. Each model here has other radii
// with f(r) = T (where the profile falls, or at negative r: f is odd); a
// search that settles on one of them fits the inverse over a wrong range.
TEST(InvertDistortionModel, GuardBandRadiusIsTheFirstRisingRoot) {
  // Radial POLY3_TANGENT f(r) = r - r^3 + 0.6 r^5 - 0.1 r^7, r2max 1:
  // f(1) = 0.5, T = 0.75. f' = 1 - 3r^2 + 3r^4 - 0.7r^6 stays above 0.12 up
  // to r = 1.5 where f = 0.97; f peaks before 2 and falls back through 0.75
  // at r = 1.9465.
  const auto poly = [](double r) { return r - std::pow(r, 3) + 0.6 * std::pow(r, 5) - 0.1 * std::pow(r, 7); };
  double low = 1.0;
  double high = 1.5;
  for (int i = 0; i < 60; ++i) (poly(0.5 * (low + high)) < 0.75 ? low : high) = 0.5 * (low + high);
  const double firstRoot = 0.5 * (low + high);  // 1.3397

  Distortion_Model forward = makeModel(DISTORT_POLY3_TANGENT, {-1.0, 0.6, 0.0, 0.0, -0.1}, 1.0, 0.1, -0.05);
  Distortion_Model inverse;
  const FitRun run = invert(forward, inverse);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_NEAR(reportedExpandedRadius(run.output), firstRoot, 1e-6) << run.output;
  EXPECT_NEAR(firstRoot, 1.3397, 1e-4);
  EXPECT_NEAR(inverse.r2max, 0.75 * 0.75, 1e-12);
}

TEST(InvertDistortionModel, UnreachableGuardBandIsRefusedAndLeavesTheInverseUnchanged) {
  struct Case {
    const char* name;
    Distortion_Model forward;
    const char* reason;
  };
  // Unclamped f(r) = r / (1 + r^2) lies within [-1/2, 1/2] and reaches 1/2
  // at r = 1, the model's own limit, so no radius maps onto T = 3/4.
  Distortion_Model rational = makeModel(DISTORT_DPOLY3, {1.0}, 1.0);
  rational.clampR2 = false;
  // A spline (r2max 1, control values 1 ... 1, 1.1, 0.9) sane inside its
  // range, f(1) = (1 + 4.4 + 0.9) / 6 = 1.05, T = 1.575. Beyond u = 1 its
  // factor is extended along the line through S(0.98) = 1.0535667 and S(1):
  // f(r) = r (1.2283333 - 0.1783333 r^2), which peaks at r = 1.5153 with
  // 1.2409 < T. (f(-3.118) = T: a search may land there.)
  Distortion_Model spline = makeModel(DISTORT_BSPLINE, {1, 1, 1, 1, 1, 1, 1.1, 0.9}, 1.0);
  spline.clampR2 = false;
  const Case cases[] = {
      {"rational", rational, "ERROR:  The distortion model stops rising at radius 1.000000 (image 0.500000)"},
      {"spline", spline, "ERROR:  The distortion model stops rising at radius 1.51"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Distortion_Model inverse = makeModel(DISTORT_POLY3, {0.5, 0.25}, 9.0, 1.0, 2.0);
    const Distortion_Model before = inverse;
    const FitRun run = invert(c.forward, inverse);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.output.rfind(c.reason, 0), 0u) << run.output;
    EXPECT_TRUE(endsWith(run.output, "\nERROR: Inverse calculation to determine guard band limits failed.\n"))
        << run.output;
    EXPECT_EQ(run.output.find("expanded radius"), std::string::npos) << run.output;
    expectSameModel(inverse, before);
  }
}

// Models like the calibrated lenses of a headset (pincushion, clamped at
// the farthest fitted point), centred, off the display centre by 90 display
// pixels (at 720 pixels to the normalised unit), and twice as strong. The
// fitted area inverts to within 0.014 display pixels (2e-5), the inner half
// within 0.007 (1e-5); an inverse that chases the clamp's break of slope is
// off by pixels at the edge and by 0.02 pixels in the inner half.
TEST(InvertDistortionModel, InverseHoldsOverTheFittedAreaOfHeadsetLenses) {
  struct Case {
    const char* name;
    Distortion_Model forward;
  } cases[] = {
      {"rig lens", makeModel(DISTORT_DPOLY3, {-0.060, -0.012, 0.0025}, 2.1185, 0.0156, -0.0188)},
      {"off centre", makeModel(DISTORT_DPOLY3, {-0.060, -0.012, 0.0025}, 2.4656, 0.1267, 0.0646)},
      {"twice as strong, off centre", makeModel(DISTORT_DPOLY3, {-0.120, -0.024, 0.0050}, 2.0366, -0.1233, 0.1201)},
      {"spline", makeModel(DISTORT_BSPLINE, {1.0, 1.01, 1.03, 1.06, 1.1, 1.15, 1.21, 1.28}, 2.1185, 0.0156, -0.0188)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.forward.clampR2 = c.forward.type != DISTORT_BSPLINE;
    Distortion_Model inverse;
    const FitRun run = invert(c.forward, inverse);
    ASSERT_TRUE(run.ok) << run.output;
    const double fittedRadius = std::sqrt(c.forward.r2max);
    EXPECT_LT(worstRoundTripError(c.forward, inverse, 0.0, 0.5 * fittedRadius), 1e-5);
    EXPECT_LT(worstRoundTripError(c.forward, inverse, 0.0, fittedRadius), 2e-5);
  }
}

TEST(InvertDistortionModel, FailedSolveResetsTheInverseToTheDefaultModel) {
  // With r2max 0 the guard band is 0 and every sample is the centre, where
  // the spline parameter rho / r2max is 0 / 0.
  const Distortion_Model forward = makeModel(DISTORT_DPOLY3, {0.1}, 0.0);
  Distortion_Model inverse = makeModel(DISTORT_POLY3, {0.5, 0.25}, 9.0, 1.0, 2.0);
  const FitRun run = invert(forward, inverse);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.output.rfind("Original radius=0.000000, expanded radius=0.000000", 0), 0u) << run.output;
  const std::string failure = "ERROR:  Distortion model inverse solve did not converge.\n";
  ASSERT_GE(run.output.size(), failure.size());
  EXPECT_EQ(run.output.substr(run.output.size() - failure.size()), failure) << run.output;
  expectSameModel(inverse, Distortion_Model());
}

}  // namespace
