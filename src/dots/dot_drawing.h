// Drawing the round, soft-edged dots of the capture images.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace tessel {

// The radius drawn for a dot diameter: (diameter with its lowest bit set)
// * 0.5 in single precision, so 10 and 11 both give 5.5.
float dotRadius(int32_t diameter);

// Draws one dot into a CV_8UC3 image (blue-green-red) in colour c (0 red,
// 1 green, 2 blue), centred at (cx, cy) in pixels from the top-left corner.
// Pixel offsets (i, k) from the pixel containing the centre with
// d = sqrt(i^2 + k^2) <= r are lit at 255 * clamp((r - d) / (0.33 r), 0, 1),
// rounded to nearest (ties to even): full brightness out to 0.67 r, falling
// to 0 at r. The other two components are set to 0; each pixel is
// overwritten, not blended. Pixels outside the image are skipped, and a
// centre or radius that is not finite draws nothing.
void drawDot(cv::Mat& image, int c, double cx, double cy, double r);

}  // namespace tessel
