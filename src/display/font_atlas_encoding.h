// Encoding the glyph atlas ("vrfont"): glyphs of a TrueType font, rendered
// and turned for each eye, laid out as the file's bytes in memory.
//
// File layout (little-endian):
//   0  4 bytes  "XTRV"
//   4  uint8    1
//   5  uint8    first character code
//   6  uint8    number of codes G
//   7  uint8    0
//   8  2*G entries of 8 bytes; entry 2k is code (first + k) for the left
//      eye, entry 2k + 1 for the right eye:
//        0 uint32 absolute file offset of the cell's pixels
//        4 uint8  cell width    5 uint8 cell height
//        6 uint8  width >> 1    7 uint8 height >> 1
//      A code whose glyph has an empty bitmap has an all-zero entry and no
//      pixels.
//   8 + 16*G    the cells' pixels, in entry order, rows top to bottom, one
//      coverage byte per pixel.
#pragma once

#include "display/truetype_font.h"

#include <opencv2/core.hpp>

#include <vector>

namespace tessel {

// Pen offset and glyph cell centre of the atlas cells.
constexpr int kAtlasPenOffsetX = -4;
constexpr int kAtlasPenOffsetY = 8;

// What an atlas holds: codes firstCode..lastCode, each in a cell of
// cellWidth x cellHeight pixels, per eye (left, right) rendered at the eye's
// pixel height and turned by the eye's angle in degrees.
struct FontAtlasLayout {
  int firstCode = 0;
  int lastCode = -1;
  int cellWidth = 0;
  int cellHeight = 0;
  float angles[2] = {0.0f, 0.0f};
  float pixelHeights[2] = {0.0f, 0.0f};
};

// True when the header can hold the layout's code range (first code
// 0..255, 1..255 codes) and its cells are at least 1 x 1.
bool fontAtlasLayoutFits(const FontAtlasLayout& layout);

// An atlas in memory: the file's bytes and, when asked for, each eye's cells
// on a black grid of 16 cells per row, each framed by a one-pixel border of
// value 100.
struct EncodedFontAtlas {
  std::vector<unsigned char> bytes;
  cv::Mat debugImages[2];  // left, right; empty unless asked for
};

// Renders the layout's codes with each eye's font (opened for the layout's
// code range at that eye's pixel height), places each glyph in its cell
// (makeRotatedGlyphCell with the pen offset above and the centre
// (cellWidth / 2, cellHeight / 2)) turned by the eye's angle, and lays out
// the atlas bytes; with debug also the debug images. False, with no message,
// for a layout that does not fit; false after printing "Data Error" when a
// cell's pixels do not match the sizes its entry can hold.
bool encodeFontAtlas(const TrueTypeFont (&fonts)[2], const FontAtlasLayout& layout, bool debug,
                     EncodedFontAtlas& atlas);

}  // namespace tessel
