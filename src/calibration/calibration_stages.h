// The fits of one eye's display calibration, in their fixed order, and the
// eye record they fill.
//
// 1. A rough fit of every parameter block on the green channel, twice: over
//    all pairs, then over the pairs within a cut-down radius about the
//    fitted centre. It gives the focal lengths, the projection centre and
//    the display-from-eyeball rotation.
// 2. Per channel (red, green, blue), a fit of the distortion coefficients
//    alone, of the requested kind, starting from the rough fit; red and
//    blue use the green projection centre moved by their sub-pixel offset.
// Everything prints to standard output.
#pragma once

#include "calibration/display_calibrator.h"
#include "calibration/display_fit.h"
#include "headset/eye_config.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessel {

// The factor of the rough fit's largest radius that bounds its second pass.
constexpr float kRoughSolveCutFactor = 0.85f;

// The kind of the rough fit for a requested final kind:
// DISTORT_DPOLY4_QUADRATIC_TILT for itself, DISTORT_DPOLY3 for every other.
Distortion_Type RoughSolveKind(Distortion_Type finalKind);

// The rough fit of channel's pairs with a model of roughKind (8 control
// points, r2max 16), starting from the camera's view of the display and
// the calibrator's rotation estimate (plus 0.0001 on each axis). The
// second pass fits only pairs within (cutFactor^2 times the first pass's
// largest squared radius) of the first pass's centre; all pairs return to
// the fit for it. With outlier rejection on, each pass that removes pairs
// is solved again. False when a solve fails.
bool RoughSolve(const DisplayCalibrator& calibrator, int32_t channel, Distortion_Type roughKind, bool verbose,
                float cutFactor, DisplayFit& rough);

// The fits behind an eye calibration, for reports and checks.
struct CalibrationSolveResult {
  DisplayFit rough;                          // the rough fit, with the pairs of its second pass
  std::array<DisplayFit, 3> channelFits;     // each channel's final fit, after outlier rejection
  std::array<std::vector<int32_t>, 3> outlierIds;  // ids removed by each channel's outlier rejection
};

// The rough fit of the whole eye calibration (RoughSolve of the green
// channel, as SolveDisplayModel makes it), made ahead of its turn with its
// lines held back: the fit, whether it succeeded and what it printed.
struct RoughFitAhead {
  bool made = false;
  bool ok = false;
  DisplayFit fit;
  std::string printed;
};

// Makes the rough fit ahead, once green's pairs are final (its misidentified
// dots dropped), for example while other channels' photographs are still
// being read.
void SolveRoughAhead(const DisplayCalibrator& calibrator, RoughFitAhead& ahead);

// One channel's coefficient fit (the second stage), made on any thread with
// its lines held back: the fit, the ids of its rejected outliers, what it
// printed up to its point listing and after it, and whether it stands.
struct ChannelSolve {
  bool made = false;                 // the fit was tried, whether or not it was made
  DisplayFit fit;
  std::vector<int32_t> removedIds;
  std::string printedBeforeListing;  // the solves and the fit's printout
  std::string printedAfterListing;   // the fit's quality
  bool listingDue = false;           // the fit was made: its point listing comes next
  bool ok = false;                   // the fit stands
};

// The fits of the eye calibration made ahead of their turn: the rough fit,
// and the final fits of channels whose pairs were final by then.
struct FitsAhead {
  RoughFitAhead rough;
  std::array<ChannelSolve, 3> channels;
};

// Makes a channel's final fit ahead, from a rough fit made ahead that
// succeeded, once the channel's pairs are final. Not for
// green_only_calibration, whose red and blue pairs are green's, shared
// only once every photograph is read.
void SolveChannelAhead(const DisplayCalibrator& calibrator, const RoughFitAhead& rough, int32_t channel,
                       ChannelSolve& solve);

// Told of a channel's final fit as soon as it is made, on the thread that
// made it, before its lines are printed: the fit and the ids of its
// rejected outliers. The fit may still fail its quality check, and the
// calibration may still fail.
using ChannelFitted =
    std::function<void(int32_t channel, const DisplayFit& fit, const std::vector<int32_t>& outlierIds)>;

// The whole eye calibration. On success the eye's intrinsics, distortion,
// distortion_red, distortion_blue and undistort_r2_cutoff are set, and with
// calibrate_eye_to_head its eye_to_head and present flag; each colour
// model's r2max is its channel's largest squared radius (in single
// precision) and its clampR2 is off only for DISTORT_BSPLINE. When
// solveDir is not empty the per-point listing of each channel is written
// there as "solve_pts_<channel>.txt". False when a fit fails; the record
// may then hold some of the results and must not be saved. When result is
// given it receives the fits. Fits made ahead (on the same pairs) take the
// place of their stage, their lines printed in their turn. The channels are
// fitted on the tool's threads; the lines, the files and the results are
// those of a run on one thread. `fitted`, when set, is told of each
// channel's final fit (one made ahead included) once the rough fit stands.
bool SolveDisplayModel(const DisplayCalibrator& calibrator, EyeConfig& eye, const std::string& solveDir,
                       CalibrationSolveResult* result = nullptr, const FitsAhead* ahead = nullptr,
                       const ChannelFitted& fitted = ChannelFitted());

// Completes the calibrator's dot accounting from the final fits: the pairs
// each channel used, and its outliers as dropped dots (their centroids taken
// from the calibrator's pairs).
void AccountFinalFits(const CalibrationSolveResult& result, DisplayCalibrator& calibrator);

}  // namespace tessel
