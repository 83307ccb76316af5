// Fit state: starting values, point pairs, centre, squared-radius range and
// the exported model.
#include "calibration/display_fit.h"

#include "calibration/residual_models.h"
#include "support/console.h"

#include <algorithm>
#include <cstdio>

namespace tessel {

void InitFit(DisplayFit& fit, int32_t width, int32_t height, const CameraIntrinsics& camera) {
  // Starting from a default-constructed fit drops any pairs, coefficients and loss settings left
  // from an earlier use.
  fit = DisplayFit();
  fit.width = width;
  fit.height = height;
  fit.camera = camera;
  fit.focus[0] = width / 2.0;
  fit.focus[1] = width / 2.0;
  fit.projCtr[0] = width / 2.0;
  fit.projCtr[1] = height / 2.0;
  for (double& angle : fit.eyeRotate) angle = 0.0001;
}

void AddPointPairs(DisplayFit& fit, const std::vector<cv::Point2d>& displayPoints,
                   const std::vector<cv::Point2d>& cameraPoints, const std::vector<int32_t>& ids) {
  // Pairs beyond the shorter point list are skipped, and an ids list shorter than that gives id 0
  // to the rest.
  const size_t count = std::min(displayPoints.size(), cameraPoints.size());
  const double halfWidth = fit.width / 2.0;
  const double halfHeight = fit.height / 2.0;
  // Both axes are divided by W/2 to keep pixels square; with W 1920 and H 1080, pattern point
  // (1440, 270) becomes (0.5, 0.28125).
  const double scale = 2.0 / fit.width;
  const CameraIntrinsics& camera = fit.camera;
  // Pairs are appended, so several calls accumulate; reserving first avoids repeated growth.
  fit.displayPoints.reserve(fit.displayPoints.size() + count);
  fit.cameraPoints.reserve(fit.cameraPoints.size() + count);
  fit.dotIds.reserve(fit.dotIds.size() + count);
  for (size_t j = 0; j < count; ++j) {
    const cv::Point2d& s = displayPoints[j];
    const cv::Point2d& u = cameraPoints[j];
    // The pattern counts y upward; the normalised frame counts rows downward.
    fit.displayPoints.emplace_back((s.x - halfWidth) * scale, -(s.y - halfHeight) * scale);
    // Camera points become ray slopes: offset from the principal point over focal length, e.g. u.x
    // 1100, center_x 1000, focal_x 800 gives 0.125.
    fit.cameraPoints.emplace_back((u.x - camera.center_x) / camera.focal_x, (u.y - camera.center_y) / camera.focal_y);
    fit.dotIds.push_back(j < ids.size() ? ids[j] : 0);
  }
}

void ClearPointPairs(DisplayFit& fit) {
  fit.displayPoints.clear();
  fit.cameraPoints.clear();
  fit.dotIds.clear();
}

void FitCenter(const DisplayFit& fit, double center[2]) {
  DistortionCenterFromProjCtr(fit.projCtr, fit.width, fit.height, center);
}

void ComputeR2Range(DisplayFit& fit) {
  double center[2];
  FitCenter(fit, center);
  // With no display points the range stays (999, 0); if every point lies farther than r2 999, the
  // minimum stays 999.
  double minR2 = 999.0;
  double maxR2 = 0.0;
  for (const cv::Point2d& p : fit.displayPoints) {
    const double dx = p.x - center[0];
    const double dy = p.y - center[1];
    const double r2 = dx * dx + dy * dy;
    minR2 = std::min(minR2, r2);
    maxR2 = std::max(maxR2, r2);
  }
  fit.minR2 = minR2;
  fit.maxR2 = maxR2;
  consolePrintf("min, max R2 is:  %f  %f\n", fit.minR2, fit.maxR2);
}

// The centre is recomputed from projCtr, so it matches the residuals' centre at the current
// parameters; all kDistortionCoeffCount coefficients are copied, whatever the kind reads.
void ExportChannelModel(const DisplayFit& fit, Distortion_Model& model) {
  model.type = fit.kind;
  model.nSplineCtrlPts = fit.nSplineCtrlPts;
  model.r2max = fit.r2max;
  FitCenter(fit, model.center);
  std::copy(fit.coeffs, fit.coeffs + kDistortionCoeffCount, model.coeffs);
}

}  // namespace tessel
