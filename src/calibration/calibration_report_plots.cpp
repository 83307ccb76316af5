/*
 * Draws the seven report plots from a CalibrationReport and writes them as PNG files. One index
 * picks both the drawing and the file name: 0 to 2 are the per-channel residual maps, 3 is the
 * histogram of all three channels, and 4 to 6 are the per-channel uncertainty maps, so
 * DrawReportPlot and plotName must keep the same order. Each plot is drawn with OpenCV on a white
 * canvas and compressed in strips into an EncodedPlot, which carries either the PNG bytes or the
 * reason it failed. WriteReportPlots then writes each plot's bytes to its named file and releases
 * them.
 */
#include "calibration/calibration_report_plots.h"

#include "plotting/plot_canvas.h"
#include "support/atomic_file.h"
#include "support/paths.h"
#include "support/png_strips.h"
#include "support/rms_max.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace tessel {

namespace {

// Colours are in OpenCV's BGR order, so the channel colours run reddish, greenish, bluish,
// matching channel indices 0, 1 and 2.
const cv::Scalar kWhite(255, 255, 255);
const cv::Scalar kOutlierColour(30, 30, 220);
const cv::Scalar kChannelColours[3] = {cv::Scalar(40, 40, 215), cv::Scalar(40, 150, 40), cv::Scalar(210, 90, 30)};
constexpr int kAreaSide = 760;  // the larger side of a display map
constexpr int kBarWidth = 22;
constexpr int kHistogramBins = 40;

// Every argument is a double, so counts and ids are passed as doubles and printed with %.0f; text
// longer than 255 characters is cut off by snprintf.
std::string format(const char* pattern, double a, double b = 0.0, double c = 0.0, double d = 0.0) {
  char text[256];
  std::snprintf(text, sizeof(text), pattern, a, b, c, d);
  return text;
}

// The axes of a map of the display: display pixels, y down, the display's
// shape kept.
PlotAxes displayAxes(const CalibrationReport& report) {
  const double w = report.width;
  const double h = report.height;
  PlotAxes axes;
  // The longer display side gets kAreaSide plot pixels and the shorter side is scaled to match,
  // with at least 100. For example, a 1440 x 1600 display gives an area of lround(760 * 1440 /
  // 1600) = 684 by 760.
  const int areaWidth = w >= h ? kAreaSide : std::max(100, static_cast<int>(std::lround(kAreaSide * w / h)));
  const int areaHeight = w >= h ? std::max(100, static_cast<int>(std::lround(kAreaSide * h / w))) : kAreaSide;
  // The area starts 100 pixels from the left and 80 from the top of the image.
  axes.area = cv::Rect(100, 80, areaWidth, areaHeight);
  axes.x0 = 0.0;
  axes.x1 = w;
  axes.y0 = h;  // display rows grow downward
  axes.y1 = 0.0;
  return axes;
}

// The bar is placed 40 pixels to the right of the plotting area and has the same height; its unit
// is written 8 pixels above it.
void drawBarBeside(cv::Mat& image, const PlotAxes& axes, double top, const char* unit) {
  const cv::Rect bar(axes.area.x + axes.area.width + 40, axes.area.y, kBarWidth, axes.area.height);
  drawColourBar(image, bar, top, niceTickStep(top, 5));
  drawPlotText(image, unit, {bar.x, bar.y - 8}, 0.5);
}

cv::Mat residualField(const CalibrationReport& report, int channel) {
  const ChannelReport& data = report.channels[channel];
  cv::Mat image(kReportPlotHeight, kReportPlotWidth, CV_8UC3, kWhite);
  const PlotAxes axes = displayAxes(report);
  drawPlotAxes(image, axes, "display x (pixels)", "display y (pixels)",
               std::string("Residuals of the final fit, ") + CalibrationChannelName(channel) + " channel");
  // The colour scale and the arrow scale both end at this rounded-up value, so the largest
  // residual falls inside the colour bar.
  const double top = niceRangeEnd(data.residualsPx.max, 5);
  // The longest arrow about 0.9 of the mean spacing of the dots.
  const double spacing = std::sqrt(double(report.width) * report.height / std::max<size_t>(1, data.pairs.size()));
  const double scale = 0.9 * spacing / top;
  for (const ReportPair& pair : data.pairs) {
    const double length = std::hypot(pair.residual.x, pair.residual.y);
    // toFixed points are used with shift 4, which means 4 fractional bits, so a radius of 3 * 16
    // is a disc of 3 image pixels, coloured by the residual length divided by top.
    cv::circle(image, axes.toFixed(pair.x, pair.y), 3 * 16, colourScale(length / top), cv::FILLED, cv::LINE_AA, 4);
  }
  // Arrows are drawn in a second pass so that no dot's disc covers a neighbour's arrow. The tip is
  // a quarter of the arrow's length.
  for (const ReportPair& pair : data.pairs) {
    cv::arrowedLine(image, axes.toFixed(pair.x, pair.y),
                    axes.toFixed(pair.x + scale * pair.residual.x, pair.y + scale * pair.residual.y),
                    cv::Scalar(40, 40, 40), 1, cv::LINE_AA, 4, 0.25);
  }
  for (const cv::Point2d& outlier : data.outliers) {
    // drawMarker takes no fixed-point shift, so the outlier's position is rounded to a whole image
    // pixel.
    const cv::Point2d p = axes.toPixel(outlier.x, outlier.y);
    cv::drawMarker(image, cv::Point(int(std::lround(p.x)), int(std::lround(p.y))), kOutlierColour, cv::MARKER_TILTED_CROSS,
                   14, 2, cv::LINE_AA);
  }
  drawBarBeside(image, axes, top, "px");
  // The caption lines start 70 pixels below the plotting area and are 22 pixels apart.
  const int textY = axes.area.y + axes.area.height + 70;
  const ResidualSummary& s = data.residualsPx;
  drawPlotText(image,
               format("%.0f dots fitted: RMS %.4f px, median %.4f px, 95 %% %.4f px,", s.count, s.rms, s.median,
                      s.p95) +
                   format(" max %.4f px (dot %.0f).", s.max, s.maxDotId),
               {axes.area.x, textY}, 0.45);
  // The caption states the arrow scale: a residual of `top` pixels is drawn as an arrow 0.9 *
  // spacing display pixels long.
  drawPlotText(image,
               format("Arrows: the residual (model minus camera), %.0f display pixels of arrow for %g px.",
                      0.9 * spacing, top),
               {axes.area.x, textY + 22}, 0.45);
  drawPlotText(image, format("Red crosses: %.0f dots rejected as outliers.", double(data.outliers.size())),
               {axes.area.x, textY + 44}, 0.45, kOutlierColour);
  return image;
}

cv::Mat residualHistogram(const CalibrationReport& report) {
  cv::Mat image(kReportPlotHeight, kReportPlotWidth, CV_8UC3, kWhite);
  double largest = 0.0;
  for (const ChannelReport& channel : report.channels) largest = std::max(largest, channel.residualsPx.max);
  // One range is shared by all three channels so that their outlines can be compared on the same
  // axes.
  const double top = niceRangeEnd(largest, 8);
  std::vector<int> counts[3];
  int most = 0;
  for (int c = 0; c < 3; ++c) {
    counts[c].assign(kHistogramBins, 0);
    for (const ReportPair& pair : report.channels[c].pairs) {
      const double length = std::hypot(pair.residual.x, pair.residual.y);
      // Bins divide [0, top) into 40 equal parts. For example, top 0.8 and a length of 0.33 give
      // 16.5, which is bin 16. A length equal to top would give 40 and is clamped into the last
      // bin.
      const int bin = std::min(kHistogramBins - 1, std::max(0, static_cast<int>(length / top * kHistogramBins)));
      // `most` holds the tallest bin of any channel and sets the count axis.
      most = std::max(most, ++counts[c][bin]);
    }
  }
  PlotAxes axes;
  axes.area = cv::Rect(100, 80, 940, 760);
  axes.x1 = top;
  axes.y1 = niceRangeEnd(most, 6);
  drawPlotAxes(image, axes, "residual length (display pixels)", "dots",
               "Residuals of the final fits, per channel");
  const double width = top / kHistogramBins;
  for (int c = 0; c < 3; ++c) {
    std::vector<cv::Point> outline;
    // Each outline is an open step curve: it starts on the baseline, has two points per bin (the
    // bin's left and right edges at its count) and returns to the baseline at top.
    outline.push_back(axes.toFixed(0.0, 0.0));
    for (int b = 0; b < kHistogramBins; ++b) {
      outline.push_back(axes.toFixed(b * width, counts[c][b]));
      outline.push_back(axes.toFixed((b + 1) * width, counts[c][b]));
    }
    outline.push_back(axes.toFixed(top, 0.0));
    cv::polylines(image, outline, false, kChannelColours[c], 2, cv::LINE_AA, 4);
    const ResidualSummary& s = report.channels[c].residualsPx;
    // A thin line at the channel's RMS, running the full height of the axes.
    cv::line(image, axes.toFixed(s.rms, 0.0), axes.toFixed(s.rms, axes.y1), kChannelColours[c], 1, cv::LINE_AA, 4);
    drawPlotText(image,
                 std::string(CalibrationChannelName(c)) +
                     format(": RMS %.4f px, median %.4f px, 95 %% %.4f px, max %.4f px", s.rms, s.median, s.p95, s.max),
                 {axes.area.x + 300, axes.area.y + 30 + 24 * c}, 0.5, kChannelColours[c]);
  }
  drawPlotText(image, "Thin vertical lines: each channel's RMS.", {axes.area.x, axes.area.y + axes.area.height + 70},
               0.45);
  return image;
}

// The map is built from the estimate's grid. Each sample sets its cell's value and marks the cell
// as inside the fitted area. The std::max(1, ...) keeps the matrices valid when the grid is empty.
cv::Mat uncertaintyMap(const CalibrationReport& report, int channel) {
  const ProjectionUncertainty& u = report.uncertainty;
  const ChannelUncertainty& data = u.channels[channel];
  cv::Mat image(kReportPlotHeight, kReportPlotWidth, CV_8UC3, kWhite);
  const PlotAxes axes = displayAxes(report);
  const double top = niceRangeEnd(data.maxPixels, 5);
  const double step = niceTickStep(top, 5);

  // The grid as an image of the plotting area: colour per cell, and the
  // expected error for the contours.
  cv::Mat values(std::max(1, u.gridRows), std::max(1, u.gridColumns), CV_32FC1, cv::Scalar(0.0));
  cv::Mat inside(values.size(), CV_8UC1, cv::Scalar(0));
  for (const UncertaintySample& s : data.samples) {
    values.at<float>(s.row, s.column) = static_cast<float>(s.pixels);
    inside.at<uchar>(s.row, s.column) = 255;
  }
  // Cells just outside take their neighbours' values, so that the smoothed
  // map keeps its level up to the edge of the fitted area.
  cv::Mat grown;
  // Dilation with the default 3 x 3 kernel gives each cell the largest value around it. It is
  // copied only into cells outside the fitted area, so the fitted cells keep their own values.
  cv::dilate(values, grown, cv::Mat());
  grown.copyTo(values, inside == 0);
  // The grid covers whole cells of `step` display pixels from the top-left corner.
  const cv::Size cells(static_cast<int>(std::lround(axes.area.width * u.gridColumns * u.step / report.width)),
                       static_cast<int>(std::lround(axes.area.height * u.gridRows * u.step / report.height)));
  cv::Mat smooth, mask, colours(cells, CV_8UC3, kWhite);
  // Values are resized with bilinear interpolation so the colours blend smoothly. The mask uses
  // nearest-neighbour resizing so it stays 0 or 255 and the fitted edge stays sharp.
  cv::resize(values, smooth, cells, 0, 0, cv::INTER_LINEAR);
  cv::resize(inside, mask, cells, 0, 0, cv::INTER_NEAREST);
  // Rows of cells on the image library's threads: the map is drawn last,
  // when few other threads are at work.
  cv::parallel_for_(cv::Range(0, cells.height), [&](const cv::Range& range) {
    for (int r = range.start; r < range.end; ++r) {
      for (int c = 0; c < cells.width; ++c) {
        if (mask.at<uchar>(r, c) != 0) colours.at<cv::Vec3b>(r, c) = colourScalePixel(smooth.at<float>(r, c) / top);
      }
    }
  });
  const cv::Rect placed(axes.area.x, axes.area.y, std::min(cells.width, axes.area.width),
                        std::min(cells.height, axes.area.height));
  drawPlotAxes(image, axes, "display x (pixels)", "display y (pixels)",
               std::string("Expected error of the display mapping, ") + CalibrationChannelName(channel) + " channel");
  // The map is copied after drawPlotAxes and only through the mask, so it covers whatever the axes
  // drew inside the fitted area.
  colours(cv::Rect(0, 0, placed.width, placed.height)).copyTo(image(placed), mask(cv::Rect(0, 0, placed.width, placed.height)));

  // Contours at every tick of the colour scale, inside the fitted area only.
  cv::Mat inner;
  cv::erode(mask, inner, cv::Mat(), cv::Point(-1, -1), 2);
  // Each level's contours found on the image library's threads, drawn in
  // order.
  std::vector<double> levels;
  // There is one level at each tick below top. For example, top 0.5 with step 0.1 gives 0.1 to
  // 0.4. The small tolerance keeps accumulated rounding from adding a level equal to top.
  for (double level = step; level < top - step * 1e-9; level += step) levels.push_back(level);
  // Each level has its own slot, so the threads write separately. The levels are drawn in order
  // afterwards.
  std::vector<std::vector<std::vector<cv::Point>>> contours(levels.size());
  cv::parallel_for_(cv::Range(0, int(levels.size())), [&](const cv::Range& range) {
    for (int k = range.start; k < range.end; ++k) {
      cv::Mat above = (smooth >= levels[size_t(k)]) & mask;
      cv::findContours(above, contours[size_t(k)], cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    }
  });
  cv::Mat lines(cells, CV_8UC1, cv::Scalar(0));
  for (const std::vector<std::vector<cv::Point>>& level : contours) {
    cv::drawContours(lines, level, -1, cv::Scalar(255), 1);
  }
  lines &= inner;
  image(placed).setTo(kWhite, lines(cv::Rect(0, 0, placed.width, placed.height)));

  // The dots the channel's fit used.
  for (const ReportPair& pair : report.channels[channel].pairs) {
    // A radius of 24 with shift 4 gives a disc of 1.5 image pixels.
    cv::circle(image, axes.toFixed(pair.x, pair.y), 24, cv::Scalar(90, 90, 90), cv::FILLED, cv::LINE_AA, 4);
  }
  drawBarBeside(image, axes, top, "px");
  const int textY = axes.area.y + axes.area.height + 70;
  drawPlotText(image,
               format("Over the fitted area: RMS %.4f px (%.4f arcmin), max %.4f px (%.4f arcmin).", data.rmsPixels,
                      data.rmsArcmin, data.maxPixels, data.maxArcmin),
               {axes.area.x, textY}, 0.45);
  // The noise part and the dot-size part are summed separately from the combined figures, for the
  // second caption line.
  RmsMax noise, dot;
  for (const UncertaintySample& s : data.samples) {
    noise.add(s.noisePixels);
    dot.add(s.dotBiasPixels);
  }
  drawPlotText(image,
               format("1 sigma of the noise (RMS %.4f px) and the offset of the dots' size (RMS %.4f px) together.",
                      noise.rms(), dot.rms()),
               {axes.area.x, textY + 22}, 0.45);
  drawPlotText(image,
               format("White contours every %g px; grey points: the dots fitted. Camera uncertainty ", step) +
                   (u.cameraIncluded ? "included." : "not included (the camera file gives none)."),
               {axes.area.x, textY + 44}, 0.45);
  return image;
}

// The plot compressed in strips at once: the last plot of a calibration is
// made after its last fit, and the calibration's run ends with it.
EncodedPlot encodePlot(const cv::Mat& image) {
  // The bytes are returned only when encoding succeeds. After a failure or an exception the bytes
  // are cleared and the reason is kept, so any EncodedPlot holds bytes or a reason.
  EncodedPlot plot;
  try {
    if (encodePngInStrips(image, plot.bytes, plot.reason)) return plot;
  } catch (const std::exception& e) {
    plot.reason = e.what();
  }
  plot.bytes.clear();
  return plot;
}

// Uses the same index order as DrawReportPlot: indices 4 to 6 map back to channels 0 to 2.
std::string plotName(size_t plot) {
  if (plot < 3) return "residuals_" + std::string(CalibrationChannelName(int(plot))) + ".png";
  if (plot == 3) return "residual_histogram.png";
  return "uncertainty_" + std::string(CalibrationChannelName(int(plot - 4))) + ".png";
}

}  // namespace

EncodedPlot DrawReportPlot(const CalibrationReport& report, size_t plot) {
  return encodePlot(plot < 3    ? residualField(report, int(plot))
                    : plot == 3 ? residualHistogram(report)
                                : uncertaintyMap(report, int(plot - 4)));
}

bool WriteReportPlots(ReportPlots& plots, const std::string& directory, std::vector<std::string>& written) {
  bool ok = true;
  for (size_t plot = 0; plot < plots.size(); ++plot) {
    // The plot's file, replaced atomically; like every image, not flushed
    // (it is made again by the next run).
    const std::string name = plotName(plot);
    const std::string path = joinPath(directory, name);
    // A plot that failed to draw already has a reason and is not written. When a write fails,
    // replaceFileAtomically fills `reason` instead.
    std::string reason = plots[plot].reason;
    if (!reason.empty() || !replaceFileAtomically(path, plots[plot].bytes.data(), plots[plot].bytes.size(), &reason,
                                                  FileFlush::kNone)) {
      std::printf("WARNING:  Could not write the report plot ( %s ): %s.\n", path.c_str(), reason.c_str());
      // Writing continues after a failure, so each remaining plot is still tried and warned about.
      ok = false;
    } else {
      written.push_back(name);
    }
    // Each slot is reset whether or not it was written, so the encoded bytes are released either
    // way.
    plots[plot] = EncodedPlot();
  }
  return ok;
}

}  // namespace tessel
