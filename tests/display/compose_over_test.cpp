/*
 * Writes small foreground and background images with OpenCV, runs composeOver on them while
 * capturing what it prints, and reads the result back. The cases cover centring (with cropping
 * when the foreground is larger), straight-alpha blending checked against hand-worked pixels and a
 * double-precision reference, grey backgrounds written as colour, and refusals or failed writes
 * that print one line and leave an existing output untouched.
 */
#include "display/compose_over.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <random>
#include <string>

using tessel::composeOver;
using tessel_test::fileExists;
using tessel_test::readBytes;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// Runs the composition, checks that it reports whether it wrote the output,
// and returns what it printed.
std::string runOver(const std::string& fg, const std::string& bg, const std::string& out,
                    bool expectWritten = true) {
  bool written = false;
  // The helper captures what composeOver prints to standard output during the call; tests compare
  // it whole, so an empty string means the run printed nothing.
  const std::string printed = tessel_test::printed([&] { written = composeOver(fg, bg, out); });
  EXPECT_EQ(written, expectWritten) << printed;
  return printed;
}

void save(const std::string& path, const cv::Mat& image) { ASSERT_TRUE(cv::imwrite(path, image)) << path; }

// Straight-alpha over for one pixel, worked in double precision from 8-bit
// values, rounded back to 8 bits.
cv::Vec4b overReference(const cv::Vec4b& f, const cv::Vec4b& b) {
  const double af = f[3] / 255.0;
  const double ab = b[3] / 255.0;
  // Straight alpha: ao = af + ab(1 - af), and each colour is the alpha-weighted sum divided by ao,
  // so the result is again unpremultiplied.
  const double ao = af + ab * (1.0 - af);
  cv::Vec4b result;
  for (int k = 0; k < 3; ++k) {
    // When both alphas are zero ao is zero and the colour is taken as 0 instead of dividing, so
    // {50,60,70,0} over {80,90,100,0} gives {0,0,0,0}.
    const double colour = ao <= 1e-6 ? 0.0 : (f[k] / 255.0 * af + b[k] / 255.0 * ab * (1.0 - af)) / ao;
    result[k] = static_cast<uchar>(std::lround(colour * 255.0));
  }
  result[3] = static_cast<uchar>(std::lround(ao * 255.0));
  return result;
}

TEST(ComposeOver, OpaqueForegroundIsPastedAtTheCentreOfAColourBackground) {
  ScratchDir dir;
  cv::Mat bg(5, 7, CV_8UC3);
  for (int y = 0; y < bg.rows; ++y)
    for (int x = 0; x < bg.cols; ++x) bg.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 30, y * 40, 9);
  cv::Mat fg(3, 2, CV_8UC4);
  for (int y = 0; y < fg.rows; ++y)
    for (int x = 0; x < fg.cols; ++x) fg.at<cv::Vec4b>(y, x) = cv::Vec4b(250, 100 + x, 200 + y, 255);
  save(dir.file("fg.png"), fg);
  save(dir.file("bg.png"), bg);

  EXPECT_EQ(runOver(dir.file("fg.png"), dir.file("bg.png"), dir.file("out.png")), "");
  const cv::Mat out = cv::imread(dir.file("out.png"), cv::IMREAD_UNCHANGED);
  // The background has no alpha, so the output keeps its three channels and its size.
  ASSERT_EQ(out.type(), CV_8UC3);
  ASSERT_EQ(out.size(), bg.size());
  // (7 - 2) / 2 = 2 columns and (5 - 3) / 2 = 1 row of offset.
  for (int y = 0; y < bg.rows; ++y) {
    for (int x = 0; x < bg.cols; ++x) {
      // The 2 x 3 foreground covers columns 2 and 3 and rows 1 to 3; being opaque, it replaces
      // those background pixels exactly.
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 4;
      const cv::Vec3b expected =
          inside ? cv::Vec3b(250, 100 + (x - 2), 200 + (y - 1)) : bg.at<cv::Vec3b>(y, x);
      EXPECT_EQ(out.at<cv::Vec3b>(y, x), expected) << x << "," << y;
    }
  }
}

TEST(ComposeOver, BlendsStraightAlphaOverAnAlphaBackground) {
  ScratchDir dir;
  // Row 0 holds hand-worked pixels; the other rows are random.
  const cv::Vec4b handFg[] = {{200, 100, 0, 128}, {200, 100, 0, 128}, {50, 60, 70, 0}, {200, 100, 0, 1}};
  const cv::Vec4b handBg[] = {{10, 20, 30, 255}, {10, 20, 30, 100}, {80, 90, 100, 0}, {10, 20, 30, 0}};
  // Worked: alpha 128/255 (about 0.502) over an opaque {10,20,30} gives 200 * 0.502 + 10 * 0.498,
  // about 105; over alpha 100, ao = 0.502 + 0.392 * 0.498, about 0.697, which is 178, and red
  // (0.394 + 0.008) / 0.697, about 0.576, is 147; a foreground of alpha 1 over alpha 0 keeps its
  // colour exactly.
  const cv::Vec4b handOut[] = {{105, 60, 15, 255}, {147, 78, 8, 178}, {0, 0, 0, 0}, {200, 100, 0, 1}};
  cv::Mat fg(6, 4, CV_8UC4);
  cv::Mat bg(6, 4, CV_8UC4);
  // A fixed seed makes the random rows the same on every run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(0, 255);
  for (int y = 0; y < fg.rows; ++y) {
    for (int x = 0; x < fg.cols; ++x) {
      for (int k = 0; k < 4; ++k) {
        fg.at<cv::Vec4b>(y, x)[k] = static_cast<uchar>(y == 0 ? handFg[x][k] : value(random));
        bg.at<cv::Vec4b>(y, x)[k] = static_cast<uchar>(y == 0 ? handBg[x][k] : value(random));
      }
    }
  }
  save(dir.file("fg.png"), fg);
  save(dir.file("bg.png"), bg);

  EXPECT_EQ(runOver(dir.file("fg.png"), dir.file("bg.png"), dir.file("out.png")), "");
  const cv::Mat out = cv::imread(dir.file("out.png"), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(out.type(), CV_8UC4);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out.at<cv::Vec4b>(0, x), handOut[x]) << x;
  for (int y = 1; y < fg.rows; ++y) {
    for (int x = 0; x < fg.cols; ++x) {
      const cv::Vec4b expected = overReference(fg.at<cv::Vec4b>(y, x), bg.at<cv::Vec4b>(y, x));
      const cv::Vec4b got = out.at<cv::Vec4b>(y, x);
      // One step of tolerance lets composeOver round differently from the double-precision
      // reference.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], expected[k], 1) << x << "," << y << " channel " << k;
    }
  }
}

TEST(ComposeOver, TransparentForegroundLeavesAGreyBackgroundAsColour) {
  ScratchDir dir;
  cv::Mat bg(3, 101, CV_8UC1);
  for (int y = 0; y < bg.rows; ++y)
    for (int x = 0; x < bg.cols; ++x) bg.at<uchar>(y, x) = static_cast<uchar>(x * 2 + y);
  // The foreground is narrower and shorter than the background and fully transparent, so every
  // output pixel should be the background's.
  save(dir.file("fg.png"), cv::Mat(2, 50, CV_8UC4, cv::Scalar(90, 80, 70, 0)));
  save(dir.file("bg.png"), bg);

  EXPECT_EQ(runOver(dir.file("fg.png"), dir.file("bg.png"), dir.file("out.png")), "");
  const cv::Mat out = cv::imread(dir.file("out.png"), cv::IMREAD_UNCHANGED);
  // A single-channel background still comes out as three-channel colour, with the grey copied into
  // each channel.
  ASSERT_EQ(out.type(), CV_8UC3);
  for (int y = 0; y < bg.rows; ++y) {
    for (int x = 0; x < bg.cols; ++x) {
      const uchar grey = bg.at<uchar>(y, x);
      EXPECT_EQ(out.at<cv::Vec3b>(y, x), cv::Vec3b(grey, grey, grey)) << x << "," << y;
    }
  }
}

TEST(ComposeOver, LargerForegroundIsCroppedAroundItsCentre) {
  ScratchDir dir;
  cv::Mat fg(6, 101, CV_8UC4);
  for (int y = 0; y < fg.rows; ++y)
    for (int x = 0; x < fg.cols; ++x) fg.at<cv::Vec4b>(y, x) = cv::Vec4b(x, y * 10, 200, 255);
  save(dir.file("fg.png"), fg);
  save(dir.file("bg.png"), cv::Mat(4, 50, CV_8UC1, cv::Scalar(7)));

  EXPECT_EQ(runOver(dir.file("fg.png"), dir.file("bg.png"), dir.file("out.png")), "");
  const cv::Mat out = cv::imread(dir.file("out.png"), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(out.type(), CV_8UC3);
  ASSERT_EQ(out.size(), cv::Size(50, 4));
  // Offsets (50 - 101) / 2 = -25 and (4 - 6) / 2 = -1: foreground columns
  // 25..74 and rows 1..4 are used.
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.cols; ++x)
      EXPECT_EQ(out.at<cv::Vec3b>(y, x), cv::Vec3b(x + 25, (y + 1) * 10, 200)) << x << "," << y;
}

TEST(ComposeOver, RefusedInputsAndFailedWritesLeaveTheOutputAlone) {
  ScratchDir dir;
  save(dir.file("rgba.png"), cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
  save(dir.file("rgb.png"), cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)));
  save(dir.file("rgba16.png"), cv::Mat(4, 4, CV_16UC4, cv::Scalar(1, 2, 3, 65535)));
  save(dir.file("grey16.png"), cv::Mat(4, 4, CV_16UC1, cv::Scalar(300)));
  // Bytes that exist but do not decode as an image, so loading the background fails.
  writeBytes(dir.file("broken.png"), "\x89PNG\r\n\x1a\n not really");
  const std::string out = dir.file("out.png");
  // Each case gives the inputs, the output path and the exact text composeOver must print.
  struct Case {
    std::string fg, bg, out, message;
  } cases[] = {
      {dir.file("missing.png"), dir.file("rgb.png"), out,
       "Failed to load foreground image: " + dir.file("missing.png") + "\n"},
      {dir.file("rgb.png"), dir.file("rgb.png"), out, "Foreground must be RGBA (4 channels), got 3\n"},
      {dir.file("rgba16.png"), dir.file("rgb.png"), out, "Foreground must have 8-bit channels, got 16-bit unsigned\n"},
      {dir.file("rgba.png"), dir.file("broken.png"), out,
       "Failed to load background image: " + dir.file("broken.png") + "\n"},
      {dir.file("rgba.png"), dir.file("grey16.png"), out, "Background must have 8-bit channels, got 16-bit unsigned\n"},
      {dir.file("rgba.png"), dir.file("rgb.png"), dir.file("no/such/dir/out.png"),
       "Failed to write output image: " + dir.file("no/such/dir/out.png") + "\n"},
      {dir.file("rgba.png"), dir.file("rgb.png"), dir.file("out.unknownformat"),
       "Failed to write output image: " + dir.file("out.unknownformat") + "\n"},
  };
  for (const Case& c : cases) {
    // The known contents are restored before every case, so each refusal shows on its own that
    // out.png is untouched, including cases that write to another path.
    writeBytes(out, "old output");
    EXPECT_EQ(runOver(c.fg, c.bg, c.out, false), c.message);
    EXPECT_EQ(readBytes(out), "old output");
    // A write in an unknown format must not leave a file under that name either.
    EXPECT_FALSE(fileExists(dir.file("out.unknownformat")));
  }
}

}  // namespace
