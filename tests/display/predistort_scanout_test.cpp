#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "display/scanout_channels.h"

namespace {

TEST(PredistortScanout, ChannelMapsSampleTheMapThroughEachEyesRectangles) {
  // Two 8 x 6 eyes; element (c, i) of the map is (c, 10 i), so a sample at
  // (x, y) is (x, 10 y).
  cv::Mat map(6, 16, CV_32FC2);
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 16; ++c) map.at<cv::Vec2f>(i, c) = cv::Vec2f(float(c), 10.0f * i);

  tessel::EyeChannelRects eyes[2];
  // Left: red shows source (1, 1, 6, 4) over a destination reaching into the
  // right eye; blue shows the whole eye in (2, 2, 4, 2).
  eyes[0] = {cv::Rect(1, 1, 6, 4), cv::Rect(0, 0, 16, 6), cv::Rect(0, 0, 8, 6), cv::Rect(2, 2, 4, 2)};
  // Right: red magnified from (9, 1, 6, 4) into the whole eye; blue has an
  // empty destination.
  eyes[1] = {cv::Rect(9, 1, 6, 4), cv::Rect(8, 0, 8, 6), cv::Rect(8, 0, 8, 6), cv::Rect(8, 0, 0, 0)};

  cv::Mat red, blue;
  tessel::buildScanoutChannelMaps(map, eyes, 8, red, blue);
  ASSERT_EQ(CV_32FC2, red.type());
  ASSERT_EQ(map.size(), blue.size());

  // Left red at (4, 3): ((4 - 0)/16 * 6 + 1, (3 - 0)/6 * 4 + 1) = (2.5, 3).
  EXPECT_EQ(cv::Vec2f(2.5f, 30.0f), red.at<cv::Vec2f>(3, 4));
  EXPECT_EQ(cv::Vec2f(1.0f, 10.0f), red.at<cv::Vec2f>(0, 0));
  // Right red at (12, 3): ((12 - 8)/8 * 6 + 9, 3) = (12, 3): the right
  // eye's rectangles, not the left one's that also cover the column.
  EXPECT_EQ(cv::Vec2f(12.0f, 30.0f), red.at<cv::Vec2f>(3, 12));
  // Left blue at (3, 2): ((3 - 2)/4 * 8, 0) = (2, 0); outside its
  // destination it keeps the map's element.
  EXPECT_EQ(cv::Vec2f(2.0f, 0.0f), blue.at<cv::Vec2f>(2, 3));
  EXPECT_EQ(cv::Vec2f(1.0f, 10.0f), blue.at<cv::Vec2f>(1, 1));
  EXPECT_EQ(cv::Vec2f(7.0f, 50.0f), blue.at<cv::Vec2f>(5, 7));
  for (int i = 0; i < 6; ++i)
    for (int c = 8; c < 16; ++c) ASSERT_EQ(map.at<cv::Vec2f>(i, c), blue.at<cv::Vec2f>(i, c)) << c << "," << i;
}

}  // namespace
