// The glyph atlas ("vrfont") file: glyphs of a TrueType font, rendered and
// turned for each eye.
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

#include <string>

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

// Renders the layout's codes of the font, places each glyph in its cell
// (makeRotatedGlyphCell with the pen offset above and the centre
// (cellWidth / 2, cellHeight / 2)) turned by the eye's angle, and writes the
// atlas, printing "Writing atlas..." and "Wrote vrfont <path>". With debug,
// also writes the cells of each eye on a black grid of 16 cells per row,
// each framed by a one-pixel border of value 100, to the atlas path followed
// by "_debug_left.png" and "_debug_right.png" (a failure there prints
// "ERROR:  Could not write atlas debug image ( <path> )." and changes nothing
// else).
//
// Returns true when the atlas was written. An unreadable file or one that
// is not a usable TrueType font (truetype_check.h) gives false and no file,
// after "ERROR:  Not a usable TrueType font ( <path> ); no glyph atlas
// written."; a code range that the header cannot hold or a cell size below 1
// gives false with no message and no file. A cell whose pixels do not match the sizes its entry
// can hold prints "Data Error"; a file that cannot be written prints
// "Error. Could not output atlas file ( <path> )". An existing file is replaced only
// by a complete atlas.
bool writeFontAtlas(const std::string& fontPath, const FontAtlasLayout& layout, bool debug,
                    const std::string& atlasPath);

}  // namespace tessel
