// Whether the calibration's own uncertainty estimate is honest: the same
// scene calibrated under many noise seeds, and at every grid point of the
// fitted area the spread of the calibrated mapping about the truth
// (rig_compare.h) set against the 1-sigma error the calibration predicted
// for itself (calibration/projection_uncertainty.h).
//
// Per grid point, over the runs: measured = the RMS of the error's length
// (display pixels) and of its angle (arcmin), predicted = the RMS of the
// predicted sigmas. The figure of merit is the median over the grid points
// that every run's fitted area holds of predicted / measured: 1 is honest,
// above 1 the calibration thinks itself worse than it is.
#pragma once

#include "rig/rig_render.h"

#include <cstdint>
#include <string>

namespace tessel {

struct RigHonestyChannel {
  int32_t points = 0;               // grid points in every run's fitted area
  double medianRatioPixels = 0.0;   // median of predicted / measured
  double medianRatioArcmin = 0.0;
  double predictedPixels = 0.0;     // RMS over those grid points
  double measuredPixels = 0.0;
  double predictedNoisePixels = 0.0;    // the two parts of predictedPixels
  double predictedDotBiasPixels = 0.0;
  double predictedArcmin = 0.0;
  double measuredArcmin = 0.0;
};

struct RigHonesty {
  int32_t runs = 0;
  RigHonestyChannel channels[kRigChannelCount];
};

// Renders the scene with seeds firstSeed ... firstSeed + runs - 1 (the other
// options as given) into workDir, calibrates each in process, and compares
// on a grid of the given spacing. The calibration prints what it always
// prints. False, with an error line, when a rendering or a calibration
// fails.
bool checkRigUncertainty(const RigScene& scene, const RigRenderOptions& options, int32_t runs, uint64_t firstSeed,
                         double step, const std::string& workDir, RigHonesty& honesty);

// The table of predicted and measured figures per channel.
void printRigHonesty(const RigHonesty& honesty);

}  // namespace tessel
