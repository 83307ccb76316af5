// The plots of a calibration report, for a person to see at a glance
// whether the calibration is good and where it is weak. Every plot is
// kReportPlotWidth x kReportPlotHeight pixels, with a title, axes in display
// pixels and, for the maps, a colour scale:
//   "residuals_<channel>.png"   per dot of the final fit its residual, as an
//                               arrow and in colour; rejected outliers
//                               marked with a red cross
//   "residual_histogram.png"    the residual lengths of the three channels
//   "uncertainty_<channel>.png" the expected error of the display mapping
//                               over the fitted area, with contours, and
//                               the dots that were fitted
#pragma once

#include "calibration/calibration_report.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace tessel {

constexpr int kReportPlotWidth = 1100;
constexpr int kReportPlotHeight = 1000;

// A plot drawn and encoded as a PNG file's bytes (support/png_strips.h);
// otherwise the reason why not.
struct EncodedPlot {
  std::vector<unsigned char> bytes;
  std::string reason;
};

// The plots in the order they are written: the three residual maps and the
// histogram, which read only the fits' side of the report, then the three
// uncertainty maps.
constexpr size_t kReportPlotCount = 7;
constexpr size_t kResidualPlotCount = 4;
using ReportPlots = std::array<EncodedPlot, kReportPlotCount>;

// Draws and encodes plot number `plot` of that order.
EncodedPlot DrawReportPlot(const CalibrationReport& report, size_t plot);

// Writes the plots into the directory (which must exist), in order, and
// appends the names of those written to `written`; each plot's bytes are
// released once written. False, with a warning line per plot, when a plot
// could not be drawn or written.
bool WriteReportPlots(ReportPlots& plots, const std::string& directory, std::vector<std::string>& written);

}  // namespace tessel
