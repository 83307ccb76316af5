/*
 * Turns pairs of Park-Miller outputs into reproducible uniform draws and maps the draws onto pixel
 * ranges. The edge helpers run the same fused multiply-add as a real draw, so the pixel range they
 * report matches the draws exactly.
 */
#include "dots/dart_random.h"

#include <cmath>
#include <cstring>

namespace tessel {

namespace {

// The largest double below 1 (bit pattern 0x3FEFFFFFFFFFFFFF).
double largestBelowOne() {
  const uint64_t bits = 0x3FEFFFFFFFFFFFFFull;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

double drawUniform(ParkMillerGenerator& generator, double lo, double span) {
  const uint32_t a1 = nextParkMiller(generator);
  const uint32_t a2 = nextParkMiller(generator);
  // Each of a1 - 1 and a2 - 1 lies in 0 ... 2147483645, so s is a two-digit base-2147483646
  // number. With a1 = a2 = 1, s is 0 and u is 0.
  const double s = static_cast<double>(a1 - 1u) + static_cast<double>(a2 - 1u) * 2147483646.0;
  // 2.1684043490099767e-19 and 4.6116860098374533e18 are the doubles
  // nearest to 1 / 2147483646^2 and 2147483646^2.
  const double u = s >= 4.6116860098374533e18 ? largestBelowOne() : s * 2.1684043490099767e-19;
  // Rounding can carry s up to the bound in the test, so u is held at the largest double below 1,
  // which keeps the result below lo + span.
  return std::fma(u, span, lo);
}

DartAxis dartAxis(int32_t extent, float margin) {
  const float hi = static_cast<float>(extent) - margin;
  DartAxis axis;
  axis.lo = static_cast<double>(margin);
  axis.span = static_cast<double>(hi) - static_cast<double>(margin);
  return axis;
}

double drawDartCoordinate(ParkMillerGenerator& generator, const DartAxis& axis) {
  return std::floor(drawUniform(generator, axis.lo, axis.span)) + 0.5;
}

int64_t firstDartPixel(const DartAxis& axis) { return static_cast<int64_t>(std::floor(axis.lo)); }

int64_t lastDartPixel(const DartAxis& axis) {
  // This is the highest draw that can occur, with u at its maximum.
  return static_cast<int64_t>(std::floor(std::fma(largestBelowOne(), axis.span, axis.lo)));
}

}  // namespace tessel
