// The residuals of a fit in display pixels and their summary figures: what
// the quality limits of a calibration are checked against and what its
// report lists.
#pragma once

#include "calibration/display_fit.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <vector>

namespace tessel {

struct ResidualSummary {
  double rms = 0;     // root mean square of the lengths
  double median = 0;  // middle length (mean of the two middle ones for an even count)
  double p95 = 0;     // smallest length that at least 95 % of the lengths do not exceed
  double max = 0;
  int32_t maxDotId = 0;  // id of the longest residual (0 when unknown or none)
  int32_t count = 0;
};

// The residual of every pair of the fit at its current parameters, in
// display pixels: the display point through the model minus the camera ray
// projected onto the display. The same residual the fit minimises (without
// its loss), the per-point listing prints and outlier rejection judges.
std::vector<cv::Point2d> FitResiduals(const DisplayFit& fit);

// Summary of residual lengths; ids is parallel to lengths (missing ids count
// as 0). A length that is not a number counts as larger than any other and
// makes rms not a number. All zeros for no lengths.
ResidualSummary SummarizeResiduals(const std::vector<double>& lengths, const std::vector<int32_t>& ids);

// The lengths of residual vectors.
std::vector<double> ResidualLengths(const std::vector<cv::Point2d>& residuals);

}  // namespace tessel
