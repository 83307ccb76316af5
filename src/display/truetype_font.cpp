#include "display/truetype_font.h"

#include "display/truetype_check.h"

#include <stb_truetype.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace tessel {

namespace {

// The whole file, when it is a regular file of at most maxSize bytes.
bool readBinaryFile(const std::string& path, size_t maxSize, std::vector<unsigned char>& bytes) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxSize) return false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes.resize(static_cast<size_t>(info.st_size));
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
  const bool atEnd = std::fgetc(file) == EOF && !std::ferror(file);
  std::fclose(file);
  return got == bytes.size() && atEnd;
}

}  // namespace

bool openTrueTypeFont(std::vector<unsigned char> bytes, int firstCode, int lastCode, float pixelHeight,
                      TrueTypeFont& font) {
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
  if (pixels && width > 0 && height > 0) {
    glyph.pixels.create(height, width, CV_8UC1);
    for (int row = 0; row < height; ++row)
      std::memcpy(glyph.pixels.ptr<unsigned char>(row), pixels + static_cast<size_t>(row) * width, width);
  }
  stbtt_FreeBitmap(pixels, nullptr);
  return glyph;
}

}  // namespace tessel
