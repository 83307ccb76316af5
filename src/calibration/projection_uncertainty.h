// How well a calibration determines its display mapping, without a truth to
// compare with: the expected error (1 sigma) of the calibrated mapping at
// every point of a display grid inside the fitted area.
//
// The display mapping of a channel takes a display position X (display
// pixels, y down) to the camera ray that sees it: the position carried
// through the channel's model, then un-projected with the focal lengths,
// the projection centre and the rotation. It depends on all of them, and
// the calibration finds them in two stages, so the error of both is
// propagated:
//   1. the rough fit of the green pairs (within its radius limit) gives
//      focus, projCtr and eyeRotate (with rough coefficients of its own);
//   2. each channel's final fit gives the coefficients, with the first
//      stage's values held fixed.
// Linearised at the solution, each stage's parameters move with the noise
// of its observations as -C J^T e, C = (J^T J)^+ as the solver's covariance
// estimation gives it (pseudo-inverse, so directions the data do not
// determine carry no error); the final coefficients also follow the first
// stage's error. A dot seen in both stages (green) carries one noise value
// into both. The noise of an observation is taken from the residuals of its
// channel's final fit: variance sum(r^2) / (2 pairs - coefficients used),
// per axis, display pixels. The calibration is treated as a plain
// least-squares fit (a robust loss, when used, is left out).
//
// At a grid point the parameter covariance becomes the covariance of the
// residual there, and from it
//   pixels  the display displacement that shows the same change of ray:
//           (dPd/dX)^-1 times the residual's change, its RMS length;
//   arcmin  the angle of the ray's change: the residual's change carried to
//           the ray through (dPc/dt)^-1, then to its unit direction.
// These are the units in which the rig measures a calibration against its
// truth, so the two can be compared.
//
// The fitted area is the rig's: grid positions ((column + 0.5) step,
// (row + 0.5) step) whose squared normalised radius about the channel's
// centre is at most the final fit's r2max.
#pragma once

#include "calibration/calibration_stages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tessel {

// The default grid spacing, display pixels.
constexpr double kUncertaintyGridStep = 8.0;

struct UncertaintySample {
  int32_t column = 0;  // grid index
  int32_t row = 0;
  double x = 0.0;  // display position, pixels, y down
  double y = 0.0;
  double pixels = 0.0;  // expected error, display pixels: noise and dot size together
  double arcmin = 0.0;  // expected error of the ray's direction
  double noisePixels = 0.0;  // 1 sigma of the noise (RMS length of the displacement)
  double noiseArcmin = 0.0;
  double dotBiasPixels = 0.0;  // the offset made by the dots' size
  double dotBiasArcmin = 0.0;
};

struct ChannelUncertainty {
  int32_t observations = 0;    // pairs of the final fit
  double residualSigma = 0.0;  // per axis, display pixels
  double rmsPixels = 0.0;      // over the grid
  double maxPixels = 0.0;
  double rmsArcmin = 0.0;
  double maxArcmin = 0.0;
  std::vector<UncertaintySample> samples;
};

struct ProjectionUncertainty {
  double step = 0.0;
  int32_t gridColumns = 0;
  int32_t gridRows = 0;
  bool cameraIncluded = false;  // the camera's standard deviations were propagated
  std::array<ChannelUncertainty, 3> channels;  // red, green, blue
};

// Other work run on the estimate's threads, where the estimate leaves
// threads free.
struct UncertaintySideWork {
  // Jobs 0 ... stageJobs - 1, runBesideStages(job) each, run while the
  // stages' covariances are computed, whatever the estimate's outcome
  // (unless the spacing is refused); they must not touch the result.
  size_t stageJobs = 0;
  std::function<void(size_t job)> runBesideStages;
  // When set, called for each channel whose parameter error could be
  // estimated, on one of the estimate's threads, as soon as that channel of
  // the result is complete (samples and summaries) while later channels are
  // still being sampled: it may read that channel, the grid's step and size
  // and cameraIncluded, nothing else of the result. A call does not mean the
  // estimate as a whole succeeds: another channel's stage may still fail.
  std::function<void(int32_t channel)> channelDone;
  // When set, the estimate reads a channel's final fit only once
  // channelFitReady(channel) has returned true, so that the fits may still
  // be in the making when the estimate starts (the rough fit must not be).
  // False: the fit will not come, and the estimate fails.
  std::function<bool(int32_t channel)> channelFitReady;
};

// The fits as the calibration left them (calibration_stages.h): the rough
// fit with its pairs, of which those within the cut-down radius were fitted
// (taken as kRoughSolveCutFactor^2 times its largest squared radius), and
// each channel's final fit with its pairs. When the fits' camera carries
// standard deviations of its parameters, their effect on the camera rays of
// every observation (all moving together) is propagated too. dotDiameter is
// the diameter the dots were drawn with (display pixels; 0 for points).
// False, with an error line, when a stage's covariance cannot be computed
// or the spacing is not 0.5 ... the display's larger side.
bool EstimateProjectionUncertainty(const CalibrationSolveResult& fits, int32_t dotDiameter, double step,
                                   ProjectionUncertainty& result,
                                   const UncertaintySideWork& sideWork = UncertaintySideWork());

}  // namespace tessel
