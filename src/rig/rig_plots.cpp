/*
 * Draws the comparison with the ground truth as PNG images: per channel an error field over the
 * display, and one radial profile shared by all channels. writeRigComparisonPlots makes the
 * directory, then renders each image in memory with errorField or radialProfile and passes it to
 * writePlot, which records the path of each image it manages to write. A failed image does not
 * stop the others, but makes the result false. Colours are OpenCV scalars in blue-green-red order,
 * and every image is drawn on a white background.
 */
#include "rig/rig_plots.h"

#include "plotting/plot_canvas.h"
#include "support/image_files.h"
#include "support/paths.h"
#include "support/strings.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

const cv::Scalar kWhite(255, 255, 255);
// Blue-green-red order, as OpenCV draws, so the first entry, for channel 0, is mostly red.
const cv::Scalar kChannelColours[kRigChannelCount] = {cv::Scalar(40, 40, 215), cv::Scalar(40, 150, 40),
                                                      cv::Scalar(210, 90, 30)};
constexpr int kFieldHeight = 760;
constexpr int kArrowsAcross = 24;
constexpr int kBarWidth = 22;
constexpr int kProfileBins = 120;

// The field keeps the display's aspect ratio at a fixed height of 760 pixels, with a width of at
// least 200; a 1920 x 1080 display gives lround(760 * 1920 / 1080) = 1351. The 220 extra pixels on
// the right hold the colour bar, and the 200 below hold the text lines.
cv::Mat errorField(const RigComparison& comparison, const RigTruth& truth, int channel) {
  const RigChannelComparison& result = comparison.channels[channel];
  const double w = truth.displayWidth;
  const double h = truth.displayHeight;
  const int areaWidth = std::max(200, static_cast<int>(std::lround(kFieldHeight * w / h)));
  cv::Mat image(kFieldHeight + 200, areaWidth + 220, CV_8UC3, kWhite);
  PlotAxes axes;
  axes.area = cv::Rect(90, 80, areaWidth, kFieldHeight);
  axes.x0 = 0.0;
  axes.x1 = w;
  axes.y0 = h;  // display rows grow downward
  axes.y1 = 0.0;
  const double barStep = niceTickStep(result.maxPixels, 5);
  // `top` is the end of the colour scale and of the arrow scale: errors of `top` or more take the
  // last palette colour.
  const double top = niceRangeEnd(result.maxPixels, 5);

  // The error length of every grid cell, in colour.
  cv::Mat levels(256, 1, CV_8UC1);
  // A ramp of 0 ... 255 coloured with viridis gives a 256-entry lookup table, indexed below by the
  // scaled error length.
  for (int i = 0; i < 256; ++i) levels.at<uchar>(i) = static_cast<uchar>(i);
  cv::Mat palette;
  cv::applyColorMap(levels, palette, cv::COLORMAP_VIRIDIS);
  // Each sample fills a square of one grid step centred on it. Its corners are floored and ceiled
  // so that neighbouring squares overlap rather than leave white gaps; cv::rectangle accepts the
  // two corners in either order.
  const double half = comparison.step / 2.0;
  for (const RigErrorSample& sample : result.samples) {
    const double length = std::hypot(sample.error[0], sample.error[1]);
    // The length over `top`, capped at 1, picks a palette entry: a length of 0.5 px with top 2
    // gives lround(63.75) = 64.
    const cv::Vec3b c = palette.at<cv::Vec3b>(static_cast<int>(std::lround(255.0 * std::min(length / top, 1.0))));
    const cv::Point2d a = axes.toPixel(sample.x - half, sample.y - half);
    const cv::Point2d b = axes.toPixel(sample.x + half, sample.y + half);
    cv::rectangle(image, cv::Point(static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y))),
                  cv::Point(static_cast<int>(std::ceil(b.x)), static_cast<int>(std::ceil(b.y))),
                  cv::Scalar(c[0], c[1], c[2]), cv::FILLED);
  }
  drawPlotAxes(image, axes, "display x (pixels)", "display y (pixels)",
               std::string("Calibration error, ") + kRigChannelNames[channel] + " channel");

  // Arrows on a coarser grid, the longest about one arrow spacing long.
  const int every = std::max(1, static_cast<int>(std::lround(static_cast<double>(comparison.gridColumns) / kArrowsAcross)));
  const double spacing = every * comparison.step;
  // An error of `top` pixels is drawn 0.9 arrow spacings long, so neighbouring arrows do not run
  // into each other.
  const double scale = 0.9 * spacing / top;
  for (const RigErrorSample& sample : result.samples) {
    // Keeps the middle point of each every x every block: with every = 4, columns and rows 2, 6,
    // 10 and so on.
    if (sample.column % every != every / 2 || sample.row % every != every / 2) continue;
    const cv::Point from = axes.toFixed(sample.x, sample.y);
    const cv::Point to = axes.toFixed(sample.x + scale * sample.error[0], sample.y + scale * sample.error[1]);
    // Drawn with shift 4, so the points from toFixed are in sixteenths of a pixel.
    cv::arrowedLine(image, from, to, kWhite, 1, cv::LINE_AA, 4, 0.25);
  }
  drawColourBar(image, cv::Rect(axes.area.x + areaWidth + 30, axes.area.y, kBarWidth, kFieldHeight), top, barStep);
  drawPlotText(image, "px", {axes.area.x + areaWidth + 30, axes.area.y - 8}, 0.5);
  const int textY = axes.area.y + kFieldHeight + 70;
  drawPlotText(image,
               formatText("RMS %.4f px, max %.4f px;", result.rmsPixels, result.maxPixels) +
                   formatText(" RMS %.4f arcmin, max %.4f arcmin.", result.rmsArcmin, result.maxArcmin),
               {axes.area.x, textY}, 0.45);
  drawPlotText(image, "Arrows: the display displacement whose true direction the calibration gives,", {axes.area.x, textY + 22},
               0.45);
  // States the arrow scale, so that lengths can be read off the picture.
  drawPlotText(image, formatText("%.0f display pixels of arrow for %g px of error.", spacing * 0.9, top),
               {axes.area.x, textY + 44}, 0.45);
  return image;
}

// Sums over one radius bin: the means come from dividing by `count` afterwards, and `arcmin2` sums
// squares for the RMS.
struct Bin {
  double radius = 0.0;
  double trueAngle = 0.0;
  double calibratedAngle = 0.0;
  double arcmin2 = 0.0;
  int count = 0;
};

// The first pass takes the maxima over all channels, so every channel shares the same axes, and
// both panels end at the same radius so that they line up vertically.
cv::Mat radialProfile(const RigComparison& comparison) {
  double maxRadius = 0.0;
  double maxAngle = 0.0;
  double maxArcmin = 0.0;
  for (const RigChannelComparison& result : comparison.channels) {
    for (const RigErrorSample& sample : result.samples) {
      maxRadius = std::max(maxRadius, sample.radius);
      maxAngle = std::max(maxAngle, std::max(sample.trueAngle, sample.calibratedAngle));
      maxArcmin = std::max(maxArcmin, sample.arcmin);
    }
  }
  const double radiusEnd = niceRangeEnd(maxRadius, 8);
  cv::Mat image(900, 1100, CV_8UC3, kWhite);
  PlotAxes profile;
  profile.area = cv::Rect(90, 70, 960, 400);
  profile.x1 = radiusEnd;
  profile.y1 = niceRangeEnd(maxAngle, 6);
  PlotAxes errors;
  errors.area = cv::Rect(90, 590, 960, 220);
  errors.x1 = radiusEnd;
  errors.y1 = niceRangeEnd(maxArcmin, 4);
  drawPlotAxes(image, profile, "", "field angle (degrees)",
               "Radial distortion profile: true (lines) and calibrated (circles)");
  drawPlotAxes(image, errors, "distance from the projection centre (display pixels)", "error (arcmin)",
               "Angular error of the calibration: every grid point, and its RMS per radius (line)");

  // Every grid point first, so that no channel's lines are hidden under
  // another channel's points.
  for (int c = 0; c < kRigChannelCount; ++c) {
    // 35 % of the channel colour blended with 65 % white, so the points stay behind the lines
    // drawn later.
    const cv::Scalar pale = kChannelColours[c] * 0.35 + kWhite * 0.65;
    for (const RigErrorSample& sample : comparison.channels[c].samples) {
      // Errors above the axis end are drawn on the top edge instead of outside the panel. With
      // shift 4 a radius of 16 is one pixel.
      cv::circle(image, errors.toFixed(sample.radius, std::min(sample.arcmin, errors.y1)), 16, pale, cv::FILLED,
                 cv::LINE_AA, 4);
    }
  }
  for (int c = 0; c < kRigChannelCount; ++c) {
    const RigChannelComparison& result = comparison.channels[c];
    std::vector<Bin> bins(kProfileBins);
    for (const RigErrorSample& sample : result.samples) {
      // The bin of a radius: with radiusEnd 1000, a radius of 512.3 falls in bin int(61.476) = 61;
      // a radius equal to radiusEnd would give 120 and is clamped to 119.
      const int b = std::min(kProfileBins - 1, static_cast<int>(sample.radius / radiusEnd * kProfileBins));
      Bin& bin = bins[b];
      bin.radius += sample.radius;
      bin.trueAngle += sample.trueAngle;
      bin.calibratedAngle += sample.calibratedAngle;
      bin.arcmin2 += sample.arcmin * sample.arcmin;
      ++bin.count;
    }
    std::vector<cv::Point> trueLine;
    std::vector<cv::Point> rmsLine;
    for (int b = 0; b < kProfileBins; ++b) {
      const Bin& bin = bins[b];
      // Empty bins add no vertex, so each line joins only the bins that hold samples.
      if (bin.count == 0) continue;
      // The x position is the mean radius of the bin's samples, not the bin's centre.
      const double radius = bin.radius / bin.count;
      trueLine.push_back(profile.toFixed(radius, bin.trueAngle / bin.count));
      rmsLine.push_back(errors.toFixed(radius, std::min(std::sqrt(bin.arcmin2 / bin.count), errors.y1)));
      // Circles of the calibrated angle only on bins 2, 6, 10 and so on, 4 pixels in radius, so
      // that the true line stays visible between them.
      if (b % 4 == 2) {
        cv::circle(image, profile.toFixed(radius, bin.calibratedAngle / bin.count), 4 * 16, kChannelColours[c], 1,
                   cv::LINE_AA, 4);
      }
    }
    cv::polylines(image, trueLine, false, kChannelColours[c], 1, cv::LINE_AA, 4);
    cv::polylines(image, rmsLine, false, kChannelColours[c], 2, cv::LINE_AA, 4);
    // One legend line per channel, 24 pixels apart, in that channel's colour.
    drawPlotText(image,
                 std::string(kRigChannelNames[c]) +
                     formatText(": RMS %.4f arcmin, max %.4f arcmin", result.rmsArcmin, result.maxArcmin),
                 {profile.area.x + 20, profile.area.y + 30 + 24 * c}, 0.5, kChannelColours[c]);
  }
  return image;
}

// The path is appended only after the image is written.
bool writePlot(const cv::Mat& image, const std::string& path, std::vector<std::string>& written) {
  std::string reason;
  if (!writeImageFile(path, image, &reason)) {
    std::printf("ERROR:  Could not write plot ( %s ): %s.\n", path.c_str(), reason.c_str());
    return false;
  }
  written.push_back(path);
  return true;
}

}  // namespace

bool writeRigComparisonPlots(const RigComparison& comparison, const RigTruth& truth, const std::string& directory,
                             std::vector<std::string>& written) {
  if (!ensureDirectory(directory)) {
    std::printf("ERROR:  Could not make the plot directory ( %s ).\n", directory.c_str());
    return false;
  }
  // `&=` keeps the loop going after a failure, so every image is still attempted.
  bool ok = true;
  for (int c = 0; c < kRigChannelCount; ++c) {
    ok &= writePlot(errorField(comparison, truth, c),
                    joinPath(directory, std::string("rig_errors_") + kRigChannelNames[c] + ".png"), written);
  }
  ok &= writePlot(radialProfile(comparison), joinPath(directory, "rig_radial_profile.png"), written);
  return ok;
}

}  // namespace tessel
