// Scanout scaling of the colour channels: the red and blue channels are
// placed on the panel through their own rectangles, so that each channel
// can be magnified or reduced against green.
#pragma once

#include "headset/scanout_scaling.h"

#include <opencv2/core.hpp>

namespace tessel {

// One eye's effective channel rectangles, in output-image pixels: the red
// channel shows in redDestination what the green map has in redSource, and
// blue likewise.
struct EyeChannelRects {
  cv::Rect redSource;
  cv::Rect redDestination;
  cv::Rect blueSource;
  cv::Rect blueDestination;
};

// The effective rectangles of an eye's scanout scaling (base plus each
// adjustment, sizes at least 0).
EyeChannelRects eyeChannelRects(const ScanoutScaling& scaling);

// Prints the eye's rectangles as "<indent>eye k", then "<indent>red src x y
// w h", "red dst", "blue src" and "blue dst" lines.
void printEyeChannelRects(const char* indent, int eye, const EyeChannelRects& rects);

// The red and blue maps made from the map (H rows, 2W columns), in one pass.
// Element (column c, row i), eye k = right when c >= W: inside the eye's red
// destination D the red map holds the map's bilinear sample at
//   ((c - D.x) / D.width * S.width + S.x, (i - D.y) / D.height * S.height + S.y)
// (single precision) for its red source S, elsewhere the map's own element;
// blue likewise. Samples are always taken from the map itself.
// Kept for the tests, which hold the banded form below against it; the tool
// itself builds its channel maps band by band.
void buildScanoutChannelMaps(const cv::Mat& map, const EyeChannelRects (&eyes)[2], int W, cv::Mat& redMap,
                             cv::Mat& blueMap);

// The same for map rows [rowBegin, rowEnd) only, reading the map from
// mapRows, which holds the map's rows from row firstMapRow on: at least the
// rows [first, last] that scanoutMapRowsRead gives. The result is the same
// as that of the whole map.
void buildScanoutChannelRows(const cv::Mat& mapRows, int firstMapRow, const EyeChannelRects (&eyes)[2], int W,
                             int rowBegin, int rowEnd, cv::Mat& redRows, cv::Mat& blueRows);

// The rows [first, last] of a map of mapHeight rows that the channel maps of
// rows [rowBegin, rowEnd) read, those rows themselves included: each sample
// reads its row and the next (the last row alone where it is clamped there).
void scanoutMapRowsRead(const EyeChannelRects (&eyes)[2], int mapHeight, int rowBegin, int rowEnd, int& first,
                        int& last);

// A display position of green moved into a channel's rectangles:
// ((p.x - S.x) / S.width * D.width + D.x, (p.y - S.y) / S.height * D.height + D.y)
// in single precision.
cv::Point2f scanoutChannelPosition(cv::Point2f p, const cv::Rect& source, const cv::Rect& destination);

}  // namespace tessel
