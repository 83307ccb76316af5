// The root mean square and the largest of a run of non-negative values, as
// the error and uncertainty summaries over a grid report them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessel {

struct RmsMax {
  double sumOfSquares = 0.0;
  double max = 0.0;
  int64_t count = 0;

  void add(double value) {
    sumOfSquares += value * value;
    max = std::max(max, value);
    ++count;
  }
  // 0 for no values.
  double rms() const { return count > 0 ? std::sqrt(sumOfSquares / double(count)) : 0.0; }
};

}  // namespace tessel
