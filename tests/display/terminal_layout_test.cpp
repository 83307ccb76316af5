#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "display/terminal_layout.h"

namespace {

using tessel::EyeChannelRects;

// A display frame of two 64 x 40 eyes over the 1024 x 640 terminal image:
// left pixel (c, i) shows (16c, leftScale i), right pixel (64 + c, i) shows
// (16c, rightScale i).
cv::Mat frameMap(float leftScale, float rightScale) {
  cv::Mat map(40, 128, CV_32FC2);
  for (int i = 0; i < 40; ++i)
    for (int c = 0; c < 128; ++c)
      map.at<cv::Vec2f>(i, c) = c < 64 ? cv::Vec2f(16.0f * c, leftScale * i) : cv::Vec2f(16.0f * (c - 64), rightScale * i);
  return map;
}

uint32_t u16At(const std::vector<unsigned char>& b, size_t at) { return b[at] | (uint32_t(b[at + 1]) << 8); }

// The twelve coordinates of a record: red x L R, red y L R, green ..., blue ...
std::vector<uint32_t> coordinates(const std::vector<unsigned char>& file, size_t cell) {
  std::vector<uint32_t> values;
  for (int k = 0; k < 12; ++k) values.push_back(u16At(file, 12 + 28 * cell + 2 * k));
  return values;
}

TEST(TerminalLayout, CellCentresAndTheFile) {
  // 8 x 4 cells of 128 x 160 source pixels; cell (c, r) is centred on
  // ((c + 0.5) 128, (r + 0.5) 160), shown by left display pixel
  // ((c + 0.5) 8, (r + 0.5) 16) and right pixel 64 further.
  const cv::Mat map = frameMap(16.0f, 16.0f);
  const tessel::TerminalLayout layout = tessel::locateTerminalCells(map, 8, 4, 64, 40, nullptr);
  EXPECT_EQ(32, layout.validCount);
  EXPECT_EQ(0, layout.invalidCount);

  const std::vector<unsigned char> file = tessel::encodeTerminalFile(layout);
  ASSERT_EQ(12u + 32 * 28, file.size());
  EXPECT_EQ(std::string("YTRV\x01\0\0\0\x08\0\x04\0", 12), std::string(file.begin(), file.begin() + 12));
  // Cell (0, 0): left (4, 5), right (68, 5), times 10; all channels alike.
  const std::vector<uint32_t> first = {40, 680, 50, 50, 40, 680, 50, 50, 40, 680, 50, 50};
  EXPECT_EQ(first, coordinates(file, 0));
  // Cell (5, 2), the 22nd: left (44, 25), right (108, 25).
  const std::vector<uint32_t> later = {440, 1080, 250, 250, 440, 1080, 250, 250, 440, 1080, 250, 250};
  EXPECT_EQ(later, coordinates(file, 21));
  for (size_t cell = 0; cell < 32; ++cell) {
    EXPECT_EQ(1, file[12 + 28 * cell + 24]);
    for (size_t b = 25; b < 28; ++b) EXPECT_EQ(0, file[12 + 28 * cell + b]);
  }
}

TEST(TerminalLayout, CellsOutsideEitherEyeAreZero) {
  // The left eye reaches source y 390, the right eye only 195: row 0
  // (y 80) is found in both, row 1 (y 240) only in the left eye, rows 2 and 3
  // in neither.
  const cv::Mat map = frameMap(10.0f, 5.0f);
  const tessel::TerminalLayout layout = tessel::locateTerminalCells(map, 8, 4, 64, 40, nullptr);
  EXPECT_EQ(8, layout.validCount);
  EXPECT_EQ(24, layout.invalidCount);
  const std::vector<unsigned char> file = tessel::encodeTerminalFile(layout);
  // Cell (3, 0): left (28, 8), right (92, 16).
  EXPECT_EQ(std::vector<uint32_t>({280, 920, 80, 160, 280, 920, 80, 160, 280, 920, 80, 160}), coordinates(file, 3));
  for (size_t cell = 8; cell < 32; ++cell)
    EXPECT_EQ(std::vector<unsigned char>(28, 0),
              std::vector<unsigned char>(file.begin() + 12 + 28 * cell, file.begin() + 12 + 28 * (cell + 1)))
        << cell;
}

TEST(TerminalLayout, ScanoutScalingMovesRedAndBlue) {
  // Red shows source regions shrunk by 3 pixels in the whole eye; blue shows
  // the whole eye shrunk by 6 pixels.
  const EyeChannelRects rects[2] = {
      {cv::Rect(3, 3, 58, 34), cv::Rect(0, 0, 64, 40), cv::Rect(0, 0, 64, 40), cv::Rect(6, 6, 52, 28)},
      {cv::Rect(67, 3, 58, 34), cv::Rect(64, 0, 64, 40), cv::Rect(64, 0, 64, 40), cv::Rect(70, 6, 52, 28)},
  };
  const cv::Mat map = frameMap(16.0f, 16.0f);
  const tessel::TerminalLayout layout = tessel::locateTerminalCells(map, 8, 4, 64, 40, &rects);
  const std::vector<unsigned char> file = tessel::encodeTerminalFile(layout);
  // Cell (0, 0): green left (4, 5), right (68, 5).
  // red x: (4 - 3)/58 * 64 = 1.1034 and (68 - 67)/58 * 64 + 64 = 65.1034; red y: (5 - 3)/34 * 40 = 2.353;
  // blue x: 4/64 * 52 + 6 = 9.25 and 4/64 * 52 + 70 = 73.25 (halves away from zero); blue y: 5/40 * 28 + 6 = 9.5.
  EXPECT_EQ(std::vector<uint32_t>({11, 651, 24, 24, 40, 680, 50, 50, 93, 733, 95, 95}), coordinates(file, 0));
}

TEST(TerminalLayout, CoordinatesAreTenthsInSixteenBits) {
  struct Case {
    float position;
    uint16_t stored;
  } cases[] = {
      {0.0f, 0},       {9.25f, 93},     {9.24f, 92},    {6553.5f, 65535}, {6553.6f, 0},
      {-0.25f, 65533}, {-0.04f, 0},     {1234.56f, 12346},
      {std::numeric_limits<float>::quiet_NaN(), 0},     {std::numeric_limits<float>::infinity(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.stored, tessel::packTerminalCoordinate(c.position)) << c.position;
}

}  // namespace
