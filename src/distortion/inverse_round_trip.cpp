/*
 * Measures how far inverse(forward(p)) lands from p over a disc of grid points, and checks the
 * result against a pixel limit. Each grid point feeds one or two ErrorSum accumulators, one for
 * the half radius and one for the full radius. CheckInverseRoundTrip scales the figures to display
 * pixels but tests only the largest full-radius error.
 */
#include "distortion/inverse_round_trip.h"

#include "distortion/distort_point.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tessel {
namespace {

// With 64 steps per radius, row and column indices run from -64 to 64.
constexpr int kGridStepsPerRadius = 64;

struct ErrorSum {
  double squares = 0.0;
  double largest = 0.0;
  long count = 0;

  void add(double error) {
    squares += error * error;
    // The test is written negated so that a NaN error, which fails every comparison, still
    // replaces largest.
    if (!(error <= largest)) largest = error;  // a NaN or infinite error wins
    ++count;
  }

  RoundTripError figures() const {
    RoundTripError result;
    // A count of 0 leaves rms at 0. This cannot happen for fullRadius, because the centre point is
    // always counted.
    if (count > 0) result.rms = std::sqrt(squares / double(count));
    // A non-finite largest or rms is reported as infinity, so a NaN never reaches the limit check.
    result.largest = std::isfinite(largest) ? largest : std::numeric_limits<double>::infinity();
    if (!std::isfinite(result.rms)) result.rms = std::numeric_limits<double>::infinity();
    return result;
  }
};

}  // namespace

InverseRoundTrip MeasureInverseRoundTrip(const Distortion_Model& forward, const Distortion_Model& inverse) {
  const double radius = std::sqrt(forward.r2max);
  ErrorSum half;
  ErrorSum full;
  for (int row = -kGridStepsPerRadius; row <= kGridStepsPerRadius; ++row) {
    for (int column = -kGridStepsPerRadius; column <= kGridStepsPerRadius; ++column) {
      const int squaredSteps = row * row + column * column;
      // Keeps only points with row² + column² ≤ 4096, that is, within R.
      if (squaredSteps > kGridStepsPerRadius * kGridStepsPerRadius) continue;
      const double dx = radius * column / kGridStepsPerRadius;
      const double dy = radius * row / kGridStepsPerRadius;
      double x = forward.center[0] + dx;
      double y = forward.center[1] + dy;
      DistortPoint(forward, x, y);
      DistortPoint(inverse, x, y);
      const double error = std::hypot(x - forward.center[0] - dx, y - forward.center[1] - dy);
      full.add(error);
      // A product of at most 4096 means squaredSteps ≤ 1024, or within 32 steps (R/2). For
      // example, row 20 and column 25 give 1025, so that point counts toward the full radius only.
      if (4 * squaredSteps <= kGridStepsPerRadius * kGridStepsPerRadius) half.add(error);
    }
  }
  return {half.figures(), full.figures()};
}

bool CheckInverseRoundTrip(const Distortion_Model& forward, const Distortion_Model& inverse, double pixelsPerUnit,
                           double limitPixels) {
  const InverseRoundTrip trip = MeasureInverseRoundTrip(forward, inverse);
  const double largest = trip.fullRadius.largest * pixelsPerUnit;
  std::printf(
      "Inverse round trip:  RMS %.4f, largest %.4f display px inside half the fitted radius; RMS %.4f, largest "
      "%.4f inside the fitted radius\n",
      trip.halfRadius.rms * pixelsPerUnit, trip.halfRadius.largest * pixelsPerUnit,
      trip.fullRadius.rms * pixelsPerUnit, largest);
  // The negated test makes an infinite or NaN largest error fail.
  if (!(largest <= limitPixels)) {
    std::printf(
        "ERROR:  The inverse distortion model is off by up to %.3g display pixels inside the fitted radius, more "
        "than the limit of %.3g; it is not saved. Tangential or tilt terms, and a profile more uneven than a "
        "lens's, are beyond the radial inverse: check the fit's error and choose a radial model kind (such as "
        "DISTORT_DPOLY3).\n",
        largest, limitPixels);
    return false;
  }
  return true;
}

}  // namespace tessel
