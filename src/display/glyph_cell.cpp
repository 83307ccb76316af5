/*
 * Builds one eye's glyph cell in two steps. First the glyph bitmap is copied, clipped, into a
 * black cell at an offset from the cell centre. Then the whole cell is rotated about that centre
 * by an affine warp.
 */
#include "display/glyph_cell.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tessel {

cv::Mat makeRotatedGlyphCell(const cv::Mat& glyphBitmap, int cellWidth, int cellHeight, int xoff, int yoff,
                             int penX, int penY, float centerX, float centerY, double angleDegrees) {
  cv::Mat cell = cv::Mat::zeros(cellHeight, cellWidth, CV_8UC1);
  if (glyphBitmap.empty()) return cell;

  const int nOutputGlyphWidth = cellWidth;
  const int nOutputGlyphHeight = cellHeight;
  const int gw = glyphBitmap.cols;
  const int gh = glyphBitmap.rows;
  // Worked example: xoff = -3, centerX = 10.0 and penX = -4 give -3 + 10.5 - 4 = 3.5, which floor
  // turns into x0 = 3.
  const int x0 = static_cast<int>(std::floor(static_cast<float>(xoff) + (centerX + 0.5f) + static_cast<float>(penX)));
  const int y0 = static_cast<int>(std::floor(static_cast<float>(yoff) + (centerY + 0.5f) + static_cast<float>(penY)));

  // A negative x0 or y0 means the glyph starts left of or above the cell. For example, x0 = -2
  // gives srcX0 = 2 and dstX0 = 0, so the first two glyph columns are dropped.
  const int srcX0 = std::max(0, -x0);
  const int srcY0 = std::max(0, -y0);
  const int dstX0 = std::max(0, x0);
  const int dstY0 = std::max(0, y0);
  // The copy is clipped by whichever ends first, the glyph or the cell. For example, gw = 10,
  // srcX0 = 0, cellWidth 16 and dstX0 = 12 give copyW = 4. Zero or less means nothing overlaps.
  const int copyW = std::min(gw - srcX0, nOutputGlyphWidth - dstX0);
  const int copyH = std::min(gh - srcY0, nOutputGlyphHeight - dstY0);
  CV_Assert(srcX0 + copyW <= gw && srcY0 + copyH <= gh);
  CV_Assert(dstX0 + copyW <= nOutputGlyphWidth && dstY0 + copyH <= nOutputGlyphHeight);
  if (copyW > 0 && copyH > 0)
    glyphBitmap(cv::Rect(srcX0, srcY0, copyW, copyH)).copyTo(cell(cv::Rect(dstX0, dstY0, copyW, copyH)));

  // The rotation is applied to the whole placed cell, so glyph parts turned in from outside the
  // cell stay black. A positive angle turns counter-clockwise, as getRotationMatrix2D defines it.
  const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(centerX, centerY), angleDegrees, 1.0);
  cv::Mat rotated;
  cv::warpAffine(cell, rotated, turn, cell.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  return rotated;
}

}  // namespace tessel
