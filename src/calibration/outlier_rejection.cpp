// Removal of point pairs whose residual is far above the rest.
#include "calibration/display_fit.h"

#include "calibration/residual_statistics.h"
#include "support/console.h"

#include <cstdio>

namespace tessel {

int32_t RejectOutliers(DisplayFit& fit, int32_t maxOutliers, double threshold, std::vector<int32_t>* removedIds) {
  const std::vector<double> errors = ResidualLengths(FitResiduals(fit));
  int32_t outliers = 0;
  // Written so that an error that is not a number counts as an outlier.
  for (const double error : errors) {
    if (!(error <= threshold)) ++outliers;
  }
  if (outliers == 0) return 0;
  if (outliers > maxOutliers) {
    consolePrintf("WARNING: found too many outliers to reject ( %d vs %d )\n", outliers, maxOutliers);
    return outliers;
  }
  size_t kept = 0;
  for (size_t j = 0; j < errors.size(); ++j) {
    const int32_t id = j < fit.dotIds.size() ? fit.dotIds[j] : 0;
    if (!(errors[j] <= threshold)) {
      if (removedIds) removedIds->push_back(id);
      continue;
    }
    fit.displayPoints[kept] = fit.displayPoints[j];
    fit.cameraPoints[kept] = fit.cameraPoints[j];
    if (kept < fit.dotIds.size()) fit.dotIds[kept] = id;
    ++kept;
  }
  fit.displayPoints.resize(kept);
  fit.cameraPoints.resize(kept);
  if (fit.dotIds.size() > kept) fit.dotIds.resize(kept);
  consolePrintf("WARNING: rejected %d outliers\n", outliers);
  return outliers;
}

}  // namespace tessel
