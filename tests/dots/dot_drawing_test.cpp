#include "dots/dot_drawing.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>

using namespace tessel;

namespace {

cv::Mat blank(int rows, int columns) { return cv::Mat(rows, columns, CV_8UC3, cv::Scalar::all(0)); }

bool sameImage(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

TEST(DotDrawing, RadiusFromDiameter) {
  EXPECT_EQ(dotRadius(10), 5.5f);
  EXPECT_EQ(dotRadius(11), 5.5f);
  EXPECT_EQ(dotRadius(1), 0.5f);
  EXPECT_EQ(dotRadius(0), 0.5f);
  EXPECT_EQ(dotRadius(-2), -0.5f);
}

TEST(DotDrawing, BrightnessProfile) {
  cv::Mat image = blank(21, 21);
  drawDot(image, 1, 10.5, 10.5, 5.5);  // green, centre pixel (10, 10)
  // 255 * (5.5 - d) / (0.33 * 5.5), rounded, for offsets (i, k) at distance d.
  struct Case {
    int i, k;
    int value;
  };
  const Case cases[] = {
      {0, 0, 255}, {2, 1, 255}, {3, 0, 255},  // d <= 3.685: full
      {4, 0, 211},                              // 210.74
      {5, 0, 70},  {-4, 3, 70}, {0, -5, 70},    // d = 5: 70.25
      {3, 3, 177},                              // d = 4.243: 176.65
      {-5, -2, 16},                             // d = 5.385: 16.13
      {6, 0, 0},   {4, 4, 0},                   // beyond the radius
  };
  for (const Case& c : cases) {
    const cv::Vec3b pixel = image.at<cv::Vec3b>(10 + c.k, 10 + c.i);
    EXPECT_EQ(pixel, cv::Vec3b(0, static_cast<uchar>(c.value), 0)) << "offset " << c.i << ", " << c.k;
  }
  EXPECT_EQ(cv::countNonZero(image.reshape(1)), 97);  // lattice points within 5.5 of the centre

  // Only the pixel holding the centre matters, not where in it the centre is.
  cv::Mat shifted = blank(21, 21);
  drawDot(shifted, 1, 10.99, 10.01, 5.5);
  EXPECT_TRUE(sameImage(image, shifted));

  // Diameter 1: one pixel at full brightness; red and blue use their own component.
  cv::Mat small = blank(3, 3);
  drawDot(small, 0, 1.5, 1.5, 0.5);
  drawDot(small, 2, 0.5, 0.5, 0.5);
  EXPECT_EQ(small.at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(small.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(cv::countNonZero(small.reshape(1)), 2);
}

TEST(DotDrawing, LaterDotsOverwrite) {
  cv::Mat image(21, 30, CV_8UC3, cv::Scalar(7, 8, 9));
  drawDot(image, 1, 10.5, 10.5, 5.5);
  drawDot(image, 0, 14.5, 10.5, 5.5);
  EXPECT_EQ(image.at<cv::Vec3b>(10, 12), cv::Vec3b(0, 0, 255));  // both full: red wins
  EXPECT_EQ(image.at<cv::Vec3b>(10, 9), cv::Vec3b(0, 0, 70));    // green 255 replaced by red 70
  EXPECT_EQ(image.at<cv::Vec3b>(10, 8), cv::Vec3b(0, 255, 0));   // only the green dot
  EXPECT_EQ(image.at<cv::Vec3b>(10, 3), cv::Vec3b(7, 8, 9));     // untouched
}

TEST(DotDrawing, ClippedAtTheEdgesAndSafeOnWildInput) {
  cv::Mat image = blank(8, 8);
  drawDot(image, 1, 0.5, 7.5, 5.5);  // centred on a corner pixel
  EXPECT_EQ(image.at<cv::Vec3b>(7, 0), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(image.at<cv::Vec3b>(3, 0), cv::Vec3b(0, 211, 0));
  EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  cv::Mat untouched = blank(8, 8);
  drawDot(untouched, 1, nan, 2.5, 3.5);
  drawDot(untouched, 1, 2.5, -inf, 3.5);
  drawDot(untouched, 1, 2.5, 2.5, nan);
  drawDot(untouched, 1, 2.5, 2.5, inf);
  drawDot(untouched, 1, 1e300, 2.5, 3.5);
  drawDot(untouched, 1, -20.5, 2.5, 3.5);
  drawDot(untouched, 1, 2.5, 2.5, -0.5);
  EXPECT_EQ(cv::countNonZero(untouched.reshape(1)), 0);

  // The largest radius a diameter gives covers the image at full brightness
  // without visiting offsets that cannot land in it.
  cv::Mat full = blank(8, 8);
  drawDot(full, 2, 4.5, 4.5, dotRadius(2147483647));
  EXPECT_TRUE(sameImage(full, cv::Mat(8, 8, CV_8UC3, cv::Scalar(255, 0, 0))));
}

}  // namespace
