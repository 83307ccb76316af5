// The binary code that numbers the dots of a capture image set.
//
// Dot i (0-based) of a pattern has id i + 1. Its code word holds the id in
// bits 0 ... nbits-1 (least significant first) and an even-parity bit in bit
// nbits, so every code word has an even number of 1 bits. Code words are 16
// bits wide, which fits patterns of at most kMaxBitCodeDots dots.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

constexpr size_t kMaxBitCodeDots = 32767;

// ceil(log2(dotCount + 1)): the number of binary digits of dotCount
// (0 for no dots).
int32_t bitCodeBitCount(size_t dotCount);

// (id | parity(id) << nbits) & 0xFFFF, parity(id) being the number of 1 bits
// among the low 16 bits of id, mod 2.
uint32_t dotBitCode(uint32_t id, int32_t nbits);

}  // namespace tessel
