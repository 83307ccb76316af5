// The difference plots of a comparison of two calibrations.
#include "calibration/calibration_report_plots.h"
#include "calibration/display_calibrator.h"
#include "compare/calibration_compare.h"
#include "plotting/plot_canvas.h"
#include "support/image_files.h"
#include "support/paths.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

// The longer side of the plot area in image pixels. The shorter side follows the display's aspect
// ratio, but is never below 100.
constexpr int kAreaSide = 760;
constexpr int kArrowsAcross = 24;

// Draws one channel's plot in this order: a filled square per sample coloured by |dX| over top,
// then white arrows on a coarser grid, the colour bar, and two or three lines of text.
cv::Mat differenceField(const CalibrationDifference& difference, int channel) {
  const ChannelDifference& data = difference.channels[channel];
  const double w = difference.width;
  const double h = difference.height;
  cv::Mat image(kReportPlotHeight, kReportPlotWidth, CV_8UC3, cv::Scalar(255, 255, 255));
  PlotAxes axes;
  // For example, a 1440 x 1600 display has h > w, so areaHeight is 760 and areaWidth is lround(760
  // * 1440 / 1600) = 684.
  const int areaWidth = w >= h ? kAreaSide : std::max(100, static_cast<int>(std::lround(kAreaSide * w / h)));
  const int areaHeight = w >= h ? std::max(100, static_cast<int>(std::lround(kAreaSide * h / w))) : kAreaSide;
  axes.area = cv::Rect(100, 80, areaWidth, areaHeight);
  axes.x1 = w;
  axes.y0 = h;  // display rows grow downward
  axes.y1 = 0.0;
  drawPlotAxes(image, axes, "display x (pixels)", "display y (pixels)",
               std::string("Difference of the two calibrations, ") + CalibrationChannelName(channel) + " channel");
  // The colour and arrow scales both run up to maxPixels rounded to an axis end, so the largest
  // sample is near the top colour.
  const double top = niceRangeEnd(data.maxPixels, 5);
  // Each square reaches step/2 on either side of its sample, so neighbouring squares tile the
  // area. floor and ceil with -1 keep gaps and overlaps between them within a pixel.
  const double half = difference.step / 2.0;
  for (const DifferenceSample& s : data.samples) {
    const cv::Point2d a = axes.toPixel(s.x - half, s.y - half);
    const cv::Point2d b = axes.toPixel(s.x + half, s.y + half);
    cv::rectangle(image, cv::Point(int(std::floor(a.x)), int(std::floor(a.y))),
                  cv::Point(int(std::ceil(b.x)) - 1, int(std::ceil(b.y)) - 1),
                  colourScale(std::hypot(s.pixels[0], s.pixels[1]) / top), cv::FILLED);
  }
  // Arrows on a coarser grid, the longest about one arrow spacing long.
  const int every = std::max(1, static_cast<int>(std::lround(double(difference.gridColumns) / kArrowsAcross)));
  // For example, 180 grid columns give every = lround(7.5) = 8. With step 8, an arrow for |dX| =
  // top is 0.9 * 8 * 8 = 57.6 display pixels long.
  const double scale = 0.9 * every * difference.step / top;
  for (const DifferenceSample& s : data.samples) {
    // Keeps the middle sample of each every x every block; with every 8, that is columns and rows
    // 4, 12, 20 and so on.
    if (s.column % every != every / 2 || s.row % every != every / 2) continue;
    cv::arrowedLine(image, axes.toFixed(s.x, s.y), axes.toFixed(s.x + scale * s.pixels[0], s.y + scale * s.pixels[1]),
                    cv::Scalar(255, 255, 255), 1, cv::LINE_AA, 4, 0.25);
  }
  const cv::Rect bar(axes.area.x + areaWidth + 40, axes.area.y, 22, areaHeight);
  drawColourBar(image, bar, top, niceTickStep(top, 5));
  drawPlotText(image, "px", {bar.x, bar.y - 8}, 0.5);
  char text[256];
  const int textY = axes.area.y + areaHeight + 70;
  std::snprintf(text, sizeof(text), "Over the common fitted area: RMS %.4f px (%.4f arcmin), max %.4f px (%.4f arcmin).",
                data.rmsPixels, data.rmsArcmin, data.maxPixels, data.maxArcmin);
  drawPlotText(image, text, {axes.area.x, textY}, 0.45);
  std::snprintf(text, sizeof(text),
                "Arrows: where the second calibration sees what the first sees here; %.0f display pixels for %g px.",
                0.9 * every * difference.step, top);
  drawPlotText(image, text, {axes.area.x, textY + 22}, 0.45);
  if (data.expected) {
    std::snprintf(text, sizeof(text), "The two reports' noise predicts RMS %.4f px: %s.", data.expectedPixels,
                  data.withinExpected ? "within" : "larger than predicted");
    drawPlotText(image, text, {axes.area.x, textY + 44}, 0.45);
  }
  return image;
}

}  // namespace

// After a failed channel the others are still written. The result is false if any failed, and
// written lists only the files that were written.
bool WriteDifferencePlots(const CalibrationDifference& difference, const std::string& directory,
                          std::vector<std::string>& written) {
  if (!ensureDirectory(directory)) {
    std::printf("ERROR:  Could not make the plot directory ( %s ).\n", directory.c_str());
    return false;
  }
  bool ok = true;
  for (int c = 0; c < 3; ++c) {
    const std::string path = joinPath(directory, std::string("difference_") + CalibrationChannelName(c) + ".png");
    std::string reason;
    if (writeImageFile(path, differenceField(difference, c), &reason)) {
      written.push_back(path);
    } else {
      std::printf("ERROR:  Could not write plot ( %s ): %s.\n", path.c_str(), reason.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace tessel
