#include "distortion/distort_point.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tessel;

namespace {

TEST(UniformBSpline, SegmentAndLocalParameterFollowTheClampedIndex) {
  // Controls 1, 2, 4, ..., 128. Values from the basis B0..B3 at the segment
  // the index rule picks.
  const double controls[16] = {1, 2, 4, 8, 16, 32, 64, 128};
  struct Case {
    int n;
    double u, expected;
  };
  const Case cases[] = {
      {8, 0.0, 13.0 / 6},   // i = 0, s = 0: (1 + 4*2 + 4)/6
      {8, 0.5, 12.25},      // t = 2.5: i = 2, s = 0.5: (4 + 23*8 + 23*16 + 32)/48
      {8, 1.0, 416.0 / 6},  // i = 4 (not 5), s = 1: (32 + 4*64 + 128)/6
      {8, 1.2, 136.0},      // t = 6: i = 4, s = 2, the last cubic carried on
      {8, -0.1, 1.5208333333333333},  // t = -0.5: i = 0, s = -0.5
      {5, 0.75, 6.125},     // t = 1.5: i = min(1, 1) = 1, s = 0.5: (2 + 23*4 + 23*8 + 16)/48
      {3, 0.5, 13.0 / 6},   // t = 0: i = max(min(0, -1), 0) = 0, s = 0
      {2, 0.5, 1.5208333333333333},  // t = -0.5: i = 0, s = -0.5
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(EvalUniformBSpline(controls, c.n, c.u), c.expected, 1e-12) << "n " << c.n << " u " << c.u;
  }
}

TEST(UniformBSpline, UnitControlsGiveTheIdentityAtEveryRadius) {
  Distortion_Model m;
  m.type = DISTORT_BSPLINE;
  m.clampR2 = false;
  m.r2max = 1.0;
  for (int i = 0; i < 8; ++i) m.coeffs[i] = 1.0;
  for (double r : {0.0, 0.5, 0.99, 1.0, 1.7, 30.0}) {
    double x = r * 0.8, y = -r * 0.6;
    DistortPoint(m, x, y);
    EXPECT_NEAR(x, r * 0.8, 1e-12) << r;
    EXPECT_NEAR(y, -r * 0.6, 1e-12) << r;
  }
}

TEST(UniformBSpline, ControlCountBeyondTheCoefficientsReadsOnlyThem) {
  // Exactly 16 values on the heap, so that a read past them is caught by the
  // address sanitizer. Controls k_j = j lie on the line t + 1, t = (n - 3) u,
  // with n taken as 16.
  std::unique_ptr<double[]> coeffs(new double[16]);
  for (int j = 0; j < 16; ++j) coeffs[j] = j;
  for (int n : {17, 40, 2147483647}) {
    for (double r2 : {0.25, 1.0, 2.0}) {  // u = r2 / 1: inside, end, extrapolated
      double x = std::sqrt(r2), y = 0.0;
      DistortPoint(DISTORT_BSPLINE, n, false, x, y, coeffs.get(), static_cast<const double*>(nullptr), 1.0);
      EXPECT_NEAR(x, std::sqrt(r2) * (13.0 * r2 + 1.0), 1e-9) << "n " << n << " r2 " << r2;
    }
  }
}

}  // namespace
