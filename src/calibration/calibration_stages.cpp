/*
 * Runs one eye's display calibration in two stages. First, a rough fit of the green channel sets
 * the intrinsics and the eyeball rotation. Then each channel gets its own coefficient fit,
 * starting from a copy of the rough fit stripped of its pairs. The channel solves run on worker
 * threads, and each one keeps its console text in a ChannelSolve. The report step replays that
 * text in channel order and writes each point listing between the two captured parts. Fits made
 * ahead take the place of their stage and replay their captured text. On success the models are
 * copied into the EyeConfig, and AccountFinalFits later turns the result's outlier ids into
 * dropped dots.
 */
#include "calibration/calibration_stages.h"

#include "calibration/eye_outputs.h"
#include "calibration/fit_quality.h"
#include "geometry/projection_matrix.h"
#include "support/console.h"
#include "support/ordered_jobs.h"
#include "support/paths.h"

#include <cstdio>
#include <utility>

namespace tessel {

namespace {

// Used as the control-point count for the rough model and for every channel's final model.
constexpr int32_t kFitSplineCtrlPts = 8;
// Only the rough model uses this fixed r2max; a final model takes its channel's own maxR2 (see
// setFinalModelRange).
constexpr double kRoughFitR2Max = 16.0;
// Added to each of the three axes of the calibrator's rotation estimate before the rough fit
// starts from it.
constexpr double kRotationEstimateOffset = 0.0001;

// With outlier rejection on, drops the fit's outliers (their ids appended to
// removedIds when given); true when pairs were removed, so that the fit must
// be solved again.
bool removedOutliers(const DisplayCalibrator& calibrator, DisplayFit& fit, std::vector<int32_t>* removedIds = nullptr) {
  const CalibParams& params = calibrator.params;
  if (!params.enable_outlier_rejection) return false;
  const int32_t found = RejectOutliers(fit, params.max_outliers_to_reject, params.outlier_error_threshold, removedIds);
  // A count of zero, or one above max_outliers_to_reject, asks for no re-solve. For example, with
  // a maximum of 5, finding 3 re-solves and finding 7 does not.
  if (found <= 0 || found > params.max_outliers_to_reject) return false;
  consolePrintf("RE-SOLVING DUE TO OUTLIER REMOVAL\n");
  return true;
}

// One pass of the rough fit: a solve of every block, repeated once when
// outliers were removed.
bool solveRoughPass(const DisplayCalibrator& calibrator, DisplayFit& fit, bool verbose, double r2Limit) {
  if (!SolveFit(fit, kSolveAll, verbose, r2Limit)) return false;
  // The short-circuit ends a pass after one solve when nothing was removed; otherwise the second
  // solve's result decides the pass.
  return !removedOutliers(calibrator, fit) || SolveFit(fit, kSolveAll, verbose, r2Limit);
}

// The final model of a channel covers exactly its pairs about the centre.
void setFinalModelRange(DisplayFit& fit, Distortion_Type kind) {
  // The range is computed from the pairs now in the fit, so it is recomputed after each rejection
  // shrinks the pair set.
  ComputeR2Range(fit);
  fit.kind = kind;
  fit.nSplineCtrlPts = kFitSplineCtrlPts;
  fit.r2max = fit.maxR2;
}

// The coefficient fit of one channel, starting from the rough fit, into
// solve; what it prints is captured there.
void solveChannel(const DisplayCalibrator& calibrator, const DisplayFit& rough, int32_t channel, ChannelSolve& solve) {
  DisplayFit& fit = solve.fit;
  const char* name = CalibrationChannelName(channel);
  // With green_only_calibration red and blue are fitted to the green dots
  // from their own projection centres: their residuals hold the sub-pixel
  // offsets and say nothing of the photographs; green is judged alone.
  const bool judged = !calibrator.params.green_only_calibration || channel == kChannelGreen;
  const FitQualityLimits limits{calibrator.params.max_fit_residual, calibrator.params.max_fit_residual_rms,
                                calibrator.params.min_fit_dot_share};
  const int32_t patternDots = calibrator.dotAccounting[channel].pattern;
  ChannelFitQuality quality;
  FitQualityBreach breach = FitQualityBreach::kNone;
  const auto fitAndPrint = [&] {
    consolePrintf("\nSolving the %s channel:\n", name);
    // Every call starts again from the same rough fit; `fit` aliases solve.fit, so the result
    // lands in the ChannelSolve directly.
    fit = rough;
    fit.useLoss = calibrator.params.use_loss_function;
    fit.lossParameter = calibrator.params.loss_function_parameter;
    // Green keeps the rough centre; red and blue shift it by subtracting their own sub-pixel
    // offsets.
    if (channel != kChannelGreen) {
      fit.projCtr[0] -= calibrator.params.subpixel_offsets[channel][0];
      fit.projCtr[1] -= calibrator.params.subpixel_offsets[channel][1];
    }
    AddPointPairs(fit, calibrator.displayPoints[channel], calibrator.cameraPoints[channel], calibrator.dotIds[channel]);
    setFinalModelRange(fit, calibrator.params.distortion_model);
    if (!SolveFit(fit, kSolveCoeffs, true, 0.0)) return false;
    // Ids removed here and in the quality stage below both accumulate in solve.removedIds.
    if (removedOutliers(calibrator, fit, &solve.removedIds)) {
      setFinalModelRange(fit, calibrator.params.distortion_model);
      if (!SolveFit(fit, kSolveCoeffs, true, 0.0)) return false;
    }
    // The fit's quality decides. With outlier rejection on, the pairs beyond
    // the largest residual allowed go first and the channel is solved again.
    quality = MeasureFitQuality(fit, patternDots);
    breach = CheckFitQuality(quality, limits);
    // Only a judged channel with a residual breach gets this second rejection, which uses
    // max_fit_residual as its threshold instead of outlier_error_threshold. A dot-share breach
    // gets no second rejection.
    if (judged && calibrator.params.enable_outlier_rejection &&
        (breach == FitQualityBreach::kMaxResidual || breach == FitQualityBreach::kRms)) {
      const int32_t found = RejectOutliers(fit, calibrator.params.max_outliers_to_reject,
                                           calibrator.params.max_fit_residual, &solve.removedIds);
      // Same count rule as removedOutliers: between 1 and max_outliers_to_reject.
      if (found > 0 && found <= calibrator.params.max_outliers_to_reject) {
        consolePrintf("RE-SOLVING DUE TO OUTLIER REMOVAL\n");
        setFinalModelRange(fit, calibrator.params.distortion_model);
        if (!SolveFit(fit, kSolveCoeffs, true, 0.0)) return false;
        quality = MeasureFitQuality(fit, patternDots);
        breach = CheckFitQuality(quality, limits);
      }
    }
    // Every failed SolveFit returns false before this line, so listingDue stays false and no
    // listing or quality lines follow.
    PrintFit(fit);
    return true;
  };
  {
    // The capture is scoped so that the text up to the listing is kept apart from the text after
    // it; the report step writes the listing between the two.
    CapturedConsole console;
    solve.listingDue = fitAndPrint();
    solve.printedBeforeListing = console.text();
  }
  // Set even when a solve failed, so a failed solve made ahead is replayed rather than tried
  // again.
  solve.made = true;
  if (!solve.listingDue) return;
  CapturedConsole console;
  PrintFitQuality(name, quality);
  // An unjudged channel (red or blue under green_only_calibration) stands whenever its solves
  // succeeded.
  solve.ok = !judged || breach == FitQualityBreach::kNone;
  if (!solve.ok) PrintFitQualityFailure(name, quality, breach, limits, calibrator.params.enable_outlier_rejection);
  solve.printedAfterListing = console.text();
}

// The rough fit as the channels' fits start from it: without its pairs.
DisplayFit channelsStart(const DisplayFit& rough) {
  // Channels add their own pairs to this start, so the rough fit's pairs must not carry over.
  DisplayFit start = rough;
  ClearPointPairs(start);
  return start;
}

}  // namespace

Distortion_Type RoughSolveKind(Distortion_Type finalKind) {
  // Only the tilt model keeps its own kind for the rough fit; every other final kind is roughed
  // with DISTORT_DPOLY3.
  return finalKind == DISTORT_DPOLY4_QUADRATIC_TILT ? DISTORT_DPOLY4_QUADRATIC_TILT : DISTORT_DPOLY3;
}

bool RoughSolve(const DisplayCalibrator& calibrator, int32_t channel, Distortion_Type roughKind, bool verbose,
                float cutFactor, DisplayFit& rough) {
  DisplayFit& fit = rough;
  InitFit(fit, calibrator.width, calibrator.height, calibrator.camera);
  fit.useLoss = calibrator.params.use_loss_function;
  fit.lossParameter = calibrator.params.loss_function_parameter;
  for (int i = 0; i < 3; ++i) {
    fit.eyeRotate[i] = double(calibrator.params.eyeball_rotation_estimate[i]) + kRotationEstimateOffset;
  }
  const char* kindName = DistortionTypeToString(roughKind);
  if (verbose) {
    consolePrintf("Initial solve with distortion %s to get a rough center / max radius (channel %d):\n", kindName,
                channel);
  }
  fit.kind = roughKind;
  fit.nSplineCtrlPts = kFitSplineCtrlPts;
  fit.r2max = kRoughFitR2Max;
  AddPointPairs(fit, calibrator.displayPoints[channel], calibrator.cameraPoints[channel], calibrator.dotIds[channel]);
  // The first pass runs over all of the channel's pairs, with a limit of 0.0.
  if (!solveRoughPass(calibrator, fit, verbose, 0.0)) return false;

  if (verbose) {
    PrintFit(fit);
    consolePrintf("\n");
    consolePrintf("Re-solve with %s, rough center, and cut-down radius to get the final focal length (channel %d):\n",
                kindName, channel);
  }
  const double cut = cutFactor;
  // Example: a cutFactor of 0.85 and a first-pass maxR2 of 1.0 give an r2Limit of 0.7225, which is
  // a radius 0.85 times the largest.
  const double r2Limit = cut * cut * fit.maxR2;
  // Pairs rejected in the first pass take part again.
  ClearPointPairs(fit);
  AddPointPairs(fit, calibrator.displayPoints[channel], calibrator.cameraPoints[channel], calibrator.dotIds[channel]);
  if (!solveRoughPass(calibrator, fit, verbose, r2Limit)) return false;
  if (verbose) PrintFit(fit);
  return true;
}

void SolveRoughAhead(const DisplayCalibrator& calibrator, RoughFitAhead& ahead) {
  // The captured text is replayed by SolveDisplayModel when it takes this fit in its turn.
  CapturedConsole console;
  ahead.ok = RoughSolve(calibrator, kChannelGreen, RoughSolveKind(calibrator.params.distortion_model), true,
                        kRoughSolveCutFactor, ahead.fit);
  ahead.printed = console.text();
  // Set whether or not the fit succeeded; the ok flag tells the caller which.
  ahead.made = true;
}

void SolveChannelAhead(const DisplayCalibrator& calibrator, const RoughFitAhead& rough, int32_t channel,
                       ChannelSolve& solve) {
  // This is the same start that SolveDisplayModel builds with channelsStart, so a fit made ahead
  // matches one made in turn.
  solveChannel(calibrator, channelsStart(rough.fit), channel, solve);
}

bool SolveDisplayModel(const DisplayCalibrator& calibrator, EyeConfig& eye, const std::string& solveDir,
                       CalibrationSolveResult* result, const FitsAhead* ahead, const ChannelFitted& fitted) {
  consolePrintf("\nCalibration solve with ( %d, %d, %d ) points.\n\n", int(calibrator.displayPoints[kChannelRed].size()),
              int(calibrator.displayPoints[kChannelGreen].size()), int(calibrator.displayPoints[kChannelBlue].size()));
  // Every channel in use is checked for its share of identified dots before any solve begins; the
  // first channel short of dots ends the calibration.
  for (int32_t channel = 0; channel < kCalibrationChannelCount; ++channel) {
    // With green_only_calibration every channel is fitted to green's dots.
    if (calibrator.params.green_only_calibration && channel != kChannelGreen) continue;
    if (!IdentifiedShareSuffices(CalibrationChannelName(channel), int32_t(calibrator.displayPoints[channel].size()),
                                 calibrator.dotAccounting[channel].pattern, calibrator.params.min_fit_dot_share)) {
      return false;
    }
  }

  DisplayFit rough;
  // A rough fit made ahead replays its lines, and a failure is returned without solving it again.
  if (ahead && ahead->rough.made) {
    consolePrintf("%s", ahead->rough.printed.c_str());
    if (!ahead->rough.ok) return false;
    rough = ahead->rough.fit;
  } else if (!RoughSolve(calibrator, kChannelGreen, RoughSolveKind(calibrator.params.distortion_model), true,
                         kRoughSolveCutFactor, rough)) {
    return false;
  }
  consolePrintf("\n");

  // The intrinsics come from the rough fit's focal lengths and projection centre, not from any
  // channel's final fit.
  eye.intrinsics = projectionMatrix<float>(rough.focus, rough.projCtr, calibrator.width, calibrator.height);
  consolePrintf("final output intrinsics:\n");
  PrintMatrixRows(eye.intrinsics);
  consolePrintf("\n");

  PrintDisplayFromEyeball(rough.eyeRotate);
  if (calibrator.params.calibrate_eye_to_head) {
    const Matrix3d eyeToHead = EyeToHeadFromRotations({rough.eyeRotate[0], rough.eyeRotate[1], rough.eyeRotate[2]},
                                                      EyeballCameraFromHead(calibrator));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) eye.eye_to_head[i][j] = float(eyeToHead[i][j]);
    }
    eye.eye_to_head_present = true;
    const std::array<double, 3> angles = EyeToHeadEulerDegrees(eyeToHead);
    consolePrintf("\neye to head transform (euler angles in degrees):   %lf  %lf  %lf\n", angles[0], angles[1],
                angles[2]);
  }
  consolePrintf("\n");

  // Copied before the pairs are cleared, so result->rough keeps the pairs of the second rough
  // pass.
  if (result) result->rough = rough;
  rough = channelsStart(rough);
  Distortion_Model models[kCalibrationChannelCount];
  float ranges[kCalibrationChannelCount] = {};
  consolePrintf("Final solve with distortion model %s\n", DistortionTypeToString(calibrator.params.distortion_model));
  CalibrationSolveResult local;
  // When no result is given, the channel fits are kept in a local that is discarded on return.
  CalibrationSolveResult& fits = result ? *result : local;
  // The channels are fitted on the tool's threads and reported in order, as
  // a run on one thread reports them: up to the first that fails. A
  // channel's point listing is written in its turn.
  std::array<ChannelSolve, kCalibrationChannelCount> solves;
  std::string reported;
  const bool solved = runOrderedJobs(
      kCalibrationChannelCount, toolThreadCount(),
      [&](size_t channel, int) {
        // This job step may run on any worker thread; `fitted` is told of a fit only when it was
        // made (listingDue).
        ChannelSolve& solve = solves[channel];
        if (ahead && ahead->channels[channel].made) {
          // The copy includes the captured text, which the report step then replays exactly as for
          // a fit made here.
          solve = ahead->channels[channel];
        } else {
          solveChannel(calibrator, rough, int32_t(channel), solve);
        }
        if (fitted && solve.listingDue) fitted(int32_t(channel), solve.fit, solve.removedIds);
      },
      [&](size_t channel) {
        ChannelSolve& solve = solves[channel];
        CapturedConsole console;
        consolePrintf("%s", solve.printedBeforeListing.c_str());
        // A listing is written only for a fit that was made and only when a directory is given.
        if (solve.listingDue && !solveDir.empty()) {
          // A listing that cannot be written is only lost; the calibration goes on.
          const std::string listing =
              joinPath(solveDir, std::string("solve_pts_") + CalibrationChannelName(int32_t(channel)) + ".txt");
          if (!WriteSolvePoints(solve.fit, listing)) {
            consolePrintf("WARNING:  Could not write the point listing ( %s ).\n", listing.c_str());
          }
        }
        consolePrintf("%s", solve.printedAfterListing.c_str());
        // Every channel's replayed text collects in `reported` and is printed in one piece after
        // the run.
        reported += console.text();
        return solve.ok;
      });
  consolePrintf("%s", reported.c_str());
  if (!solved) return false;
  // The fits are moved out only when every channel stands, so on failure `result` holds just the
  // rough fit.
  for (int32_t channel = 0; channel < kCalibrationChannelCount; ++channel) {
    DisplayFit& fit = fits.channelFits[channel];
    fit = std::move(solves[channel].fit);
    fits.outlierIds[channel] = std::move(solves[channel].removedIds);
    ExportChannelModel(fit, models[channel]);
    // The range passes through float, so a model's r2max is maxR2 rounded to single precision.
    ranges[channel] = float(fit.maxR2);
  }

  for (int32_t channel = 0; channel < kCalibrationChannelCount; ++channel) {
    models[channel].clampR2 = models[channel].type != DISTORT_BSPLINE;
    models[channel].r2max = double(ranges[channel]);
  }
  eye.distortion = models[kChannelGreen];
  eye.distortion_red = models[kChannelRed];
  eye.distortion_blue = models[kChannelBlue];
  // The cutoff is green's range only, even though red and blue carry their own r2max.
  eye.undistort_r2_cutoff = ranges[kChannelGreen];
  return true;
}

void AccountFinalFits(const CalibrationSolveResult& result, DisplayCalibrator& calibrator) {
  for (int32_t channel = 0; channel < kCalibrationChannelCount; ++channel) {
    ChannelDotAccounting& accounting = calibrator.dotAccounting[channel];
    // The used count is the final fit's pair count, after both outlier stages.
    accounting.used = int32_t(result.channelFits[channel].displayPoints.size());
    const std::vector<int32_t>& ids = calibrator.dotIds[channel];
    const std::vector<cv::Point2d>& camera = calibrator.cameraPoints[channel];
    for (const int32_t id : result.outlierIds[channel]) {
      DroppedDot dot{id, DotDropReason::kOutlier, {}};
      // A linear search by id; when the id is not among the calibrator's pairs, the dropped dot
      // keeps a default camera point.
      for (size_t j = 0; j < ids.size() && j < camera.size(); ++j) {
        if (ids[j] == id) {
          dot.camera = camera[j];
          break;
        }
      }
      accounting.dropped.push_back(dot);
    }
  }
}

}  // namespace tessel
