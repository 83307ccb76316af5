// Checking a TrueType font file before stb_truetype reads it.
//
// stb_truetype trusts its input: it follows the offsets of the table
// directory, the character map, the glyph index and the glyph data without
// comparing them with the size of the file, and it follows composite glyphs
// without a depth limit. The check below walks every read that loading the
// font and rendering the bitmaps of a range of character codes will make,
// in the same way, and accepts the file only when all of them stay inside
// the tables they belong to (and the tables inside the file). It also
// refuses what would make the renderer misbehave on data that does fit:
//   - outlines in CFF form (no "glyf" table): they are not TrueType outlines;
//   - a non-positive ascent minus descent (the pixel-height scale divides by it);
//   - glyph indices that are negative as 32-bit integers;
//   - glyph data whose end comes before its start, contour end points that do
//     not increase, a contour of a single off-curve point;
//   - composite glyphs nested deeper than kMaxCompositeDepth (a glyph that
//     contains itself never ends), or expanding to more than kMaxGlyphVertices
//     outline points, or whose transformed components would place an
//     outline point beyond the 16-bit coordinates the renderer holds;
//   - a glyph box whose bitmap at the requested pixel height would be
//     inverted or wider or higher than kMaxGlyphBitmapSide pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

constexpr int kMaxCompositeDepth = 16;
constexpr uint64_t kMaxGlyphVertices = 1u << 20;
constexpr int kMaxGlyphBitmapSide = 4096;
// Largest font file accepted: every offset then fits a signed 32-bit integer,
// as stb_truetype holds them.
constexpr size_t kMaxFontFileSize = size_t(256) << 20;

// True when font 0 of the file (a single font, or the first of a collection)
// can be loaded by stb_truetype and the bitmaps of codes firstCode..lastCode
// rendered at the pixel height without any read outside the file. *fontStart
// receives the offset of the font inside the file.
bool checkTrueTypeFont(const unsigned char* data, size_t size, int firstCode, int lastCode, float pixelHeight,
                       uint32_t* fontStart);

}  // namespace tessel
