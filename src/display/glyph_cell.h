// Placing a glyph bitmap in a fixed-size cell and turning it for one eye.
#pragma once

#include <opencv2/core.hpp>

namespace tessel {

// An 8-bit cell of cellHeight rows and cellWidth columns, black, holding the
// glyph bitmap with its top-left corner at
//   x0 = floor(xoff + (centerX + 0.5) + penX), y0 = floor(yoff + (centerY + 0.5) + penY)
// (single precision), clipped to the cell, then rotated about
// (centerX, centerY) by angleDegrees as cv::getRotationMatrix2D defines it
// (scale 1), with bilinear interpolation and a black border. An empty bitmap
// gives the black cell.
cv::Mat makeRotatedGlyphCell(const cv::Mat& glyphBitmap, int cellWidth, int cellHeight, int xoff, int yoff,
                             int penX, int penY, float centerX, float centerY, double angleDegrees);

}  // namespace tessel
