#include "distortion/inverse_round_trip.h"
#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace tessel;

namespace {

// An identity forward model (zero coefficients) with r2max R^2 about a
// centre, and an "inverse" that scales by 1.01 about the same centre: every
// round trip misses by 0.01 r. Over a disc of radius a that is at most
// 0.01 a, with an RMS of 0.01 a / sqrt(2) (the mean of r^2 over the disc is
// a^2 / 2).
struct ScaledPair {
  Distortion_Model forward;
  Distortion_Model inverse;

  ScaledPair(double radius, double cx, double cy) {
    forward.type = DISTORT_DPOLY3;
    forward.r2max = radius * radius;
    forward.center[0] = inverse.center[0] = cx;
    forward.center[1] = inverse.center[1] = cy;
    inverse.type = DISTORT_DPOLY3_SCALED;  // s = 1 / 1 + k3
    inverse.coeffs[3] = 0.01;
  }
};

TEST(InverseRoundTrip, MeasuresTheFittedDiscAndItsInnerHalf) {
  const ScaledPair pair(1.5, 0.2, -0.1);
  const InverseRoundTrip trip = MeasureInverseRoundTrip(pair.forward, pair.inverse);
  EXPECT_NEAR(trip.fullRadius.largest, 0.015, 1e-12);
  EXPECT_NEAR(trip.halfRadius.largest, 0.0075, 1e-12);
  // The grid's RMS approaches the disc's within a fraction of a percent.
  EXPECT_NEAR(trip.fullRadius.rms, 0.015 / std::sqrt(2.0), 0.015 * 0.005);
  EXPECT_NEAR(trip.halfRadius.rms, 0.0075 / std::sqrt(2.0), 0.0075 * 0.005);
}

TEST(InverseRoundTrip, CheckPrintsDisplayPixelsAndHoldsTheLimit) {
  // R = 1 at 100 display pixels per unit: largest 1 px inside the disc,
  // 0.5 px inside its inner half.
  const ScaledPair pair(1.0, 0.0, 0.0);
  struct Case {
    double limit;
    bool accepted;
  } cases[] = {{1.001, true}, {0.999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    bool ok = false;
    const std::string out =
        tessel_test::printed([&] { ok = CheckInverseRoundTrip(pair.forward, pair.inverse, 100.0, c.limit); });
    EXPECT_EQ(ok, c.accepted) << out;
    double halfRms = 0.0, halfLargest = 0.0, fullRms = 0.0, fullLargest = 0.0;
    ASSERT_EQ(std::sscanf(out.c_str(),
                          "Inverse round trip:  RMS %lf, largest %lf display px inside half the fitted radius; RMS "
                          "%lf, largest %lf inside the fitted radius\n",
                          &halfRms, &halfLargest, &fullRms, &fullLargest),
              4)
        << out;
    EXPECT_NEAR(halfRms, 0.5 / std::sqrt(2.0), 0.003);
    EXPECT_EQ(halfLargest, 0.5);
    EXPECT_NEAR(fullRms, 1.0 / std::sqrt(2.0), 0.005);
    EXPECT_EQ(fullLargest, 1.0);
    const std::string refusal =
        "ERROR:  The inverse distortion model is off by up to 1 display pixels inside the fitted radius, more than "
        "the limit of 0.999; it is not saved.";
    EXPECT_EQ(out.find(refusal) != std::string::npos, !c.accepted) << out;
  }
}

TEST(InverseRoundTrip, NonFiniteRoundTripIsRefused) {
  // An inverse 1 / (1 - rho), unclamped, is infinite on the unit circle.
  ScaledPair pair(1.0, 0.0, 0.0);
  pair.inverse.type = DISTORT_DPOLY3;
  pair.inverse.coeffs[0] = -1.0;
  pair.inverse.coeffs[3] = 0.0;
  pair.inverse.clampR2 = false;
  const InverseRoundTrip trip = MeasureInverseRoundTrip(pair.forward, pair.inverse);
  EXPECT_TRUE(std::isinf(trip.fullRadius.largest));
  EXPECT_EQ(trip.halfRadius.largest, 0.0 + trip.halfRadius.largest);  // finite inside
  EXPECT_TRUE(std::isfinite(trip.halfRadius.largest));
  tessel_test::silently([&] { EXPECT_FALSE(CheckInverseRoundTrip(pair.forward, pair.inverse, 720.0, 1e9)); });
}

}  // namespace
