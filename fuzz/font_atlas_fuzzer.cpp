// TrueType fonts for the glyph atlas: a font that passes the check must
// render every code of the atlas at its pixel height, and every glyph must
// fit a turned atlas cell. The font bytes are held in a buffer of exactly
// their size, so that any read past them is caught.
#include "display/font_atlas.h"
#include "display/glyph_cell.h"
#include "display/truetype_font.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int kFirstCode = 33;
constexpr int kLastCode = 192;
constexpr float kPixelHeight = 24.0f;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessel::TrueTypeFont font;
  if (!tessel::openTrueTypeFont(std::vector<unsigned char>(data, data + size), kFirstCode, kLastCode, kPixelHeight,
                                font)) {
    return 0;
  }
  for (int code = kFirstCode; code <= kLastCode; ++code) {
    const tessel::GlyphBitmap glyph = tessel::renderCodepointBitmap(font, code);
    tessel::makeRotatedGlyphCell(glyph.pixels, 22, 28, glyph.xoff, glyph.yoff, tessel::kAtlasPenOffsetX,
                                 tessel::kAtlasPenOffsetY, 11.0f, 14.0f, -12.5);
  }
  return 0;
}
