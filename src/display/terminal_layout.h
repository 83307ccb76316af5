// The terminal file: for every character cell of a virtual terminal image,
// where its centre appears on the display, per eye and colour channel.
//
// File layout (little-endian):
//   0  4 bytes  "YTRV"
//   4  uint8    1
//   5  3 bytes  0
//   8  uint16   columns
//   10 uint16   rows
//   12 rows x columns records of 28 bytes, row 0 first, column 0 first:
//        0 red x left    2 red x right    4 red y left    6 red y right
//        8 green x left 10 green x right 12 green y left 14 green y right
//       16 blue x left  18 blue x right  20 blue y left  22 blue y right
//       24 uint8 valid (1 when both eyes' positions were found), 25 3 bytes 0
//      Positions are display pixels of the frame holding both eyes side by
//      side, times 10, rounded half away from zero, stored as their low 16
//      bits. A cell not found in one of the eyes is 28 zero bytes.
#pragma once

#include "display/scanout_channels.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace tessel {

// The virtual source image that the terminal occupies.
constexpr int kTerminalSourceWidth = 1024;
constexpr int kTerminalSourceHeight = 640;
constexpr size_t kTerminalHeaderSize = 12;
constexpr size_t kTerminalRecordSize = 28;

struct TerminalCell {
  bool valid = false;
  cv::Point2f red[2];  // left, right
  cv::Point2f green[2];
  cv::Point2f blue[2];
};

struct TerminalLayout {
  int columns = 0;
  int rows = 0;
  std::vector<TerminalCell> cells;  // row by row
  int validCount = 0;
  int invalidCount = 0;
};

// Where every search for a display position starts in an eye (0 left, 1
// right): its centre (eyeWidth * (0.5 + eye), eyeHeight * 0.5).
cv::Point2f eyeSearchStart(int eye, int eyeWidth, int eyeHeight);

// Where the map (eyeHeight rows, 2 eyeWidth columns, over the virtual source
// image) shows each cell centre ((c + 0.5) * 1024 / columns,
// (r + 0.5) * 640 / rows): invertDistortionMap from the left eye's search start
// and, when that succeeds, from the right eye's. Green is the position
// found; red and blue are it moved through the eye's channel rectangles
// (scanoutChannelPosition) when `scanout` holds both eyes' rectangles, and
// equal to green when it is null. columns and rows must be at least 1.
TerminalLayout locateTerminalCells(const cv::Mat& map, int columns, int rows, int eyeWidth, int eyeHeight,
                                   const EyeChannelRects (*scanout)[2]);

// A position times 10, rounded half away from zero, as its low 16 bits; 0
// for a value that is not finite or is beyond 1e15 in magnitude.
uint16_t packTerminalCoordinate(float position);

// The whole terminal file.
std::vector<unsigned char> encodeTerminalFile(const TerminalLayout& layout);

}  // namespace tessel
