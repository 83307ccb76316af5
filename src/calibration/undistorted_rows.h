// Undistorting a thresholded photograph a band of rows at a time, for dot
// finding: the values the image library's remap gives with the fixed-point
// undistortion tables, computed faster where the photograph is dark.
#pragma once

#include "camera/undistort_maps.h"

#include <opencv2/core.hpp>

namespace tessel {

// Rows top ... top + band.rows - 1 of the undistorted image of `capture`
// (an 8-bit grey image) through `maps`, into `band` (8-bit grey, as wide as
// the tables; the rows must lie within them). The same values as
// cv::remap(capture, out, maps.xy, maps.fraction, cv::INTER_LINEAR,
// cv::BORDER_CONSTANT, 0): output pixel (u, v) reads the 2 x 2 pixels from
// (X, Y) = maps.xy(v, u) on, pixels outside the photograph counting as 0,
// with the bilinear weights of the fraction f = maps.fraction(v, u) mod
// 1024 (x part f mod 32, y part f / 32, in 32nds) in 15-bit fixed point,
// and rounds the sum half up. A pixel whose four are dark is 0 without
// further work.
void UndistortRows(const cv::Mat& capture, const UndistortMaps& maps, int top, cv::Mat& band);

}  // namespace tessel
