#include "dots/bit_code.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

TEST(BitCode, BitCountIsTheNumberOfBinaryDigits) {
  const std::pair<size_t, int32_t> cases[] = {{0, 0}, {1, 1},   {2, 2},    {3, 2},     {4, 3},
                                              {7, 3}, {8, 4},   {1000, 10}, {1023, 10}, {1024, 11},
                                              {32767, 15}};
  for (const auto& c : cases) EXPECT_EQ(bitCodeBitCount(c.first), c.second) << c.first << " dots";
}

TEST(BitCode, CodeWordsCarryTheIdAndEvenParity) {
  struct Case {
    uint32_t id;
    int32_t nbits;
    uint32_t code;
  };
  const Case cases[] = {
      {1, 1, 0b11},               // one dot: lit in images 0 and 1
      {1, 2, 0b101},   {2, 2, 0b110}, {3, 2, 0b011},  // three dots
      {4, 3, 0b1100},             // parity in image 3
      {1000, 10, 1000},           // 1111101000: six 1 bits
      {1001, 10, 1001 + 1024},    // seven 1 bits
      {32767, 15, 0xFFFF},        // the largest id that fits
  };
  for (const Case& c : cases) EXPECT_EQ(dotBitCode(c.id, c.nbits), c.code) << "id " << c.id;

  // Every id of the largest pattern: the low bits are the id, and the word
  // has an even number of 1 bits.
  for (uint32_t id = 1; id <= 32767; ++id) {
    const uint32_t code = dotBitCode(id, 15);
    ASSERT_EQ(code & 0x7FFFu, id);
    int ones = 0;
    for (uint32_t bits = code; bits != 0; bits >>= 1) ones += static_cast<int>(bits & 1u);
    ASSERT_EQ(ones % 2, 0) << "id " << id;
  }
}

}  // namespace
