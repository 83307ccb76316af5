#include "plotting/plot_canvas.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <limits>

using namespace tessel;

namespace {

// Colour number `index` of the image library's viridis map.
cv::Vec3b viridis(int index) {
  cv::Mat level(1, 1, CV_8UC1, cv::Scalar(index));
  cv::Mat coloured;
  cv::applyColorMap(level, coloured, cv::COLORMAP_VIRIDIS);
  return coloured.at<cv::Vec3b>(0, 0);
}

}  // namespace

// A fraction picks colour round(255 fraction), halves rounded up, clamped to
// the scale; a fraction that is not a number shows as the top.
TEST(ColourScale, PicksTheNearestOfTheMapsColours) {
  struct Case {
    double fraction;
    int index;
  };
  const Case cases[] = {{0.0, 0},
                        {1.0, 255},
                        {-3.0, 0},
                        {7.0, 255},
                        {std::numeric_limits<double>::quiet_NaN(), 255},
                        {std::numeric_limits<double>::infinity(), 255},
                        {0.5 / 255.0, 1},
                        {0.4999 / 255.0, 0},
                        {127.5 / 255.0, 128},
                        {2.0 / 255.0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    const cv::Vec3b expected = viridis(c.index);
    EXPECT_EQ(colourScalePixel(c.fraction), expected);
    EXPECT_EQ(colourScale(c.fraction), cv::Scalar(expected[0], expected[1], expected[2]));
  }
}
