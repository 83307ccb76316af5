// Small image helpers of the display-side tools: reading one pixel as a
// colour, and sampling a two-channel float map between its elements.
//
// Both raise the image library's assertion error (cv::Exception, code -215)
// for an image of a kind they do not handle, reported against the source
// name "tessel_utils".
#pragma once

#include <opencv2/core.hpp>

namespace tessel {

// The channel values of pixel (x, y) in stored order (blue, green, red, alpha
// for images read by the image library), 0 as the fourth value for three
// channels. An empty image, or a position outside it, gives (0, 0, 0, 0).
// Otherwise the image must have 3 or 4 channels of 8- or 16-bit unsigned
// depth: "img.channels() == 3 || img.channels() == 4" is raised at line 37,
// "img.depth() == CV_8U || img.depth() == CV_16U" at line 38.
cv::Scalar GetScalarColorAt(const cv::Mat& img, int x, int y);

// The bilinear sample of a CV_32FC2 map at (x, y), in single precision
// ("m.type() == CV_32FC2" raised at line 76 for another type). x is clamped
// to at most columns - 1 and y to at most rows - 1; a coordinate <= 0 uses
// index 0 with weight 0 for its neighbour (no extrapolation below 0). An
// empty CV_32FC2 map gives (0, 0).
cv::Vec2f bilinearVec2Sample(const cv::Mat& m, float x, float y);

}  // namespace tessel
