// The quality of a channel's final fit, judged against the limits of the
// calibration parameters: the largest residual and the residual RMS in
// display pixels, and the share of the pattern's dots that the fit used.
// A fit beyond a limit is not a calibration to save.
#pragma once

#include "calibration/display_fit.h"
#include "calibration/residual_statistics.h"

#include <cstdint>

namespace tessel {

struct FitQualityLimits {
  double maxResidual = 2.0;   // "max_fit_residual"
  double maxRms = 0.5;        // "max_fit_residual_rms"
  double minDotShare = 0.75;  // "min_fit_dot_share"
};

struct ChannelFitQuality {
  ResidualSummary residuals;  // of every pair of the fit, display pixels
  int32_t used = 0;           // pairs in the fit
  int32_t pattern = 0;        // dots of the pattern; 0 when unknown (no share judged)
  double share = 1.0;         // used / pattern
};

enum class FitQualityBreach { kNone, kMaxResidual, kRms, kDotShare };

ChannelFitQuality MeasureFitQuality(const DisplayFit& fit, int32_t patternDots);

// The first limit the fit breaks, in the order largest residual, RMS, dot
// share; a figure that is not a number breaks its limit.
FitQualityBreach CheckFitQuality(const ChannelFitQuality& quality, const FitQualityLimits& limits);

// "Fit quality of the <channel> channel:  residual RMS <r>  largest <m> (dot
// <id>)  display pixels;  <used> of <pattern> dots used"
void PrintFitQuality(const char* channel, const ChannelFitQuality& quality);

// The error line naming the channel, the figure and the limit with its key,
// and a line with the remedy; outlierRejection tells whether rejection was
// on.
void PrintFitQualityFailure(const char* channel, const ChannelFitQuality& quality, FitQualityBreach breach,
                            const FitQualityLimits& limits, bool outlierRejection);

// Before any fit: a channel whose identified dots are already fewer than the
// share a fit must use cannot pass, and solving it only wastes the time (or
// fails to converge on the few dots left). Prints the error and the remedy
// and returns false then; a pattern of 0 dots (unknown) passes.
bool IdentifiedShareSuffices(const char* channel, int32_t identified, int32_t pattern, double minDotShare);

}  // namespace tessel
