/*
 * Draws plot furniture with the OpenCV drawing functions. PlotAxes maps data coordinates into its
 * pixel area, niceTickStep chooses round tick spacings, and drawPlotAxes uses both to place the
 * grid, ticks, labels and titles. The colour functions share one viridis palette that is built on
 * first use. drawColourBar reuses PlotAxes, with y running from 0 to `top`, to place its ticks.
 */
#include "plotting/plot_canvas.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

const cv::Scalar kAxisColour(60, 60, 60);
const cv::Scalar kGridColour(225, 225, 225);
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr double kTickScale = 0.45;

// Uses just enough decimals to tell ticks apart: a step of 0.2 gives 1 and 0.05 gives 2. The -1e-9
// keeps a step of exactly 0.1 at one decimal. Values within a millionth of a step of zero, left
// over from repeated additions, print as 0 rather than "-0.0".
std::string tickLabel(double value, double step) {
  char text[32];
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  std::snprintf(text, sizeof(text), "%.*f", decimals, std::fabs(value) < step * 1e-6 ? 0.0 : value);
  return text;
}

}  // namespace

cv::Point2d PlotAxes::toPixel(double x, double y) const {
  // The mapping is linear and the y term is flipped because image rows grow downwards. For
  // example, with area.x 100, width 400 and x from 0 to 10, a value of x = 2.5 lands at pixel 200.
  return {area.x + (x - x0) / (x1 - x0) * area.width, area.y + area.height - (y - y0) / (y1 - y0) * area.height};
}

cv::Point PlotAxes::toFixed(double x, double y) const {
  const cv::Point2d p = toPixel(x, y);
  // Multiplying by 16 gives 4 fraction bits, so 12.53 px becomes 200.
  return {static_cast<int>(std::lround(p.x * 16.0)), static_cast<int>(std::lround(p.y * 16.0))};
}

double niceTickStep(double span, int count) {
  // A zero, negative, NaN or infinite span falls back to a step of 1.
  if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / power;
  // For a span of 37 over 6 intervals, raw is 6.17, fraction is 6.17 and nice is 5, so the step is
  // 5. For a span of 7 over 8, the fraction is 8.75, so the step is 1.
  const double nice = fraction < 1.5 ? 1.0 : (fraction < 3.5 ? 2.0 : (fraction < 7.5 ? 5.0 : 10.0));
  return nice * power;
}

double niceRangeEnd(double max, int count) {
  if (!(max > 0.0) || !std::isfinite(max)) return 1.0;
  const double step = niceTickStep(max, count);
  // A max of 37 with count 6 gives a step of 5 and an end of 40. The -1e-9 keeps a max that
  // already sits on a tick, such as 40, from rising to 45.
  return std::ceil(max / step - 1e-9) * step;
}

void drawPlotText(cv::Mat& image, const std::string& text, cv::Point origin, double scale, const cv::Scalar& colour) {
  cv::putText(image, text, origin, kFont, scale, colour, 1, cv::LINE_AA);
}

void drawPlotAxes(cv::Mat& image, const PlotAxes& axes, const std::string& xTitle, const std::string& yTitle,
                  const std::string& heading) {
  const cv::Rect& area = axes.area;
  // Steps come from the absolute span and the loops run from low to high, so reversed ranges still
  // get ticks.
  const double xStep = niceTickStep(std::fabs(axes.x1 - axes.x0), 8);
  const double yStep = niceTickStep(std::fabs(axes.y1 - axes.y0), 6);
  const double xLow = std::min(axes.x0, axes.x1), xHigh = std::max(axes.x0, axes.x1);
  const double yLow = std::min(axes.y0, axes.y1), yHigh = std::max(axes.y0, axes.y1);
  // The first tick is the smallest multiple of the step at or above the low end. The end tolerance
  // keeps the top tick despite rounding in the repeated additions.
  for (double x = std::ceil(xLow / xStep - 1e-9) * xStep; x <= xHigh + xStep * 1e-9; x += xStep) {
    const int px = static_cast<int>(std::lround(axes.toPixel(x, axes.y0).x));
    cv::line(image, {px, area.y}, {px, area.y + area.height}, kGridColour, 1);
    cv::line(image, {px, area.y + area.height}, {px, area.y + area.height + 5}, kAxisColour, 1);
    const std::string label = tickLabel(x, xStep);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(label, kFont, kTickScale, 1, &baseline);
    // The label is centred under its tick, 8 pixels below the frame, which clears the 5-pixel tick
    // mark.
    drawPlotText(image, label, {px - size.width / 2, area.y + area.height + 8 + size.height}, kTickScale);
  }
  for (double y = std::ceil(yLow / yStep - 1e-9) * yStep; y <= yHigh + yStep * 1e-9; y += yStep) {
    const int py = static_cast<int>(std::lround(axes.toPixel(axes.x0, y).y));
    cv::line(image, {area.x, py}, {area.x + area.width, py}, kGridColour, 1);
    cv::line(image, {area.x - 5, py}, {area.x, py}, kAxisColour, 1);
    const std::string label = tickLabel(y, yStep);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(label, kFont, kTickScale, 1, &baseline);
    // The label is right-aligned 9 pixels left of the frame and vertically centred on its tick.
    drawPlotText(image, label, {area.x - 9 - size.width, py + size.height / 2}, kTickScale);
  }
  cv::rectangle(image, area, kAxisColour, 1);
  int baseline = 0;
  const cv::Size xSize = cv::getTextSize(xTitle, kFont, 0.5, 1, &baseline);
  drawPlotText(image, xTitle, {area.x + (area.width - xSize.width) / 2, area.y + area.height + 42}, 0.5);
  drawPlotText(image, yTitle, {area.x, area.y - 8}, 0.5);
  drawPlotText(image, heading, {area.x, area.y - 30}, 0.6, cv::Scalar(0, 0, 0));
}

cv::Vec3b colourScalePixel(double fraction) {
  // A function-local static, so the palette is built once, on first call.
  static const std::array<cv::Vec3b, 256> palette = [] {
    cv::Mat levels(256, 1, CV_8UC1);
    for (int i = 0; i < 256; ++i) levels.at<uchar>(i) = static_cast<uchar>(i);
    cv::Mat coloured;
    cv::applyColorMap(levels, coloured, cv::COLORMAP_VIRIDIS);
    std::array<cv::Vec3b, 256> colours;
    for (int i = 0; i < 256; ++i) colours[size_t(i)] = coloured.at<cv::Vec3b>(i);
    return colours;
  }();
  // NaN and infinities take the top colour; other values are clamped to 0 to 1 before scaling to 0
  // to 255.
  const double level = 255.0 * (std::isfinite(fraction) ? std::min(std::max(fraction, 0.0), 1.0) : 1.0);
  // Rounded half away from zero, as std::lround does (level - index is
  // exact).
  int index = static_cast<int>(level);
  // A level of 127.5 picks entry 128.
  if (level - index >= 0.5) ++index;
  return palette[size_t(index)];
}

cv::Scalar colourScale(double fraction) {
  const cv::Vec3b c = colourScalePixel(fraction);
  return cv::Scalar(c[0], c[1], c[2]);
}

void drawColourBar(cv::Mat& image, const cv::Rect& bar, double top, double step) {
  cv::Mat ramp(bar.height, 1, CV_8UC1);
  for (int r = 0; r < bar.height; ++r) {
    // Row 0 gets 255 and the bottom row gets 0, so the top of the bar is the high end of the
    // scale.
    ramp.at<uchar>(r) = cv::saturate_cast<uchar>(255.0 * (bar.height - 1 - r) / (bar.height - 1));
  }
  cv::Mat coloured;
  cv::applyColorMap(ramp, coloured, cv::COLORMAP_VIRIDIS);
  // The one-pixel-wide ramp is widened to the bar with nearest-neighbour resizing, so each row
  // keeps one colour.
  cv::resize(coloured, coloured, bar.size(), 0, 0, cv::INTER_NEAREST);
  coloured.copyTo(image(bar));
  cv::rectangle(image, bar, kAxisColour, 1);
  // The default y0 of 0 and area set to the bar map value v to the bar row that shows it.
  PlotAxes axes;
  axes.area = bar;
  axes.y1 = top;
  // The tolerance keeps the tick at `top`, which the repeated additions of `step` may overshoot by
  // a rounding error.
  for (double v = 0.0; v <= top + step * 1e-9; v += step) {
    const int y = static_cast<int>(std::lround(axes.toPixel(0.0, v).y));
    cv::line(image, {bar.x + bar.width, y}, {bar.x + bar.width + 5, y}, kAxisColour, 1);
    char label[32];
    // Steps below 0.01 get four decimals, so 0.005 steps do not print as repeated "0.00" or
    // "0.01".
    std::snprintf(label, sizeof(label), step >= 0.01 ? "%.2f" : "%.4f", v);
    drawPlotText(image, label, {bar.x + bar.width + 8, y + 5}, kTickScale);
  }
}

}  // namespace tessel
