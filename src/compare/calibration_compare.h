// Comparing two calibrations of one eye (or of two eyes): how far apart
// their display mappings are over the area both fitted, per colour channel.
//
// At every grid position X of the common fitted area (eye_view.h) each
// calibration gives the direction in which the eye sees it. The difference
// is the angle between the two directions (arcmin), and the display
// displacement dX that makes the second calibration see X + dX where the
// first sees X (display pixels; the second's local derivative, by central
// differences, solved in the least-squares sense).
//
// With both runs' reports (calibration_report.h), the difference expected
// from their noise is sqrt(a^2 + b^2) of the two "noise_rms" figures: the
// offset of the dots' size is the same in both runs and cancels. The
// difference is within what they predict when its RMS is at most twice that.
#pragma once

#include "headset/eye_config.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct DifferenceSample {
  int32_t column = 0;  // grid index
  int32_t row = 0;
  double x = 0.0;  // display position, pixels, y down
  double y = 0.0;
  double pixels[2] = {0.0, 0.0};  // dX
  double arcmin = 0.0;
};

struct ChannelDifference {
  int32_t points = 0;
  double rmsPixels = 0.0;
  double maxPixels = 0.0;
  double rmsArcmin = 0.0;
  double maxArcmin = 0.0;
  std::vector<DifferenceSample> samples;
  // From the reports, when both were given.
  bool expected = false;
  double expectedPixels = 0.0;  // RMS the noise predicts
  bool withinExpected = false;
};

struct CalibrationDifference {
  int32_t width = 0;  // display
  int32_t height = 0;
  double step = 0.0;
  int32_t gridColumns = 0;
  int32_t gridRows = 0;
  ChannelDifference channels[3];  // red, green, blue
};

// The default grid spacing, display pixels.
constexpr double kCompareGridStep = 8.0;

// False, with an error line, for a display without pixels, a spacing outside
// 0.5 ... the display's larger side, or a record without a projection.
bool CompareEyeCalibrations(const EyeConfig& first, const EyeConfig& second, int32_t width, int32_t height,
                            double step, CalibrationDifference& difference);

// Reads the noise part of each channel's uncertainty ("uncertainty_px" ->
// "noise_rms") from a report.json; false, with an error line, when the file
// cannot be read or lacks it.
bool ReadReportNoise(const std::string& path, double noise[3]);

// Sets each channel's expected difference from the two runs' noise figures.
void SetExpectedDifference(const double first[3], const double second[3], CalibrationDifference& difference);

// The table per channel.
void PrintCalibrationDifference(const CalibrationDifference& difference);

// "difference_<channel>.png" per channel into the directory (made when
// missing), kReportPlotWidth x kReportPlotHeight; appends the paths written.
bool WriteDifferencePlots(const CalibrationDifference& difference, const std::string& directory,
                          std::vector<std::string>& written);

}  // namespace tessel
