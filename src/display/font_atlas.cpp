#include "display/font_atlas.h"

#include "display/glyph_cell.h"
#include "display/truetype_font.h"
#include "support/atomic_file.h"
#include "support/image_files.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessel {

namespace {

constexpr int kDebugCellsPerRow = 16;
constexpr unsigned char kDebugFrameValue = 100;
constexpr size_t kAtlasHeaderSize = 8;
constexpr size_t kAtlasEntrySize = 8;

void putU32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<unsigned char>(value);
  bytes[at + 1] = static_cast<unsigned char>(value >> 8);
  bytes[at + 2] = static_cast<unsigned char>(value >> 16);
  bytes[at + 3] = static_cast<unsigned char>(value >> 24);
}

}  // namespace

bool writeFontAtlas(const std::string& fontPath, const FontAtlasLayout& layout, bool debug,
                    const std::string& atlasPath) {
  const int firstCode = layout.firstCode;
  const int lastCode = layout.lastCode;
  const int cellWidth = layout.cellWidth;
  const int cellHeight = layout.cellHeight;
  const float leftPixelHeight = layout.pixelHeights[0];
  const float rightPixelHeight = layout.pixelHeights[1];
  const int codeCount = lastCode - firstCode + 1;
  if (firstCode < 0 || firstCode > 255 || codeCount < 1 || codeCount > 255) return false;
  if (cellWidth < 1 || cellHeight < 1) return false;

  TrueTypeFont fonts[2];
  const bool fontUsable =
      loadTrueTypeFont(fontPath, firstCode, lastCode, leftPixelHeight, fonts[0]) &&
      (rightPixelHeight == leftPixelHeight ||
       openTrueTypeFont(fonts[0].bytes, firstCode, lastCode, rightPixelHeight, fonts[1]));
  if (!fontUsable) {
    std::printf("ERROR:  Not a usable TrueType font ( %s ); no glyph atlas written.\n", fontPath.c_str());
    return false;
  }
  if (rightPixelHeight == leftPixelHeight) fonts[1] = fonts[0];

  const int gridRows = (codeCount + kDebugCellsPerRow - 1) / kDebugCellsPerRow;
  cv::Mat debugImages[2];
  for (cv::Mat& image : debugImages)
    image = cv::Mat::zeros(gridRows * cellHeight, kDebugCellsPerRow * cellWidth, CV_8UC1);

  const size_t pixelsStart = kAtlasHeaderSize + kAtlasEntrySize * 2 * static_cast<size_t>(codeCount);
  std::vector<unsigned char> file(pixelsStart, 0);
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
      if (glyph.pixels.empty()) continue;
      const cv::Mat cell =
          makeRotatedGlyphCell(glyph.pixels, cellWidth, cellHeight, glyph.xoff, glyph.yoff, kAtlasPenOffsetX,
                               kAtlasPenOffsetY, static_cast<float>(cellWidth / 2),
                               static_cast<float>(cellHeight / 2), layout.angles[eye]);

      const size_t entry = kAtlasHeaderSize + kAtlasEntrySize * (2 * static_cast<size_t>(k) + eye);
      const size_t before = file.size();
      putU32(file, entry, static_cast<uint32_t>(before));
      file[entry + 4] = static_cast<unsigned char>(cell.cols);
      file[entry + 5] = static_cast<unsigned char>(cell.rows);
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
        cv::Mat target = debugImages[eye](place);
        cell.copyTo(target);
        cv::rectangle(target, cv::Point(0, 0), cv::Point(cellWidth - 1, cellHeight - 1),
                      cv::Scalar(kDebugFrameValue), 1);
      }
    }
  }

  std::printf("Writing atlas...\n");
  if (!replaceFileAtomically(atlasPath, file.data(), file.size())) {
    std::printf("Error. Could not output atlas file ( %s )\n", atlasPath.c_str());
    return false;
  }
  std::printf("Wrote vrfont %s\n", atlasPath.c_str());

  if (debug) {
    const std::string debugPaths[2] = {atlasPath + "_debug_left.png", atlasPath + "_debug_right.png"};
    for (int eye = 0; eye < 2; ++eye) {
      if (!writeImageFile(debugPaths[eye], debugImages[eye])) {
        std::printf("ERROR:  Could not write atlas debug image ( %s ).\n", debugPaths[eye].c_str());
      }
    }
  }
  return true;
}

}  // namespace tessel
