/*
 * Measures how well a channel's fit matches its dots, checks that against limits, and prints the
 * outcome. MeasureFitQuality summarises residual lengths and the share of pattern dots used.
 * CheckFitQuality reports only the first limit broken, and PrintFitQualityFailure turns that
 * breach into an error line and a remedy. IdentifiedShareSuffices applies the dot-share limit to
 * identified dots alone.
 */
#include "calibration/fit_quality.h"

#include "support/console.h"

#include <cstdio>

namespace tessel {

ChannelFitQuality MeasureFitQuality(const DisplayFit& fit, int32_t patternDots) {
  ChannelFitQuality quality;
  // Passing the dot ids lets the summary name the dot with the largest residual.
  quality.residuals = SummarizeResiduals(ResidualLengths(FitResiduals(fit)), fit.dotIds);
  quality.used = int32_t(fit.displayPoints.size());
  quality.pattern = patternDots;
  // Without a known pattern size the share is 1, so it can never fall below a limit.
  quality.share = patternDots > 0 ? double(quality.used) / double(patternDots) : 1.0;
  return quality;
}

FitQualityBreach CheckFitQuality(const ChannelFitQuality& quality, const FitQualityLimits& limits) {
  // The negated comparisons make a NaN value fail as well. The checks run in order: if both the
  // largest residual and the RMS exceed their limits, only kMaxResidual is returned.
  if (!(quality.residuals.max <= limits.maxResidual)) return FitQualityBreach::kMaxResidual;
  if (!(quality.residuals.rms <= limits.maxRms)) return FitQualityBreach::kRms;
  if (quality.pattern > 0 && !(quality.share >= limits.minDotShare)) return FitQualityBreach::kDotShare;
  return FitQualityBreach::kNone;
}

void PrintFitQuality(const char* channel, const ChannelFitQuality& quality) {
  consolePrintf("Fit quality of the %s channel:  residual RMS %.4f  largest %.4f (dot %d)  display pixels;  %d", channel,
              quality.residuals.rms, quality.residuals.max, quality.residuals.maxDotId, quality.used);
  // " of N" appears only when the pattern size is known.
  if (quality.pattern > 0) consolePrintf(" of %d", quality.pattern);
  consolePrintf(" dots used\n");
}

namespace {

const char* const kDotShareRemedy =
    "Check the photographs' exposure and focus, \"dot_brightness_threshold\", and that nothing hides part of the "
    "display from the camera.";

}  // namespace

void PrintFitQualityFailure(const char* channel, const ChannelFitQuality& quality, FitQualityBreach breach,
                            const FitQualityLimits& limits, bool outlierRejection) {
  const char* remedy = nullptr;
  switch (breach) {
    case FitQualityBreach::kNone:
      // kNone prints nothing, not even a remedy.
      return;
    case FitQualityBreach::kMaxResidual:
      consolePrintf(
          "ERROR:  The %s channel's fit is not good enough: its largest residual is %.4f display pixels (dot %d), "
          "beyond the limit %.4f ( \"max_fit_residual\" ).\n",
          channel, quality.residuals.max, quality.residuals.maxDotId, limits.maxResidual);
      break;
    case FitQualityBreach::kRms:
      consolePrintf(
          "ERROR:  The %s channel's fit is not good enough: its residual RMS is %.4f display pixels, beyond the "
          "limit %.4f ( \"max_fit_residual_rms\" ).\n",
          channel, quality.residuals.rms, limits.maxRms);
      break;
    case FitQualityBreach::kDotShare:
      consolePrintf(
          "ERROR:  The %s channel's fit used %d of the %d pattern dots (%.1f %%), below the limit of %.1f %% ( "
          "\"min_fit_dot_share\" ).\n",
          channel, quality.used, quality.pattern, 100.0 * quality.share, 100.0 * limits.minDotShare);
      // A dot-share breach gets its own remedy. The residual breaches get one of two remedies
      // below, depending on whether outlier rejection is on.
      remedy = kDotShareRemedy;
      break;
  }
  if (!remedy) {
    remedy = outlierRejection
                 ? "Allow more outliers ( \"max_outliers_to_reject\" ), check the photographs' exposure and focus, "
                   "or choose a richer \"distortion_model\"."
                 : "Enable outlier rejection ( \"enable_outlier_rejection\" ), check the photographs' exposure and "
                   "focus, or choose a richer \"distortion_model\".";
  }
  consolePrintf("        %s\n", remedy);
}

bool IdentifiedShareSuffices(const char* channel, int32_t identified, int32_t pattern, double minDotShare) {
  // With an unknown pattern size the check passes. For example, 450 of 500 dots gives 0.9; against
  // a limit of 0.95 this prints the error and returns false.
  if (pattern <= 0) return true;
  const double share = double(identified) / double(pattern);
  if (share >= minDotShare) return true;
  consolePrintf(
      "ERROR:  The %s channel has %d of the %d pattern dots identified (%.1f %%), below the limit of %.1f %% ( "
      "\"min_fit_dot_share\" ): no fit can use enough of them.\n",
      channel, identified, pattern, 100.0 * share, 100.0 * minDotShare);
  consolePrintf("        %s\n", kDotShareRemedy);
  return false;
}

}  // namespace tessel
