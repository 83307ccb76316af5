/*
 * Computes the residual of each fit pair in display pixels, turns the residuals into Euclidean
 * lengths, and reduces those lengths to summary figures. FitResiduals evaluates the residual
 * functor at the fit's current parameters. ResidualLengths takes its output. SummarizeResiduals
 * then takes the lengths, with ids in the same order, and finds the RMS, median, nearest-rank 95th
 * percentile and the longest residual with its id.
 */
#include "calibration/residual_statistics.h"

#include "calibration/residual_models.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// Orders lengths ascending with every NaN after every number.
bool shorter(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

}  // namespace

std::vector<cv::Point2d> FitResiduals(const DisplayFit& fit) {
  // Only indices present in both point lists are evaluated, so the extra points of a longer list
  // are dropped.
  const size_t count = std::min(fit.displayPoints.size(), fit.cameraPoints.size());
  std::vector<cv::Point2d> residuals;
  residuals.reserve(count);
  for (size_t j = 0; j < count; ++j) {
    const double displayPt[2] = {fit.displayPoints[j].x, fit.displayPoints[j].y};
    const double cameraPt[2] = {fit.cameraPoints[j].x, fit.cameraPoints[j].y};
    const Resid_FocusPctrEyeCoeffsDctr<PolyDistorter> residual(fit.kind, fit.nSplineCtrlPts, fit.r2max, displayPt,
                                                               cameraPt, fit.width, fit.height);
    double r[2];
    residual(fit.focus, fit.projCtr, fit.eyeRotate, fit.coeffs, r);
    residuals.emplace_back(r[0], r[1]);
  }
  return residuals;
}

std::vector<double> ResidualLengths(const std::vector<cv::Point2d>& residuals) {
  std::vector<double> lengths;
  lengths.reserve(residuals.size());
  for (const cv::Point2d& r : residuals) lengths.push_back(std::sqrt(r.x * r.x + r.y * r.y));
  return lengths;
}

ResidualSummary SummarizeResiduals(const std::vector<double>& lengths, const std::vector<int32_t>& ids) {
  ResidualSummary summary;
  if (lengths.empty()) return summary;
  const size_t n = lengths.size();
  summary.count = int32_t(n);
  double sumSquares = 0.0;
  size_t longest = 0;
  for (size_t j = 0; j < n; ++j) {
    sumSquares += lengths[j] * lengths[j];
    // Because shorter puts NaN last, the first NaN becomes longest and stays there: for lengths 1,
    // NaN, 3, longest ends at index 1.
    if (shorter(lengths[longest], lengths[j])) longest = j;
  }
  summary.rms = std::sqrt(sumSquares / double(n));
  summary.max = lengths[longest];
  // When ids is shorter than lengths and the longest index has no id, the id reported is 0.
  summary.maxDotId = longest < ids.size() ? ids[longest] : 0;

  std::vector<double> sorted = lengths;
  std::sort(sorted.begin(), sorted.end(), shorter);
  // Sorting with shorter leaves NaNs at the end. For lengths {4, 1, 3, 2}, sorted is {1, 2, 3, 4}
  // and the median is (2 + 3) / 2 = 2.5.
  summary.median = n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
  // Nearest rank: the ceil(0.95 n)-th smallest length.
  const size_t rank = size_t(std::ceil(0.95 * double(n) - 1e-9));
  // For n = 20, 0.95 n is 19, and the 1e-9 keeps floating error from lifting the ceiling to 20, so
  // p95 is sorted[18].
  summary.p95 = sorted[std::max<size_t>(rank, 1) - 1];
  return summary;
}

}  // namespace tessel
