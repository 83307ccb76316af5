// Counter-based random numbers for the rig: every value depends only on the
// seed and the key it is drawn for, never on the order of drawing or the
// number of threads, so images rendered from one seed are identical however
// the work is split.
#pragma once

#include <cstdint>

namespace tessel {

// The splitmix64 finaliser: a bijective mix of 64 bits.
inline uint64_t rigMix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A key made of up to four numbers, mixed in turn.
inline uint64_t rigKey(uint64_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  uint64_t key = rigMix64(seed + 0x9E3779B97F4A7C15ull);
  key = rigMix64(key ^ (a + 0x9E3779B97F4A7C15ull));
  key = rigMix64(key ^ (b + 0x632BE59BD9B4E019ull));
  return rigMix64(key ^ (c + 0x85157AF5ull));
}

// A stream of 64-bit values from a key (splitmix64).
struct RigStream {
  uint64_t state = 0;

  uint64_t next() {
    state += 0x9E3779B97F4A7C15ull;
    return rigMix64(state);
  }
  // Uniform in [0, 1) with 53 random bits.
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// An approximately standard normal deviate from 64 random bits: the sum of
// four uniform 16-bit values, centred and scaled to unit variance
// (Irwin-Hall), bounded by +-3.46.
inline double rigNormalFromBits(uint64_t bits) {
  const double sum = static_cast<double>(bits & 0xFFFFu) + static_cast<double>((bits >> 16) & 0xFFFFu) +
                     static_cast<double>((bits >> 32) & 0xFFFFu) + static_cast<double>(bits >> 48);
  // Each term is uniform on 0 ... 65535: mean 32767.5, variance close to
  // 65536^2 / 12, so the sum has the standard deviation 65536 / sqrt(3).
  return (sum - 4.0 * 32767.5) * (1.7320508075688772 / 65536.0);
}

}  // namespace tessel
