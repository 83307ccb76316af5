// A small plotting canvas on the image library's drawing: axes with ticks
// and labels, mapping data coordinates to image pixels.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace tessel {

struct PlotAxes {
  cv::Rect area;  // the plotting area in the image
  double x0 = 0.0, x1 = 1.0;  // data range along x (left to right)
  double y0 = 0.0, y1 = 1.0;  // data range along y (bottom to top; y0 > y1 turns the axis over)

  cv::Point2d toPixel(double x, double y) const;
  // Fixed-point pixel position with 4 fraction bits, for anti-aliased drawing.
  cv::Point toFixed(double x, double y) const;
};

// A tick spacing of 1, 2 or 5 times a power of ten giving about `count`
// intervals over the span.
double niceTickStep(double span, int count);

// The end of a range rounded up to a whole tick, for data running from 0 to max.
double niceRangeEnd(double max, int count);

// Frame, ticks with their values, the axis titles and a heading above.
void drawPlotAxes(cv::Mat& image, const PlotAxes& axes, const std::string& xTitle, const std::string& yTitle,
                  const std::string& heading);

// The colour scale of every map: viridis, dark blue (0) to yellow (1);
// fractions outside 0 ... 1 are clamped (one that is not finite is 1).
cv::Scalar colourScale(double fraction);

// The same colour as a pixel, at a fraction of the cost, for maps that
// colour every pixel.
cv::Vec3b colourScalePixel(double fraction);

// A vertical colour bar in the image, 0 at the bottom and `top` (a multiple
// of `step`) at the top, with a tick and its value every step.
void drawColourBar(cv::Mat& image, const cv::Rect& bar, double top, double step);

void drawPlotText(cv::Mat& image, const std::string& text, cv::Point origin, double scale,
                  const cv::Scalar& colour = cv::Scalar(40, 40, 40));

}  // namespace tessel
