/*
 * Sizes dot code words and adds each word's parity bit.
 */
#include "dots/bit_code.h"

#include <bitset>
#include <cmath>

namespace tessel {

int32_t bitCodeBitCount(size_t dotCount) {
  // For example, 7 dots need 3 bits, and 8 dots need ceil(3.17) = 4.
  return static_cast<int32_t>(std::ceil(std::log2(static_cast<double>(dotCount) + 1.0)));
}

uint32_t dotBitCode(uint32_t id, int32_t nbits) {
  const uint32_t parity = static_cast<uint32_t>(std::bitset<16>(id & 0xFFFFu).count() & 1u);
  return (id | (parity << nbits)) & 0xFFFFu;
}

}  // namespace tessel
