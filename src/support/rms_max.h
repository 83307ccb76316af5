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

// Sets rmsPixels, maxPixels, rmsArcmin and maxArcmin of a grid's record
// from its samples: pixelsOf(sample) is a sample's error in display pixels,
// sample.arcmin its angle.
template <typename Grid, typename PixelsOf>
void summariseGridSamples(Grid& grid, PixelsOf pixelsOf) {
  RmsMax pixels, arcmin;
  for (const auto& sample : grid.samples) {
    pixels.add(pixelsOf(sample));
    arcmin.add(sample.arcmin);
  }
  grid.rmsPixels = pixels.rms();
  grid.maxPixels = pixels.max;
  grid.rmsArcmin = arcmin.rms();
  grid.maxArcmin = arcmin.max;
}

}  // namespace tessel
