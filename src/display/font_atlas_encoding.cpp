/*
 * Builds a vrfont atlas in memory. It has an 8-byte header, then two 8-byte entries per code (left
 * eye, then right), then each rendered cell's pixels appended in code and eye order. An entry
 * holds the offset of its pixels, least significant byte first, then the cell's width, height and
 * the halves of both. With debug, each eye also gets an image with its cells laid out 16 per row,
 * each framed.
 */
#include "display/font_atlas_encoding.h"

#include "display/glyph_cell.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>

namespace tessel {

namespace {

constexpr int kDebugCellsPerRow = 16;
constexpr unsigned char kDebugFrameValue = 100;
constexpr size_t kAtlasHeaderSize = 8;
constexpr size_t kAtlasEntrySize = 8;

// The vector must already hold the four bytes at..at+3.
void putU32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<unsigned char>(value);
  bytes[at + 1] = static_cast<unsigned char>(value >> 8);
  bytes[at + 2] = static_cast<unsigned char>(value >> 16);
  bytes[at + 3] = static_cast<unsigned char>(value >> 24);
}

}  // namespace

bool fontAtlasLayoutFits(const FontAtlasLayout& layout) {
  // For example, codes 32 to 126 give 95. The count must fit the single byte at file[6], so it is
  // at most 255.
  const int codeCount = layout.lastCode - layout.firstCode + 1;
  return layout.firstCode >= 0 && layout.firstCode <= 255 && codeCount >= 1 && codeCount <= 255 &&
         layout.cellWidth >= 1 && layout.cellHeight >= 1;
}

bool encodeFontAtlas(const TrueTypeFont (&fonts)[2], const FontAtlasLayout& layout, bool debug,
                     EncodedFontAtlas& atlas) {
  if (!fontAtlasLayoutFits(layout)) return false;
  const int firstCode = layout.firstCode;
  const int codeCount = layout.lastCode - firstCode + 1;
  const int cellWidth = layout.cellWidth;
  const int cellHeight = layout.cellHeight;

  // For example, 95 codes give (95 + 15) / 16 = 6 rows of 16 cells.
  const int gridRows = (codeCount + kDebugCellsPerRow - 1) / kDebugCellsPerRow;
  for (cv::Mat& image : atlas.debugImages)
    image = debug ? cv::Mat::zeros(gridRows * cellHeight, kDebugCellsPerRow * cellWidth, CV_8UC1) : cv::Mat();

  // For example, 95 codes put the first pixel at 8 + 8 * 2 * 95 = 1528. assign zero-fills the
  // header and every entry before any are written.
  const size_t pixelsStart = kAtlasHeaderSize + kAtlasEntrySize * 2 * static_cast<size_t>(codeCount);
  std::vector<unsigned char>& file = atlas.bytes;
  file.assign(pixelsStart, 0);
  file[0] = 'X';
  file[1] = 'T';
  file[2] = 'R';
  file[3] = 'V';
  file[4] = 1;
  file[5] = static_cast<unsigned char>(firstCode);
  file[6] = static_cast<unsigned char>(codeCount);

  for (int k = 0; k < codeCount; ++k) {
    for (int eye = 0; eye < 2; ++eye) {
      const GlyphBitmap glyph = renderCodepointBitmap(fonts[eye], firstCode + k);
      // A glyph with no pixels leaves its entry zero, appends nothing, and leaves its debug cell
      // black.
      if (glyph.pixels.empty()) continue;
      const cv::Mat cell =
          makeRotatedGlyphCell(glyph.pixels, cellWidth, cellHeight, glyph.xoff, glyph.yoff, kAtlasPenOffsetX,
                               kAtlasPenOffsetY, static_cast<float>(cellWidth / 2),
                               static_cast<float>(cellHeight / 2), layout.angles[eye]);

      const size_t entry = kAtlasHeaderSize + kAtlasEntrySize * (2 * static_cast<size_t>(k) + eye);
      // The offset is counted from the start of the file, because it is the size before this
      // cell's pixels are appended.
      const size_t before = file.size();
      putU32(file, entry, static_cast<uint32_t>(before));
      // Each side is stored in one byte, modulo 256. The check below compares the appended byte
      // count with the product of these stored bytes, so a side above 255 ends with "Data Error".
      file[entry + 4] = static_cast<unsigned char>(cell.cols);
      file[entry + 5] = static_cast<unsigned char>(cell.rows);
      // The halves come from the stored sizes, rounded down; for example, 33 gives 16.
      file[entry + 6] = static_cast<unsigned char>(file[entry + 4] >> 1);
      file[entry + 7] = static_cast<unsigned char>(file[entry + 5] >> 1);
      for (int row = 0; row < cell.rows; ++row) {
        const unsigned char* line = cell.ptr<unsigned char>(row);
        file.insert(file.end(), line, line + cell.cols);
      }
      if (file.size() - before != static_cast<size_t>(file[entry + 4]) * file[entry + 5]) {
        std::printf("Data Error\n");
        return false;
      }

      if (debug) {
        const cv::Rect place((k % kDebugCellsPerRow) * cellWidth, (k / kDebugCellsPerRow) * cellHeight, cellWidth,
                             cellHeight);
        // The cell goes at k's place in the 16-wide grid, and a one-pixel frame of value 100 is
        // drawn over its outer pixels.
        cv::Mat target = atlas.debugImages[eye](place);
        cell.copyTo(target);
        cv::rectangle(target, cv::Point(0, 0), cv::Point(cellWidth - 1, cellHeight - 1),
                      cv::Scalar(kDebugFrameValue), 1);
      }
    }
  }

  return true;
}

}  // namespace tessel
