// Removal of point pairs whose residual is far above the rest.
#include "calibration/display_fit.h"

#include "calibration/residual_models.h"

#include <cmath>
#include <cstdio>

namespace tessel {

int32_t RejectOutliers(DisplayFit& fit, int32_t maxOutliers, double threshold) {
  std::vector<cv::Point2d> keptDisplay;
  std::vector<cv::Point2d> keptCamera;
  keptDisplay.reserve(fit.displayPoints.size());
  keptCamera.reserve(fit.cameraPoints.size());
  int32_t outliers = 0;
  for (size_t j = 0; j < fit.displayPoints.size(); ++j) {
    const double displayPt[2] = {fit.displayPoints[j].x, fit.displayPoints[j].y};
    const double cameraPt[2] = {fit.cameraPoints[j].x, fit.cameraPoints[j].y};
    const Resid_FocusPctrEyeCoeffsDctr<PolyDistorter> residual(fit.kind, fit.nSplineCtrlPts, fit.r2max, displayPt,
                                                               cameraPt, fit.width, fit.height);
    double r[2];
    residual(fit.focus, fit.projCtr, fit.eyeRotate, fit.coeffs, r);
    const double error = std::sqrt(r[0] * r[0] + r[1] * r[1]);
    // Written so that an error that is not a number counts as an outlier.
    if (error <= threshold) {
      keptDisplay.push_back(fit.displayPoints[j]);
      keptCamera.push_back(fit.cameraPoints[j]);
    } else {
      ++outliers;
    }
  }
  if (outliers == 0) return 0;
  if (outliers > maxOutliers) {
    std::printf("WARNING: found too many outliers to reject ( %d vs %d )\n", outliers, maxOutliers);
    return outliers;
  }
  fit.displayPoints.swap(keptDisplay);
  fit.cameraPoints.swap(keptCamera);
  std::printf("WARNING: rejected %d outliers\n", outliers);
  return outliers;
}

}  // namespace tessel
