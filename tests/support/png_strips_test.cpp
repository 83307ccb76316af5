#include "support/png_strips.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

using namespace tessel;

namespace {

using Bytes = std::vector<unsigned char>;

// Noise with runs of one colour, as plots have, so that the compression
// meets both.
cv::Mat plotLike(int cols, int rows, int channels) {
  cv::Mat image(rows, cols, CV_8UC(channels));
  cv::RNG rng(cols * 131 + rows);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  if (cols > 4 && rows > 2) image(cv::Rect(cols / 4, rows / 3, cols / 2, rows / 3)).setTo(cv::Scalar(255, 255, 255));
  return image;
}

Bytes encodedInStrips(const cv::Mat& image) {
  Bytes bytes;
  std::string reason;
  EXPECT_TRUE(encodePngInStrips(image, bytes, reason)) << reason;
  return bytes;
}

uint32_t bigEndianAt(const Bytes& bytes, size_t at) {
  return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

}  // namespace

// The file reads back as the image, whatever its shape: fewer rows than
// strips, one column, rows not shared out evenly, grey and colour (held as
// blue, green, red). The image library checks every chunk's and the
// stream's checksum as it reads.
TEST(PngInStrips, ReadsBackAsTheImage) {
  struct Case {
    int cols, rows, channels;
  };
  const Case cases[] = {{1100, 1000, 3}, {37, 23, 3}, {5, 3, 3}, {1, 17, 1}, {64, 1, 1}, {300, 9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows) + " x " + std::to_string(c.channels));
    const cv::Mat image = plotLike(c.cols, c.rows, c.channels);
    const Bytes bytes = encodedInStrips(image);
    const cv::Mat read = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(read.size(), image.size());
    ASSERT_EQ(read.type(), image.type());
    EXPECT_EQ(cv::norm(read, image, cv::NORM_INF), 0.0);
    // The image header as written by hand: width, height, 8 bits, grey (0)
    // or colour (2).
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_EQ(bigEndianAt(bytes, 16), uint32_t(c.cols));
    EXPECT_EQ(bigEndianAt(bytes, 20), uint32_t(c.rows));
    EXPECT_EQ(bytes[24], 8);
    EXPECT_EQ(bytes[25], c.channels == 3 ? 2 : 0);
  }
}

// A region of a larger image is written as itself.
TEST(PngInStrips, WritesARegionOfALargerImage) {
  const cv::Mat whole = plotLike(90, 70, 3);
  const cv::Mat region = whole(cv::Rect(13, 9, 41, 33));
  const cv::Mat read = cv::imdecode(encodedInStrips(region), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(read.size(), region.size());
  EXPECT_EQ(cv::norm(read, region, cv::NORM_INF), 0.0);
}

// The strips are the same whatever the number of threads, so the bytes are.
TEST(PngInStrips, BytesDoNotDependOnTheThreads) {
  const cv::Mat image = plotLike(500, 301, 3);
  const int saved = cv::getNumThreads();
  cv::setNumThreads(1);
  const Bytes alone = encodedInStrips(image);
  cv::setNumThreads(6);
  const Bytes shared = encodedInStrips(image);
  cv::setNumThreads(saved);
  EXPECT_EQ(alone, shared);
}

TEST(PngInStrips, RefusesImagesItCannotWrite) {
  const cv::Mat refused[] = {cv::Mat(), cv::Mat(4, 4, CV_16UC1, cv::Scalar(9)), cv::Mat(4, 4, CV_8UC4, cv::Scalar(9)),
                             cv::Mat(4, 4, CV_32FC3, cv::Scalar(9))};
  for (const cv::Mat& image : refused) {
    Bytes bytes = {1, 2, 3};
    std::string reason;
    EXPECT_FALSE(encodePngInStrips(image, bytes, reason));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(reason.empty());
  }
}
