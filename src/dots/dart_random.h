// The random draws of the dart-throwing generator.
//
// Two Park-Miller minimal standard generators (one for x, one for y) feed a
// uniform draw built from two consecutive outputs; each draw is snapped to a
// pixel centre. Every step is fixed to the bit so that a pattern depends only
// on the display size and the dot count.
#pragma once

#include <cstdint>

namespace tessel {

// Seeds of the x and y generators.
constexpr uint32_t kDartSeedX = 916724239u;
constexpr uint32_t kDartSeedY = 214194794u;

// state(k+1) = 16807 * state(k) mod (2^31 - 1); the output is the new state.
struct ParkMillerGenerator {
  uint32_t state = 1;
};

// Advances the generator and returns its new state (1 ... 2147483646).
inline uint32_t nextParkMiller(ParkMillerGenerator& generator) {
  generator.state = static_cast<uint32_t>(static_cast<uint64_t>(generator.state) * 16807u % 2147483647u);
  return generator.state;
}

// A value in [lo, lo + span) from two consecutive outputs of the generator:
// u * span + lo as one fused multiply-add, u in [0, 1).
double drawUniform(ParkMillerGenerator& generator, double lo, double span);

// The draw range along one axis of a display of the given extent (pixels)
// with margin m: lo = m, hi = extent - m in single precision, span in double.
struct DartAxis {
  double lo = 0.0;
  double span = 0.0;
};
DartAxis dartAxis(int32_t extent, float margin);

// One coordinate: a uniform draw over the axis, snapped to the pixel centre
// floor(value) + 0.5.
double drawDartCoordinate(ParkMillerGenerator& generator, const DartAxis& axis);

// The first and last pixel index a coordinate drawn over the axis can land
// in (its pixel centre is index + 0.5).
int64_t firstDartPixel(const DartAxis& axis);
int64_t lastDartPixel(const DartAxis& axis);

}  // namespace tessel
