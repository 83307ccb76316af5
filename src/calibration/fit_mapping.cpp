/*
 * Maps a display position through the fit's distortion model to the seen pixel, then undoes the
 * projection to get the camera ray that sees it. FitMappedRay chains the two steps.
 * FitDisplayPosition turns a pair's normalised point into display pixels, and RayAngle compares
 * two rays.
 */
#include "calibration/fit_mapping.h"

#include "calibration/residual_models.h"
#include "geometry/panel_units.h"
#include "geometry/vector_math.h"

#include <ceres/rotation.h>

#include <cmath>

namespace tessel {

void FitDisplaySide(const DisplayFit& fit, double X, double Y, double pixel[2]) {
  double displayPt[2];
  // The distortion model works on panel coordinates, not raw display pixels.
  panelFromDisplayPixel(X, Y, fit.width, fit.height, displayPt[0], displayPt[1]);
  DistortDisplayPoint(fit.kind, fit.nSplineCtrlPts, fit.r2max, fit.width, fit.height, displayPt,
                      fit.projCtr, fit.coeffs, pixel);
}

void FitRayOfDisplayPixel(const DisplayFit& fit, const double pixel[2], double ray[2]) {
  // The eye's ray in its y-up frame looking along -z, turned back into the
  // camera's frame.
  const double eye[3] = {(pixel[0] - fit.projCtr[0]) / fit.focus[0], -(pixel[1] - fit.projCtr[1]) / fit.focus[1], -1.0};
  // The negated angle-axis vector is the inverse rotation.
  const double back[3] = {-fit.eyeRotate[0], -fit.eyeRotate[1], -fit.eyeRotate[2]};
  double q[3];
  ceres::AngleAxisRotatePoint(back, eye, q);
  // With q = s (tx, -ty, -1) for some s > 0, these divisions give back (tx, ty), the form RayAngle
  // rebuilds.
  ray[0] = q[0] / -q[2];
  ray[1] = q[1] / q[2];
}

void FitMappedRay(const DisplayFit& fit, double X, double Y, double ray[2]) {
  double pixel[2];
  FitDisplaySide(fit, X, Y, pixel);
  FitRayOfDisplayPixel(fit, pixel, ray);
}

void FitDisplayPosition(const DisplayFit& fit, const cv::Point2d& normalised, double& X, double& Y) {
  X = (normalised.x + 1.0) * fit.width / 2.0;
  // Both axes scale by half the width, keeping pixels square. For width 1920 and height 1080: x =
  // -1 gives 0, x = 1 gives 1920, and y = 0 gives 540.
  Y = normalised.y * fit.width / 2.0 + fit.height / 2.0;
}

double RayAngle(const double a[2], const double b[2]) {
  // Directions (tx, -ty, -1).
  return angleBetween({a[0], -a[1], -1.0}, {b[0], -b[1], -1.0});
}

}  // namespace tessel
