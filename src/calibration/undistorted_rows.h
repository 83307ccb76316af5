// Undistorting a thresholded photograph a band of rows at a time, for dot
// finding: the values the image library's remap gives with the fixed-point
// undistortion tables, computed only where the photograph is lit.
#pragma once

#include "camera/undistort_maps.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace tessel {

// The output tiles and photograph blocks the shortcut works with.
constexpr int kUndistortTileRows = 16;
constexpr int kUndistortTileColumns = 32;
constexpr int kLitBlockSide = 8;

// Where the tables read a photograph of a given size: per output tile
// (kUndistortTileRows x kUndistortTileColumns pixels, row after row of
// tiles), the range of kLitBlockSide-square blocks of the photograph that
// the 2 x 2 reads of its pixels touch; first > last when they touch none.
struct UndistortReach {
  int tileColumns = 0;
  int tileRows = 0;
  cv::Size photograph;
  struct Blocks {
    int16_t firstX = 0, firstY = 0, lastX = -1, lastY = -1;
  };
  std::vector<Blocks> tiles;
};

UndistortReach FindUndistortReach(const UndistortMaps& maps, cv::Size photograph);

// Which blocks of a photograph have a pixel that is not 0, as running sums
// ((rows + 1) x (columns + 1), row-major) for counting over block ranges;
// `lit` keeps its memory from one photograph to the next.
struct LitBlocks {
  int columns = 0;
  int rows = 0;
  std::vector<int32_t> sums;
};

void FindLitBlocks(const cv::Mat& capture, LitBlocks& lit);

// Rows top ... top + band.rows - 1 of the undistorted image of `capture`
// (an 8-bit grey image) through `maps`, into `band` (8-bit grey, as wide as
// the tables; the rows must lie within them). The same values as
// cv::remap(capture, out, maps.xy, maps.fraction, cv::INTER_LINEAR,
// cv::BORDER_CONSTANT, 0): output pixel (u, v) reads the 2 x 2 pixels from
// (X, Y) = maps.xy(v, u) on, pixels outside the photograph counting as 0,
// with the bilinear weights of the fraction f = maps.fraction(v, u) mod
// 1024 (x part f mod 32, y part f / 32, in 32nds) in 15-bit fixed point,
// and rounds the sum half up. A pixel whose four are dark is 0 without
// further work; given the tables' reach (for this photograph's size) and
// the photograph's lit blocks, so is every tile that reads no lit block.
void UndistortRows(const cv::Mat& capture, const UndistortMaps& maps, int top, cv::Mat& band,
                   const UndistortReach* reach = nullptr, const LitBlocks* lit = nullptr);

}  // namespace tessel
