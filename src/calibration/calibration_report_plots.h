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

#include <string>
#include <vector>

namespace tessel {

constexpr int kReportPlotWidth = 1100;
constexpr int kReportPlotHeight = 1000;

// Writes the plots into the directory (which must exist) and appends the
// names of those written to `written`. False, with a warning line, for a
// plot that cannot be written.
bool WriteCalibrationReportPlots(const CalibrationReport& report, const std::string& directory,
                                 std::vector<std::string>& written);

}  // namespace tessel
