// Coverage on the 8 x 6 grid over an 800 x 600 image: cells of 100 x 100
// pixels, counted by hand below.
#include "camera_calibration/corner_coverage.h"

#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

using namespace tessel;
using tessel_test::ScratchDir;

namespace {

BoardPhoto photoWith(std::vector<cv::Point2f> corners, bool used = true) {
  BoardPhoto photo;
  photo.size = cv::Size(800, 600);
  photo.corners = std::move(corners);
  photo.used = used;
  return photo;
}

TEST(CornerCoverage, BoardsInTheMiddleLeaveEveryEdgeUncovered) {
  // Four cells in the middle: (3, 2), (4, 2), (3, 3), (4, 3); an unused
  // photograph's corners do not count.
  const std::vector<BoardPhoto> photos = {
      photoWith({{350, 250}, {450, 250}, {350, 350}, {450, 350}, {360, 260}}),
      photoWith({{10, 10}, {790, 590}}, false),
  };
  const CornerCoverage coverage = measureCornerCoverage(photos, cv::Size(800, 600));
  EXPECT_DOUBLE_EQ(coverage.share, 4.0 / 48.0);
  EXPECT_EQ(coverage.corners[2 * 8 + 3], 2);
  EXPECT_EQ(coverage.corners[3 * 8 + 4], 1);
  EXPECT_EQ(uncoveredSides(coverage), (std::vector<std::string>{"left", "right", "top", "bottom"}));
}

TEST(CornerCoverage, EdgeCellsCountPerSide) {
  // Left column: all six cells, the first at the image's very edge
  // (-0.4 lies inside pixel 0). Top row: cells 0 ... 3 of 8, so half.
  // Right column: 2 of 6. Bottom row: the far corner pixel only (1 of 8).
  std::vector<cv::Point2f> corners;
  for (int j = 0; j < 6; ++j) corners.emplace_back(j == 0 ? -0.4f : 20.0f, 50.0f + 100.0f * j);
  for (int i = 1; i < 4; ++i) corners.emplace_back(50.0f + 100.0f * i, 5.0f);
  corners.emplace_back(750.0f, 150.0f);
  corners.emplace_back(799.4f, 599.4f);
  const CornerCoverage coverage = measureCornerCoverage({photoWith(corners)}, cv::Size(800, 600));
  EXPECT_DOUBLE_EQ(coverage.edgeShare[0], 1.0);
  EXPECT_DOUBLE_EQ(coverage.edgeShare[2], 4.0 / 8.0);
  EXPECT_DOUBLE_EQ(coverage.edgeShare[1], 2.0 / 6.0);
  EXPECT_DOUBLE_EQ(coverage.edgeShare[3], 2.0 / 8.0);  // (0, 5) from the left column and (7, 5)
  EXPECT_DOUBLE_EQ(coverage.share, 11.0 / 48.0);
  EXPECT_EQ(uncoveredSides(coverage), (std::vector<std::string>{"right", "bottom"}));
}

TEST(CornerCoverage, PlotIsWritten) {
  ScratchDir dir;
  const std::vector<BoardPhoto> photos = {photoWith({{350, 250}, {450, 250}})};
  const CornerCoverage coverage = measureCornerCoverage(photos, cv::Size(1600, 1200));
  std::string reason;
  ASSERT_TRUE(writeCoveragePlot(dir.file("coverage.png"), coverage, photos, cv::Size(1600, 1200), reason)) << reason;
  const cv::Mat plot = cv::imread(dir.file("coverage.png"));
  EXPECT_EQ(plot.cols, 70 + 720 + 20);  // the image drawn 720 wide, with the axes beside it
  EXPECT_FALSE(writeCoveragePlot(dir.file("missing/coverage.png"), coverage, photos, cv::Size(1600, 1200), reason));
}

}  // namespace
