// TrueType fonts for the glyph atlas: loading a checked font and rendering
// the coverage bitmaps of its glyphs with stb_truetype.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace tessel {

// A font file held in memory, checked for the codes it will be asked for.
struct TrueTypeFont {
  std::vector<unsigned char> bytes;
  unsigned fontStart = 0;  // offset of font 0 inside the file
  int firstCode = 0;
  int lastCode = -1;
  float pixelHeight = 0.0f;
};

// One glyph's coverage bitmap (8-bit, 0..255) and the offset of its top-left
// corner from the pen origin. The bitmap is empty for a glyph without one.
struct GlyphBitmap {
  cv::Mat pixels;
  int xoff = 0;
  int yoff = 0;
};

// Reads font 0 of the file and checks that the bitmaps of codes
// firstCode..lastCode can be rendered at the pixel height
// (checkTrueTypeFont). False, with the font left empty, when the file cannot
// be read, is larger than kMaxFontFileSize, or fails the check.
bool loadTrueTypeFont(const std::string& path, int firstCode, int lastCode, float pixelHeight,
                      TrueTypeFont& font);

// The same for font data already in memory.
bool openTrueTypeFont(std::vector<unsigned char> bytes, int firstCode, int lastCode, float pixelHeight,
                      TrueTypeFont& font);

// The bitmap of a code at the font's pixel height, with the scale
// stbtt_ScaleForPixelHeight gives (the height divided by ascent minus
// descent) for both axes. A code outside the checked range gives an empty
// bitmap.
GlyphBitmap renderCodepointBitmap(const TrueTypeFont& font, int code);

}  // namespace tessel
