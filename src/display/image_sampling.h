// Small image helpers of the display-side tools: reading one pixel as a
// colour, and sampling a two-channel float map between its elements.
//
// Both raise the image library's assertion error (cv::Exception, code -215,
// with the failed condition as its text) for an image of a kind they do not
// handle. The tool's own callers never pass one: they check the input image
// first and build the maps themselves.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace tessel {

// The channel values of pixel (x, y) in stored order (blue, green, red, alpha
// for images read by the image library), 0 as the fourth value for three
// channels. An empty image, or a position outside it, gives (0, 0, 0, 0).
// Otherwise the image must have 3 or 4 channels of 8- or 16-bit unsigned
// depth; another raises "img.channels() == 3 || img.channels() == 4" or
// "img.depth() == CV_8U || img.depth() == CV_16U".
cv::Scalar GetScalarColorAt(const cv::Mat& img, int x, int y);

// The bilinear sample of a CV_32FC2 map at (x, y), in single precision
// ("m.type() == CV_32FC2" raised for another type). x is clamped
// to at most columns - 1 and y to at most rows - 1; a coordinate <= 0 uses
// index 0 with weight 0 for its neighbour (no extrapolation below 0). An
// empty CV_32FC2 map gives (0, 0).
cv::Vec2f bilinearVec2Sample(const cv::Mat& m, float x, float y);

// The two pieces of bilinearVec2Sample, for loops that check the map once
// and reuse what does not change along a row or a column.
//
// One coordinate against an axis of `count` elements (count >= 1): clamped
// to at most count - 1; a coordinate <= 0 gives index 0 with weight 0.
struct BilinearAxis {
  int index0 = 0;
  int index1 = 0;
  float weight = 0.0f;
};

inline BilinearAxis bilinearAxis(float v, int count) {
  const int last = count - 1;
  v = std::min(v, static_cast<float>(last));
  BilinearAxis axis;
  if (v > 0.0f) {
    axis.index0 = static_cast<int>(std::floor(v));
    axis.weight = v - static_cast<float>(axis.index0);
  }
  axis.index1 = std::min(axis.index0 + 1, last);
  return axis;
}

// The blend of the four elements: rows row0 and row1 of the map at the
// columns of x, with weight fy between the rows.
inline cv::Vec2f bilinearVec2Blend(const cv::Vec2f* row0, const cv::Vec2f* row1, const BilinearAxis& x, float fy) {
  cv::Vec2f result;
  for (int c = 0; c < 2; ++c) {
    const float top = row0[x.index0][c] + x.weight * (row0[x.index1][c] - row0[x.index0][c]);
    const float bottom = row1[x.index0][c] + x.weight * (row1[x.index1][c] - row1[x.index0][c]);
    result[c] = top + fy * (bottom - top);
  }
  return result;
}

}  // namespace tessel
