#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "display/glyph_cell.h"

namespace {

using tessel::makeRotatedGlyphCell;

// The cell of the atlas: 22 x 28, pen offset (-4, 8), centre (11, 14). A
// bitmap's top-left corner then lands at (floor(xoff + 7.5), floor(yoff + 22.5)).
cv::Mat atlasCell(const cv::Mat& bitmap, int xoff, int yoff, double angle) {
  return makeRotatedGlyphCell(bitmap, 22, 28, xoff, yoff, -4, 8, 11.0f, 14.0f, angle);
}

cv::Mat counting(int rows, int cols) {
  cv::Mat m(rows, cols, CV_8UC1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m.at<uchar>(r, c) = static_cast<uchar>(1 + r * cols + c);
  return m;
}

// Expected cell: the bitmap region starting at (srcX, srcY) of size w x h
// copied to (dstX, dstY), everything else black.
cv::Mat placed(const cv::Mat& bitmap, int srcX, int srcY, int dstX, int dstY, int w, int h) {
  cv::Mat cell = cv::Mat::zeros(28, 22, CV_8UC1);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) cell.at<uchar>(dstY + r, dstX + c) = bitmap.at<uchar>(srcY + r, srcX + c);
  return cell;
}

void expectSame(const cv::Mat& expected, const cv::Mat& actual) {
  ASSERT_EQ(actual.type(), CV_8UC1);
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_EQ(cv::countNonZero(expected != actual), 0) << "expected\n" << expected << "\nactual\n" << actual;
}

TEST(FontGlyphCell, PlacesAndClipsTheBitmapWithoutTurning) {
  const cv::Mat small = counting(2, 3);
  // xoff 2, yoff -20: corner at (9, 2).
  expectSame(placed(small, 0, 0, 9, 2, 3, 2), atlasCell(small, 2, -20, 0.0));

  // xoff -10: corner at x = floor(-2.5) = -3, so the first three columns are lost.
  const cv::Mat wide = counting(2, 5);
  expectSame(placed(wide, 3, 0, 0, 2, 2, 2), atlasCell(wide, -10, -20, 0.0));

  // A glyph larger than the cell, corner at (0, 0), keeps its top-left 22 x 28 part;
  // one past the bottom-right corner loses all but its first pixel.
  const cv::Mat big(40, 30, CV_8UC1, cv::Scalar(7));
  expectSame(placed(big, 0, 0, 0, 0, 22, 28), atlasCell(big, -7, -22, 0.0));
  expectSame(placed(big, 0, 0, 21, 27, 1, 1), atlasCell(big, 14, 5, 0.0));

  // Entirely outside the cell, and an empty bitmap: black cells.
  expectSame(cv::Mat::zeros(28, 22, CV_8UC1), atlasCell(big, 15, 6, 0.0));
  expectSame(cv::Mat::zeros(28, 22, CV_8UC1), atlasCell(big, -40, -70, 0.0));
  expectSame(cv::Mat::zeros(28, 22, CV_8UC1), atlasCell(cv::Mat(), 0, 0, 0.0));
}

TEST(FontGlyphCell, TurnsAboutTheCellCentre) {
  // One pixel placed at (10, 12) (xoff 3, yoff -10).
  const cv::Mat dot(1, 1, CV_8UC1, cv::Scalar(200));
  struct Case {
    double angle;
    int x, y;  // where the pixel ends up
  } cases[] = {
      // A quarter turn counter-clockwise about (11, 14) takes (x, y) to
      // (y - 14 + 11, 14 - (x - 11)) = (9, 15).
      {90.0, 9, 15},
      // A half turn takes (x, y) to (22 - x, 28 - y).
      {180.0, 12, 16},
      {-90.0, 13, 13},
  };
  for (const Case& c : cases) {
    cv::Mat expected = cv::Mat::zeros(28, 22, CV_8UC1);
    expected.at<uchar>(c.y, c.x) = 200;
    SCOPED_TRACE(c.angle);
    expectSame(expected, atlasCell(dot, 3, -10, c.angle));
  }
}

}  // namespace
