// A dot found in a photograph of the display.
#pragma once

namespace tessel {

// Intensity-weighted centroid in the undistorted camera image, in pixels:
// x is the column and y the row (growing downward), pixel centres at whole
// numbers.
struct ImageDot {
  double x = 0.0;
  double y = 0.0;
};

}  // namespace tessel
