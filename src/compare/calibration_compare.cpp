/*
 * Measures how far two calibrations of the same eye disagree, channel by channel, on a regular
 * grid of display-pixel centres. At each grid point inside both fitted areas it records the angle
 * between the two view directions. Through displacement it also records the display shift that
 * would bring the second mapping's direction onto the first's, and summariseGridSamples reduces
 * each channel's samples. ReadReportNoise and SetExpectedDifference add an expected RMS from two
 * reports' noise figures. PrintCalibrationDifference prints the measured table, and adds the
 * comparison with that expectation only after SetExpectedDifference has run.
 */
#include "compare/calibration_compare.h"

#include "calibration/display_calibrator.h"
#include "geometry/vector_math.h"
#include "headset/eye_view.h"
#include "support/json_read.h"
#include "support/rms_max.h"
#include "support/text_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

constexpr double kArcminPerRadian = 10800.0 / 3.14159265358979323846;
constexpr double kDerivativeStep = 0.25;  // half the step of the central differences, display pixels
// A channel counts as within expectation while its RMS shift is at most twice the expected RMS.
constexpr double kWithinFactor = 2.0;

// dX with second(X + dX) = first(X), to first order.
bool displacement(const EyeChannelView& second, double X, double Y, const Vec3d& first, const Vec3d& there,
                  double d[2]) {
  // Central differences over a span of 0.5 display pixels give the rate of change of the second
  // view direction along X (a, b) and Y (c, e).
  const Vec3d a = EyeViewDirection(second, X + kDerivativeStep, Y);
  const Vec3d b = EyeViewDirection(second, X - kDerivativeStep, Y);
  const Vec3d c = EyeViewDirection(second, X, Y + kDerivativeStep);
  const Vec3d e = EyeViewDirection(second, X, Y - kDerivativeStep);
  const double h = 2.0 * kDerivativeStep;
  const double gx[3] = {(a.x - b.x) / h, (a.y - b.y) / h, (a.z - b.z) / h};
  const double gy[3] = {(c.x - e.x) / h, (c.y - e.y) / h, (c.z - e.z) / h};
  // The residual between the first calibration's direction and the second's at the same point,
  // which the shift must account for.
  const double r[3] = {first.x - there.x, first.y - there.y, first.z - there.z};
  // Normal equations of the 3 x 2 system.
  double xx = 0.0, xy = 0.0, yy = 0.0, xr = 0.0, yr = 0.0;
  for (int i = 0; i < 3; ++i) {
    xx += gx[i] * gx[i];
    xy += gx[i] * gy[i];
    yy += gy[i] * gy[i];
    xr += gx[i] * r[i];
    yr += gy[i] * r[i];
  }
  // The 2 × 2 normal equations are solved by Cramer's rule. Parallel or zero gradients make det 0
  // and the result non-finite, and the caller then skips the point.
  const double det = xx * yy - xy * xy;
  d[0] = (yy * xr - xy * yr) / det;
  d[1] = (xx * yr - xy * xr) / det;
  return std::isfinite(d[0]) && std::isfinite(d[1]);
}

}  // namespace

bool CompareEyeCalibrations(const EyeConfig& first, const EyeConfig& second, int32_t width, int32_t height,
                            double step, CalibrationDifference& difference) {
  difference = CalibrationDifference();
  if (width <= 0 || height <= 0) {
    std::printf("ERROR:  The configuration gives no eye display size (eye_target_width_in_pixels and "
                "eye_target_height_in_pixels).\n");
    return false;
  }
  // Written as a negated range test, so a NaN step is refused too.
  if (!(step >= 0.5 && step <= std::max(width, height))) {
    std::printf("ERROR:  The comparison grid needs a spacing of 0.5 to %d display pixels.\n", std::max(width, height));
    return false;
  }
  difference.width = width;
  difference.height = height;
  difference.step = step;
  // Counts the cell centres (k + 0.5) × step lying strictly inside the size. Width 1000 at step
  // 400 gives ceil(2.0) = 2 columns, at 200 and 600, because the third centre would fall on 1000.
  difference.gridColumns = static_cast<int32_t>(std::ceil(width / step - 0.5));
  difference.gridRows = static_cast<int32_t>(std::ceil(height / step - 0.5));
  for (int c = 0; c < 3; ++c) {
    EyeChannelView a, b;
    if (!MakeEyeChannelView(first, c, width, height, a) || !MakeEyeChannelView(second, c, width, height, b)) {
      std::printf("ERROR:  A calibrated projection matrix has no positive focal terms.\n");
      return false;
    }
    ChannelDifference& channel = difference.channels[c];
    for (int32_t row = 0; row < difference.gridRows; ++row) {
      const double Y = (row + 0.5) * step;
      for (int32_t column = 0; column < difference.gridColumns; ++column) {
        const double X = (column + 0.5) * step;
        // Only the area fitted in both calibrations is compared, so points can be well below
        // gridColumns × gridRows.
        if (!InEyeViewFittedArea(a, X, Y) || !InEyeViewFittedArea(b, X, Y)) continue;
        DifferenceSample sample;
        sample.column = column;
        sample.row = row;
        sample.x = X;
        sample.y = Y;
        const Vec3d da = EyeViewDirection(a, X, Y);
        const Vec3d db = EyeViewDirection(b, X, Y);
        sample.arcmin = angleBetween(da, db) * kArcminPerRadian;
        // Points whose shift cannot be solved or whose angle is not finite are dropped and not
        // counted in points.
        if (!displacement(b, X, Y, da, db, sample.pixels) || !std::isfinite(sample.arcmin)) continue;
        channel.samples.push_back(sample);
      }
    }
    channel.points = static_cast<int32_t>(channel.samples.size());
    // The summary measure is the length of the pixel shift.
    summariseGridSamples(channel, [](const DifferenceSample& s) { return std::hypot(s.pixels[0], s.pixels[1]); });
  }
  return true;
}

bool ReadReportNoise(const std::string& path, double noise[3]) {
  Json::Value root;
  const std::string text = readTextFile(path);
  if (text.empty() || !parseJsonText(text, root) || !root.isObject()) {
    std::printf("ERROR:  Could not read the calibration report ( %s ).\n", path.c_str());
    return false;
  }
  for (int c = 0; c < 3; ++c) {
    // A missing entry, a non-number, or a negative or NaN figure fails the read for the whole
    // report.
    const Json::Value& value = root["channels"][CalibrationChannelName(c)]["uncertainty_px"]["noise_rms"];
    if (!value.isNumeric() || !(value.asDouble() >= 0.0)) {
      std::printf("ERROR:  The calibration report gives no noise figure for the %s channel ( %s ).\n",
                  CalibrationChannelName(c), path.c_str());
      return false;
    }
    noise[c] = value.asDouble();
  }
  return true;
}

void SetExpectedDifference(const double first[3], const double second[3], CalibrationDifference& difference) {
  for (int c = 0; c < 3; ++c) {
    ChannelDifference& channel = difference.channels[c];
    channel.expected = true;
    // The two reports' noise is combined in quadrature: 0.03 and 0.04 px give 0.05 px expected, so
    // up to 0.10 px RMS counts as within.
    channel.expectedPixels = std::hypot(first[c], second[c]);
    channel.withinExpected = channel.rmsPixels <= kWithinFactor * channel.expectedPixels;
  }
}

void PrintCalibrationDifference(const CalibrationDifference& difference) {
  std::printf("Difference of the display mappings, on a grid every %g display pixels of the common fitted area:\n",
              difference.step);
  std::printf("    channel   points    RMS px    max px   RMS arcmin  max arcmin\n");
  for (int c = 0; c < 3; ++c) {
    const ChannelDifference& channel = difference.channels[c];
    std::printf("    %-7s %8d  %8.4f  %8.4f   %9.4f  %10.4f\n", CalibrationChannelName(c), channel.points,
                channel.rmsPixels, channel.maxPixels, channel.rmsArcmin, channel.maxArcmin);
  }
  // SetExpectedDifference marks all three channels together, so channel 0 stands for them.
  if (!difference.channels[0].expected) return;
  std::printf("Against what the two reports' noise predicts (RMS px):\n");
  for (int c = 0; c < 3; ++c) {
    const ChannelDifference& channel = difference.channels[c];
    std::printf("    %-7s measured %.4f, expected %.4f (ratio %.2f): %s\n", CalibrationChannelName(c),
                channel.rmsPixels, channel.expectedPixels,
                channel.expectedPixels > 0.0 ? channel.rmsPixels / channel.expectedPixels : 0.0,
                channel.withinExpected ? "within what their uncertainties predict"
                                       : "LARGER than their uncertainties predict");
  }
}

}  // namespace tessel
