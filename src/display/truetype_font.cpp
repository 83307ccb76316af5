/*
 * Loads font bytes and keeps them only once checkTrueTypeFont and stb_truetype agree on where font
 * 0 starts, storing the checked code range and pixel height alongside. renderCodepointBitmap
 * rebuilds the stb_truetype state from those bytes on every call and refuses codes outside the
 * stored range, so rendering stays within what the check walked.
 */
#include "display/truetype_font.h"

#include "display/truetype_check.h"
#include "support/binary_files.h"

#include <stb_truetype.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace tessel {

bool openTrueTypeFont(std::vector<unsigned char> bytes, int firstCode, int lastCode, float pixelHeight,
                      TrueTypeFont& font) {
  // The font is reset first, so every false return below leaves it empty, as the header promises.
  font = TrueTypeFont();
  uint32_t start = 0;
  if (!checkTrueTypeFont(bytes.data(), bytes.size(), firstCode, lastCode, pixelHeight, &start)) return false;
  // The checked start is the one stb_truetype finds for font 0.
  if (stbtt_GetFontOffsetForIndex(bytes.data(), 0) != static_cast<int>(start)) return false;
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, bytes.data(), static_cast<int>(start))) return false;

  font.bytes = std::move(bytes);
  font.fontStart = start;
  font.firstCode = firstCode;
  font.lastCode = lastCode;
  font.pixelHeight = pixelHeight;
  return true;
}

bool loadTrueTypeFont(const std::string& path, int firstCode, int lastCode, float pixelHeight,
                      TrueTypeFont& font) {
  font = TrueTypeFont();
  std::vector<unsigned char> bytes;
  // The size limit keeps every offset within the signed int that stb_truetype uses.
  if (!readBinaryFile(path, kMaxFontFileSize, bytes)) return false;
  return openTrueTypeFont(std::move(bytes), firstCode, lastCode, pixelHeight, font);
}

GlyphBitmap renderCodepointBitmap(const TrueTypeFont& font, int code) {
  GlyphBitmap glyph;
  if (font.bytes.empty() || code < font.firstCode || code > font.lastCode) return glyph;
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, font.bytes.data(), static_cast<int>(font.fontStart))) return glyph;

  const float scale = stbtt_ScaleForPixelHeight(&info, font.pixelHeight);
  int width = 0;
  int height = 0;
  unsigned char* pixels = stbtt_GetCodepointBitmap(&info, 0.0f, scale, code, &width, &height, &glyph.xoff,
                                                   &glyph.yoff);
  // A code without a bitmap leaves glyph.pixels empty; otherwise stb's buffer, packed at width
  // bytes per row, is copied row by row into the Mat.
  if (pixels && width > 0 && height > 0) {
    glyph.pixels.create(height, width, CV_8UC1);
    for (int row = 0; row < height; ++row)
      std::memcpy(glyph.pixels.ptr<unsigned char>(row), pixels + static_cast<size_t>(row) * width, width);
  }
  // The pixels now live in the Mat, so stb's buffer is released before returning.
  stbtt_FreeBitmap(pixels, nullptr);
  return glyph;
}

}  // namespace tessel
