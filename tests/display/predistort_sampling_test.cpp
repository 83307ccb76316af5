#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <functional>
#include <string>

#include "display/distortion_map_inverse.h"
#include "display/image_sampling.h"

namespace {

using tessel::bilinearVec2Sample;
using tessel::GetScalarColorAt;
using tessel::invertDistortionMap;

// The image library's assertion error, as these helpers raise it.
void expectAssertion(const std::function<void()>& call, const char* function, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error raised";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(cv::Error::StsAssert, e.code);
    EXPECT_EQ(function, e.func);
    EXPECT_EQ(text, e.err);
  }
}

TEST(PredistortSampling, ScalarColorAtReadsChannelsInStoredOrder) {
  cv::Mat bgr(10, 8, CV_8UC3, cv::Scalar(1, 2, 3));
  bgr.at<cv::Vec3b>(7, 5) = cv::Vec3b(10, 20, 30);
  EXPECT_EQ(cv::Scalar(10, 20, 30, 0), GetScalarColorAt(bgr, 5, 7));

  cv::Mat bgra16(4, 4, CV_16UC4, cv::Scalar(0, 0, 0, 0));
  bgra16.at<cv::Vec4w>(3, 0) = cv::Vec4w(1000, 2000, 65535, 4000);
  EXPECT_EQ(cv::Scalar(1000, 2000, 65535, 4000), GetScalarColorAt(bgra16, 0, 3));

  // Outside the image, or no image: black, whatever the image holds.
  const cv::Mat gray(4, 4, CV_8UC1, cv::Scalar(9));
  for (const auto& p : {cv::Point(-1, 0), cv::Point(0, -1), cv::Point(8, 0), cv::Point(0, 10)})
    EXPECT_EQ(cv::Scalar(0, 0, 0, 0), GetScalarColorAt(bgr, p.x, p.y)) << p;
  EXPECT_EQ(cv::Scalar(0, 0, 0, 0), GetScalarColorAt(gray, 4, 0));
  EXPECT_EQ(cv::Scalar(0, 0, 0, 0), GetScalarColorAt(cv::Mat(), 0, 0));

  expectAssertion([&] { GetScalarColorAt(gray, 1, 1); }, "GetScalarColorAt",
                  "img.channels() == 3 || img.channels() == 4");
  expectAssertion([&] { GetScalarColorAt(cv::Mat(4, 4, CV_32FC3), 1, 1); }, "GetScalarColorAt",
                  "img.depth() == CV_8U || img.depth() == CV_16U");
}

// A 5-column, 4-row map with element (row r, column c) = (10c + r, 100r^2 + c).
cv::Mat sampleMap() {
  cv::Mat m(4, 5, CV_32FC2);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) m.at<cv::Vec2f>(r, c) = cv::Vec2f(10.0f * c + r, 100.0f * r * r + c);
  return m;
}

TEST(PredistortSampling, BilinearSampleClampsAndNeverExtrapolatesBelowZero) {
  const cv::Mat m = sampleMap();
  struct Case {
    float x, y;
    float expectX, expectY;
  } cases[] = {
      // Columns 1..2 at a quarter, rows 0..1 at a half: x part 12.5 -> 13.5, y part 1.25 -> 101.25.
      {1.25f, 0.5f, 13.0f, 51.25f},
      // Column 0, halfway between rows 2 and 3.
      {-3.0f, 2.5f, 2.5f, 650.0f},
      // Past the last column: the last column's value of row 0.
      {10.0f, 0.0f, 40.0f, 4.0f},
      // Past the last row: row 3, halfway between columns 3 and 4.
      {3.5f, 10.0f, 38.0f, 903.5f},
      {4.0f, 3.0f, 43.0f, 904.0f},
      {-0.5f, -7.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const cv::Vec2f v = bilinearVec2Sample(m, c.x, c.y);
    EXPECT_FLOAT_EQ(c.expectX, v[0]) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(c.expectY, v[1]) << c.x << "," << c.y;
  }
  expectAssertion([] { bilinearVec2Sample(cv::Mat(4, 4, CV_32FC1), 1, 1); }, "bilinearVec2Sample",
                  "m.type() == CV_32FC2");
}

// A map carrying display point (x, y) to (2x + 5, 3y - 1).
cv::Mat affineMap() {
  cv::Mat m(30, 40, CV_32FC2);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) m.at<cv::Vec2f>(r, c) = cv::Vec2f(2.0f * c + 5.0f, 3.0f * r - 1.0f);
  return m;
}

TEST(PredistortSampling, MapInversionFollowsNewtonSteps) {
  const cv::Mat m = affineMap();
  // (25, 20) comes from (10, 7).
  tessel::MapInversion found = invertDistortionMap(m, cv::Point2f(25, 20), cv::Point2f(12, 15));
  EXPECT_TRUE(found.found);
  EXPECT_NEAR(10.0f, found.point.x, 1e-4);
  EXPECT_NEAR(7.0f, found.point.y, 1e-4);

  // Starting on the answer finds it at once.
  found = invertDistortionMap(m, cv::Point2f(25, 20), cv::Point2f(10, 7));
  EXPECT_TRUE(found.found);
  EXPECT_EQ(cv::Point2f(10, 7), found.point);

  // (500, 20) would need x = 247.5, past the 40 columns: the first step
  // lands there and the search gives up.
  found = invertDistortionMap(m, cv::Point2f(500, 20), cv::Point2f(12, 15));
  EXPECT_FALSE(found.found);
  EXPECT_NEAR(247.5f, found.point.x, 1e-3);
  EXPECT_NEAR(7.0f, found.point.y, 1e-4);
  found = invertDistortionMap(m, cv::Point2f(25, -40), cv::Point2f(12, 15));
  EXPECT_FALSE(found.found);

  // A map that shows one source point everywhere has no slope: the search
  // stays where it started and fails after its steps.
  const cv::Mat flat(30, 40, CV_32FC2, cv::Scalar(512, 320));
  found = invertDistortionMap(flat, cv::Point2f(600, 320), cv::Point2f(20, 15));
  EXPECT_FALSE(found.found);
  EXPECT_EQ(cv::Point2f(20, 15), found.point);
  EXPECT_TRUE(invertDistortionMap(flat, cv::Point2f(512, 320), cv::Point2f(20, 15)).found);
}

}  // namespace
