#include "calibration/dot_extraction.h"

#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace tessel;

namespace {

using tessel_test::printed;

void fill(cv::Mat& image, int column, int row, int width, int height, uint8_t value) {
  image(cv::Rect(column, row, width, height)).setTo(value);
}

// Blobs of every kind away from the border, one below the other so that
// their labels follow this order:
// - rows 2-3: six pixels of values 10 ... 60 (a dot);
// - rows 8-9: five pixels of 250, plus a neighbour of value 1 that is not
//   part of any blob (dropped: too few pixels);
// - rows 24-26: a uniform 3 x 3 blob of 200 centred on column 40, row 25;
// - rows 30-35: two 3 x 3 blobs touching at one corner (one dot).
cv::Mat interiorBlobs() {
  cv::Mat image(40, 60, CV_8UC1, cv::Scalar(0));
  const uint8_t sixValues[6] = {10, 20, 30, 40, 50, 60};
  for (int i = 0; i < 6; ++i) image.at<uint8_t>(2 + i / 3, 10 + i % 3) = sixValues[i];
  fill(image, 20, 8, 3, 1, 250);
  fill(image, 20, 9, 2, 1, 250);
  image.at<uint8_t>(9, 22) = 1;
  fill(image, 39, 24, 3, 3, 200);
  fill(image, 30, 30, 3, 3, 100);
  fill(image, 33, 33, 3, 3, 200);
  return image;
}

TEST(DotExtraction, BlobsToCentroids) {
  const cv::Mat image = interiorBlobs();
  std::vector<std::vector<ImageDot>> dots;
  const std::string out = printed([&] { dots = ExtractImageDots({image, image}, true); });
  EXPECT_EQ(out,
            "image dot extraction:\n"
            "WARNING:  Dot dropped due to too few pixels.\n"
            "WARNING:  Dot dropped due to too few pixels.\n");
  ASSERT_EQ(dots.size(), 2u);
  for (const std::vector<ImageDot>& list : dots) {
    ASSERT_EQ(list.size(), 3u);
    // Sums of value x column and value x row over the six pixels, by hand:
    // 2350 and 570, over a weight of 210.
    EXPECT_DOUBLE_EQ(list[0].x, 2350.0 / 210.0);
    EXPECT_DOUBLE_EQ(list[0].y, 570.0 / 210.0);
    EXPECT_EQ(list[1].x, 40.0);
    EXPECT_EQ(list[1].y, 25.0);
    // 9 x 100 around (31, 31) and 9 x 200 around (34, 34).
    EXPECT_DOUBLE_EQ(list[2].x, 33.0);
    EXPECT_DOUBLE_EQ(list[2].y, 33.0);
  }
}

TEST(DotExtraction, BorderClippingOnlyInTheAllDotsImage) {
  cv::Mat image(30, 50, CV_8UC1, cv::Scalar(0));
  // Rows 10 and 12 start at column 1; only row 11 reaches column 0.
  fill(image, 1, 10, 2, 1, 90);
  fill(image, 0, 11, 3, 1, 90);
  fill(image, 1, 12, 2, 1, 90);
  // A blob on each of the other sides.
  fill(image, 10, 0, 3, 3, 90);
  fill(image, 20, 27, 3, 3, 90);
  fill(image, 47, 5, 3, 3, 90);

  std::vector<std::vector<ImageDot>> dots;
  const std::string out = printed([&] { dots = ExtractImageDots({image, image}, true); });
  EXPECT_EQ(out,
            "image dot extraction:\n"
            "WARNING:  Dot dropped due to sensor clipping ( 10, 0 ).\n"
            "WARNING:  Dot dropped due to sensor clipping ( 49, 5 ).\n"
            "WARNING:  Dot dropped due to sensor clipping ( 0, 11 ).\n"
            "WARNING:  Dot dropped due to sensor clipping ( 20, 29 ).\n");
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_TRUE(dots[0].empty());
  ASSERT_EQ(dots[1].size(), 4u);
  EXPECT_DOUBLE_EQ(dots[1][0].x, 11.0);
  EXPECT_DOUBLE_EQ(dots[1][0].y, 1.0);
  EXPECT_DOUBLE_EQ(dots[1][1].x, 48.0);
  EXPECT_DOUBLE_EQ(dots[1][1].y, 6.0);
  EXPECT_DOUBLE_EQ(dots[1][2].x, 9.0 / 7.0);
  EXPECT_DOUBLE_EQ(dots[1][2].y, 11.0);
  EXPECT_DOUBLE_EQ(dots[1][3].x, 21.0);
  EXPECT_DOUBLE_EQ(dots[1][3].y, 28.0);
}

// A noisy capture: single bright pixels on every fourth column of every
// fourth row from row 4, 19 x 30 = 570 blobs of one pixel, given twice; and
// an all-dots image with 60 blobs of 6 pixels on its top border. The first
// 100 small blobs are listed and one line counts the other 1040; the 60
// clipped ones are all listed.
TEST(DotExtraction, RepeatedDropsAreCountedNotListed) {
  cv::Mat noisy(80, 120, CV_8UC1, cv::Scalar(0));
  for (int row = 4; row < 80; row += 4)
    for (int column = 0; column < 120; column += 4) noisy.at<uint8_t>(row, column) = 90;
  cv::Mat clipped(80, 360, CV_8UC1, cv::Scalar(0));
  for (int column = 0; column < 360; column += 6) fill(clipped, column, 0, 3, 2, 90);
  std::string expected = "image dot extraction:\n";
  for (int k = 0; k < 60; ++k)
    expected += "WARNING:  Dot dropped due to sensor clipping ( " + std::to_string(6 * k) + ", 0 ).\n";
  for (int k = 0; k < 100; ++k) expected += "WARNING:  Dot dropped due to too few pixels.\n";
  expected += "WARNING:  1040 more dots dropped due to too few pixels, not listed.\n";
  std::vector<std::vector<ImageDot>> dots;
  EXPECT_EQ(printed([&] { dots = ExtractImageDots({clipped, noisy, noisy}, true); }), expected);
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_TRUE(dots[0].empty());

  // 260 clipped blobs: the first 100 listed (columns 0 to 594), 160 counted.
  cv::Mat wide(80, 1560, CV_8UC1, cv::Scalar(0));
  for (int column = 0; column < 1560; column += 6) fill(wide, column, 0, 3, 2, 90);
  const std::string out = printed([&] { ExtractImageDots({wide}, true); });
  EXPECT_NE(out.find("WARNING:  Dot dropped due to sensor clipping ( 594, 0 ).\n"), std::string::npos);
  EXPECT_EQ(out.find("( 600, 0 )"), std::string::npos);
  EXPECT_NE(out.find("\nWARNING:  160 more dots dropped due to sensor clipping, not listed.\n"), std::string::npos);
}

TEST(DotExtraction, QuietAndEmptyCases) {
  const cv::Mat dark(20, 20, CV_8UC1, cv::Scalar(1));
  std::vector<std::vector<ImageDot>> dots;
  const std::string out =
      printed([&] { dots = ExtractImageDots({interiorBlobs(), dark, cv::Mat(), cv::Mat(4, 4, CV_8UC3)}, false); });
  EXPECT_EQ(out, "");
  ASSERT_EQ(dots.size(), 4u);
  EXPECT_EQ(dots[0].size(), 3u);
  EXPECT_TRUE(dots[1].empty());
  EXPECT_TRUE(dots[2].empty());
  EXPECT_TRUE(dots[3].empty());
}

// The dots and drops of a capture by a second route: the image library's
// connected-component labelling of the pixels above 1, each blob's pixels
// summed in raster order.
struct LabelledDots {
  std::vector<ImageDot> dots;
  size_t small = 0;
  std::vector<cv::Point> clipped;  // first border pixel of each
};

LabelledDots labelledByLibrary(const cv::Mat& capture, bool allDotsImage) {
  cv::Mat labels;
  const int count = cv::connectedComponents(capture > 1, labels, 8, CV_32S);
  std::vector<std::vector<cv::Point3i>> blobs(static_cast<size_t>(count));
  for (int row = 0; row < capture.rows; ++row) {
    for (int column = 0; column < capture.cols; ++column) {
      const int label = labels.at<int32_t>(row, column);
      if (label > 0) blobs[size_t(label)].emplace_back(column, row, capture.at<uint8_t>(row, column));
    }
  }
  LabelledDots result;
  for (size_t g = 1; g < blobs.size(); ++g) {
    const std::vector<cv::Point3i>& blob = blobs[g];
    if (blob.size() < kMinDotPixels) {
      ++result.small;
      continue;
    }
    const auto onBorder = std::find_if(blob.begin(), blob.end(), [&](const cv::Point3i& p) {
      return p.x == 0 || p.y == 0 || p.x == capture.cols - 1 || p.y == capture.rows - 1;
    });
    if (allDotsImage && onBorder != blob.end()) {
      result.clipped.emplace_back(onBorder->x, onBorder->y);
      continue;
    }
    double sum = 0.0, sumX = 0.0, sumY = 0.0;
    for (const cv::Point3i& p : blob) {
      const double v = p.z;
      sum += v;
      sumX += v * p.x;
      sumY += v * p.y;
    }
    result.dots.push_back(ImageDot{sumX / sum, sumY / sum});
  }
  return result;
}

// Random captures of odd and even sizes: scattered soft discs and lone
// pixels (some of value 1, which belong to no blob), and dense noise whose
// blobs wind through each other, U shapes and diagonal contacts included.
// The dots, their order, the drops and the first border pixels are those
// of the library's labelling, exactly.
TEST(DotExtraction, SameBlobsInTheSameOrderAsTheLibrarysLabelling) {
  cv::RNG rng(20261217);
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const int width = 40 + rng.uniform(0, 160);
    const int height = 30 + rng.uniform(0, 120);
    cv::Mat capture(height, width, CV_8UC1, cv::Scalar(0));
    if (trial % 3 == 2) {
      const double density = 0.25 + 0.05 * (trial % 5);
      for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
          if (rng.uniform(0.0, 1.0) < density) capture.at<uint8_t>(row, column) = uint8_t(rng.uniform(1, 256));
        }
      }
    } else {
      for (int disc = rng.uniform(5, 60); disc > 0; --disc) {
        cv::circle(capture, cv::Point(rng.uniform(-3, width + 3), rng.uniform(-3, height + 3)), rng.uniform(1, 7),
                   cv::Scalar(rng.uniform(2, 256)), cv::FILLED, cv::LINE_AA);
      }
      for (int lone = rng.uniform(0, 80); lone > 0; --lone) {
        capture.at<uint8_t>(rng.uniform(0, height), rng.uniform(0, width)) = uint8_t(rng.uniform(1, 4));
      }
    }
    for (const bool allDotsImage : {true, false}) {
      const LabelledDots expected = labelledByLibrary(capture, allDotsImage);
      DotExtractionBuffers buffers;
      DotDrops drops;
      const std::vector<ImageDot> dots = ExtractCaptureDots(capture, allDotsImage, buffers, drops);
      ASSERT_EQ(dots.size(), expected.dots.size());
      for (size_t i = 0; i < dots.size(); ++i) {
        EXPECT_EQ(dots[i].x, expected.dots[i].x) << i;
        EXPECT_EQ(dots[i].y, expected.dots[i].y) << i;
      }
      EXPECT_EQ(drops.small, expected.small);
      ASSERT_EQ(drops.clipped, expected.clipped.size());
      std::vector<cv::Point> clipped;
      for (const DotDrop& drop : drops.listed) {
        if (drop.clipped) clipped.emplace_back(drop.x, drop.y);
      }
      EXPECT_EQ(clipped, std::vector<cv::Point>(expected.clipped.begin(),
                                                expected.clipped.begin() +
                                                    std::ptrdiff_t(std::min(kMaxListedDrops, expected.clipped.size()))));
    }
  }
}

TEST(DotExtraction, CentroidOfNoPixelsIsNaN) {
  const ImageDot dot = DotCentroid(nullptr, 0);
  EXPECT_TRUE(std::isnan(dot.x));
  EXPECT_TRUE(std::isnan(dot.y));
}

}  // namespace
