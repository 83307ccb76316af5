/*
 * Checks the font atlas against glyph bitmaps rendered directly by stb_truetype from DejaVu Sans
 * Mono at 24 pixels. The layout the tests expect is an 8-byte header, an 8-byte entry per code and
 * eye (a little-endian pixel offset, then 22, 28, 11 and 14), and 22 x 28 single-byte cells packed
 * in entry order; codes without a bitmap get zero entries and no cell. Files come from
 * writeFontAtlas, which prints its progress, while encodeFontAtlas is checked in memory.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <stb_truetype.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/font_atlas.h"
#include "display/font_atlas_encoding.h"
#include "font_test_files.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

namespace {

using tessel_test::kDejaVuSansMono;
using tessel_test::readBytes;
using tessel_test::ScratchDir;

constexpr int kFirst = 33;
constexpr int kCount = 160;
// Pixels start after the 8-byte header and two 8-byte entries per code: 8 + 16 * 160 = 2568.
constexpr size_t kPixelsStart = 8 + 16 * kCount;
constexpr int kCellW = 22;
constexpr int kCellH = 28;

// Little-endian: the byte at at is least significant; each char passes through uint8_t so bytes
// above 127 are not sign-extended.
uint32_t readU32LE(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16) |
         (uint32_t(uint8_t(b[at + 3])) << 24);
}

// The glyph bitmaps of DejaVu Sans Mono at 24 pixels, straight from
// stb_truetype, placed in a 22 x 28 cell with the corner at
// (floor(xoff + 7.5), floor(yoff + 22.5)) and not turned.
struct ReferenceGlyphs {
  std::string font;
  stbtt_fontinfo info;
  float scale = 0.0f;

  ReferenceGlyphs() : font(readBytes(kDejaVuSansMono)) {
    const auto* data = reinterpret_cast<const unsigned char*>(font.data());
    EXPECT_TRUE(stbtt_InitFont(&info, data, 0));
    scale = stbtt_ScaleForPixelHeight(&info, 24.0f);
  }

  // Empty when the code has no bitmap.
  cv::Mat cell(int code) {
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // A zero x scale makes stb_truetype use the y scale on both axes; xoff and yoff give the
    // bitmap's corner relative to the glyph origin.
    unsigned char* bitmap = stbtt_GetCodepointBitmap(&info, 0.0f, scale, code, &w, &h, &xoff, &yoff);
    cv::Mat cell;
    if (bitmap && w > 0 && h > 0) {
      cell = cv::Mat::zeros(kCellH, kCellW, CV_8UC1);
      // The origin falls at (7.5, 22.5) in the cell, so with integer offsets xoff = -1 and yoff =
      // -17 the corner is at column 6, row 5.
      const int x0 = static_cast<int>(std::floor(xoff + 7.5));
      const int y0 = static_cast<int>(std::floor(yoff + 22.5));
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
          if (x0 + c >= 0 && x0 + c < kCellW && y0 + r >= 0 && y0 + r < kCellH)
            cell.at<uchar>(y0 + r, x0 + c) = bitmap[r * w + c];
    }
    stbtt_FreeBitmap(bitmap, nullptr);
    return cell;
  }
};

// Copies the 616 row-major bytes at offset; the caller must keep them inside the file.
cv::Mat cellAt(const std::string& atlas, uint32_t offset) {
  cv::Mat cell(kCellH, kCellW, CV_8UC1);
  std::memcpy(cell.data, atlas.data() + offset, kCellW * kCellH);
  return cell;
}

// The half turn maps (x, y) to (22 - x, 28 - y), a turn about (11, 14); row 0 and column 0 have no
// source inside the cell and stay zero.
cv::Mat halfTurn(const cv::Mat& cell) {
  cv::Mat turned = cv::Mat::zeros(cell.size(), CV_8UC1);
  for (int y = 0; y < cell.rows; ++y)
    for (int x = 0; x < cell.cols; ++x) {
      const int sx = kCellW - x, sy = kCellH - y;  // (22 - x, 28 - y)
      if (sx < kCellW && sy < kCellH) turned.at<uchar>(y, x) = cell.at<uchar>(sy, sx);
    }
  return turned;
}

TEST(FontAtlas, FileLayoutAndCellsOfARealFont) {
  ScratchDir dir;
  const std::string atlasPath = dir.file("mono.vrfont");
  const std::string printed = tessel_test::printed([&] {
    // With {0, 180} the test expects the right-eye cells turned half round, and no debug images.
    EXPECT_TRUE(tessel::writeFontAtlas(kDejaVuSansMono, {33, 192, 22, 28, {0.0f, 180.0f}, {24.0f, 24.0f}}, false,
                                       atlasPath));
  });
  EXPECT_EQ("Writing atlas...\nWrote vrfont " + atlasPath + "\n", printed);
  EXPECT_FALSE(tessel_test::fileExists(atlasPath + "_debug_left.png"));

  const std::string atlas = readBytes(atlasPath);
  ASSERT_GE(atlas.size(), kPixelsStart);
  EXPECT_EQ(std::string("XTRV\x01\x21\xa0\x00", 8), atlas.substr(0, 8));

  ReferenceGlyphs reference;
  uint32_t nextOffset = kPixelsStart;
  int emptyCodes = 0;
  for (int k = 0; k < kCount; ++k) {
    SCOPED_TRACE(kFirst + k);
    const cv::Mat expectedLeft = reference.cell(kFirst + k);
    for (int eye = 0; eye < 2; ++eye) {
      // Entries alternate by eye: code k's left entry is number 2k and its right one 2k + 1.
      const size_t entry = 8 + 8 * (2 * k + eye);
      if (expectedLeft.empty()) {
        // A code without a bitmap has an all-zero entry and takes no cell, so nextOffset does not
        // advance.
        EXPECT_EQ(std::string(8, '\0'), atlas.substr(entry, 8));
        continue;
      }
      EXPECT_EQ(nextOffset, readU32LE(atlas, entry));
      EXPECT_EQ(std::string("\x16\x1c\x0b\x0e", 4), atlas.substr(entry + 4, 4));  // 22 28 11 14
      ASSERT_LE(size_t(nextOffset) + kCellW * kCellH, atlas.size());
      const cv::Mat expected = eye == 0 ? expectedLeft : halfTurn(expectedLeft);
      EXPECT_EQ(0, cv::countNonZero(expected != cellAt(atlas, nextOffset)));
      nextOffset += kCellW * kCellH;
    }
    if (expectedLeft.empty()) ++emptyCodes;
  }
  EXPECT_EQ(1, emptyCodes);  // the no-break space, 160
  EXPECT_EQ(nextOffset, atlas.size());
  // 318 cells, the 159 codes with bitmaps for two eyes, of 616 bytes each: 8 + 2560 + 195888 =
  // 198456 bytes.
  EXPECT_EQ(8u + 16 * 160 + 318 * 22 * 28, atlas.size());
}

TEST(FontAtlas, DebugImagesShowFramedCellsOnAGrid) {
  ScratchDir dir;
  const std::string atlasPath = dir.file("mono.vrfont");
  bool written = false;
  tessel_test::silently([&] {
    written =
        tessel::writeFontAtlas(kDejaVuSansMono, {33, 192, 22, 28, {0.0f, 0.0f}, {24.0f, 24.0f}}, true, atlasPath);
  });
  ASSERT_TRUE(written);
  const std::string atlas = readBytes(atlasPath);

  for (const char* suffix : {"_debug_left.png", "_debug_right.png"}) {
    SCOPED_TRACE(suffix);
    const cv::Mat grid = cv::imread(atlasPath + suffix, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(CV_8UC1, grid.type());
    // 16 columns by 10 rows of 22 x 28 cells hold the 160 codes.
    ASSERT_EQ(cv::Size(352, 280), grid.size());

    // 'A' is code 33 + 32: grid column 0, row 2. Its frame is 100, its
    // inside the cell of the atlas.
    const cv::Mat a = grid(cv::Rect(0, 56, 22, 28));
    // The left entry of 'A' is number 2 * 32 = 64.
    const cv::Mat aCell = cellAt(atlas, readU32LE(atlas, 8 + 8 * 2 * 32));
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 22; ++x) {
        const bool frame = x == 0 || y == 0 || x == 21 || y == 27;
        ASSERT_EQ(frame ? 100 : aCell.at<uchar>(y, x), a.at<uchar>(y, x)) << x << "," << y;
      }
    // The no-break space (code 160: column 15, row 7) has no cell and no frame.
    EXPECT_EQ(0, cv::countNonZero(grid(cv::Rect(15 * 22, 7 * 28, 22, 28))));
  }
}

// Encoded in memory: codes 32..34 of the font at 24 pixels, not turned. The
// space has no bitmap, so its two entries stay zero and the pixels start with
// '!' for the left eye: 8 + 16 * 3 = 56, then one 22 x 28 = 616-byte cell per
// entry.
TEST(FontAtlas, EncodingInMemoryLaysOutEntriesAndCells) {
  const std::string fontFile = readBytes(kDejaVuSansMono);
  tessel::TrueTypeFont fonts[2];
  ASSERT_TRUE(tessel::openTrueTypeFont(std::vector<unsigned char>(fontFile.begin(), fontFile.end()), 32, 34, 24.0f,
                                       fonts[0]));
  fonts[1] = fonts[0];
  tessel::EncodedFontAtlas encoded;
  ASSERT_TRUE(tessel::encodeFontAtlas(fonts, {32, 34, kCellW, kCellH, {0.0f, 0.0f}, {24.0f, 24.0f}}, false, encoded));
  EXPECT_TRUE(encoded.debugImages[0].empty());
  EXPECT_TRUE(encoded.debugImages[1].empty());

  const std::string atlas(encoded.bytes.begin(), encoded.bytes.end());
  // Four cells after 56 bytes: 56 + 4 * 616 = 2520.
  ASSERT_EQ(atlas.size(), 56u + 4 * 616);
  EXPECT_EQ(atlas.substr(0, 8), std::string("XTRV\x01\x20\x03\x00", 8));
  EXPECT_EQ(atlas.substr(8, 16), std::string(16, '\0'));
  ReferenceGlyphs reference;
  for (int entry = 2; entry < 6; ++entry) {
    SCOPED_TRACE(entry);
    const size_t at = 8 + 8 * entry;
    const uint32_t offset = readU32LE(atlas, at);
    EXPECT_EQ(offset, 56u + 616 * (entry - 2));
    EXPECT_EQ(std::string("\x16\x1c\x0b\x0e", 4), atlas.substr(at + 4, 4));  // 22, 28, 11, 14
    // entry / 2 picks '!' for entries 2 and 3 and '"' for 4 and 5; with no turn both eyes match
    // the unturned reference.
    EXPECT_EQ(cv::norm(reference.cell(32 + entry / 2), cellAt(atlas, offset), cv::NORM_INF), 0.0);
  }

  // Layouts the header cannot hold, or empty cells: nothing encoded.
  for (const tessel::FontAtlasLayout& layout :
       {tessel::FontAtlasLayout{256, 260, kCellW, kCellH, {0, 0}, {24, 24}},
        tessel::FontAtlasLayout{0, 255, kCellW, kCellH, {0, 0}, {24, 24}},
        tessel::FontAtlasLayout{32, 34, 0, kCellH, {0, 0}, {24, 24}}}) {
    // A first code of 256, 256 codes from 0, or a cell width of 0 must each make encoding fail.
    EXPECT_FALSE(tessel::encodeFontAtlas(fonts, layout, false, encoded));
  }
}

TEST(FontAtlas, UnwritableAtlasIsReported) {
  ScratchDir dir;
  const std::string atlasPath = dir.file("missing/mono.vrfont");
  const std::string printed = tessel_test::printed([&] {
    EXPECT_FALSE(
        tessel::writeFontAtlas(kDejaVuSansMono, {33, 192, 22, 28, {0.0f, 0.0f}, {24.0f, 24.0f}}, true, atlasPath));
  });
  EXPECT_EQ("Writing atlas...\nError. Could not output atlas file ( " + atlasPath + " )\n", printed);
  // Debug images were requested, yet the left one must not appear when the atlas cannot be
  // written.
  EXPECT_FALSE(tessel_test::fileExists(atlasPath + "_debug_left.png"));
}

}  // namespace
