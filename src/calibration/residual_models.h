// Residual models of the display calibration.
//
// A dot drawn at a known display position is seen by the camera at the eye.
// Two routes must reach the same display pixel:
//   display side  the pattern position, normalised, carried through the lens
//                 distortion model about the centre d derived from projCtr
//                 and converted back to display pixels (y down, image rows);
//   camera side   the normalised camera ray, rotated by eyeRotate and
//                 projected with focus and projCtr (ProjectCameraRay).
// The residual is display side minus camera side, in display pixels.
//
// Observations (prepared by the fit):
//   displayPt  (xn, yn) = ((sx - w/2) 2/w, -(sy - h/2) 2/w), the pattern
//              position (y up) in panel units, y down, width spanning 2;
//   cameraPt   (tx, ty) = ((u - center_x)/focal_x, (v - center_y)/focal_y),
//              the undistorted image position as a ray tangent, y down.
// Parameter blocks:
//   focus      (fx, fy)   scale from ray tangent to display pixels
//   projCtr    (px, py)   display pixel on the view axis (y down); also the
//                         distortion centre d = ((px - w/2) 2/w, (py - h/2) 2/w)
//   eyeRotate  angle-axis rotation applied to the camera ray, radians
//   coeffs     the 16 distortion coefficients
//
// The functors carry in their type the distorter by which the solver knows
// them, PolyDistorter: DistortPoint for the scalar type at hand, the only
// one. They are evaluated through ceres::AutoDiffCostFunction; with
// T = double the same formulas give the plain residual. The clamp of the radial argument is never
// applied while fitting. Each functor keeps copies of everything it needs.
#pragma once

#include "distortion/distort_point.h"
#include "geometry/panel_units.h"

#include <ceres/autodiff_cost_function.h>
#include <ceres/rotation.h>

#include <cstdint>
#include <type_traits>

namespace tessel {

// The camera ray (tx, ty) seen from the eye, rotated by eyeRotate and
// projected to a display pixel (y down). The rotation acts in a y-up frame
// looking along -z; without rotation the result is (fx tx + px, fy ty + py).
template <typename T>
void ProjectCameraRay(const T* focus, const T* projCtr, const T* eyeRotate, const T* cameraPt, T* pixel) {
  const T ray[3] = {cameraPt[0], -cameraPt[1], T(-1.0)};
  T rotated[3];
  ceres::AngleAxisRotatePoint(eyeRotate, ray, rotated);
  const T X = rotated[0];
  const T Y = -rotated[1];
  const T Z = -rotated[2];
  pixel[0] = focus[0] * X / Z + projCtr[0];
  pixel[1] = focus[1] * Y / Z + projCtr[1];
}

// The distortion centre in panel units, from the projection centre in
// display pixels: ((px - w/2) 2/w, (py - h/2) 2/w). Both are y down, so there
// is no sign change.
template <typename T>
void DistortionCenterFromProjCtr(const T* projCtr, int32_t panelWidth, int32_t panelHeight, T* center) {
  panelFromDisplayPixel(projCtr[0], projCtr[1], panelWidth, panelHeight, center[0], center[1]);
}

// The display side: the normalised pattern point carried through the model
// about the centre derived from projCtr, back in display pixels (y down).
// An undistorted point (sx, sy) lands on (sx, h - sy).
template <typename T>
void DistortDisplayPoint(Distortion_Type type, int32_t nSplineCtrlPts, double r2max, int32_t panelWidth,
                         int32_t panelHeight, const double* displayPt, const T* projCtr, const T* coeffs,
                         T* pixel) {
  T center[2];
  DistortionCenterFromProjCtr(projCtr, panelWidth, panelHeight, center);
  T x(displayPt[0]);
  T y(displayPt[1]);
  DistortPoint(type, nSplineCtrlPts, false, x, y, coeffs, center, r2max);
  displayPixelFromPanel(x, y, panelWidth, panelHeight, pixel[0], pixel[1]);
}

// All four blocks vary: focus (2), projCtr (2), eyeRotate (3), coeffs (16).
template <typename Distorter>
struct Resid_FocusPctrEyeCoeffsDctr {
  static_assert(std::is_same<Distorter, PolyDistorter>::value, "DistortPoint is the only distorter");

  Resid_FocusPctrEyeCoeffsDctr(Distortion_Type type, int32_t nSplineCtrlPts, double r2max, const double* displayPt,
                               const double* cameraPt, int32_t panelWidth, int32_t panelHeight)
      : type(type),
        nSplineCtrlPts(nSplineCtrlPts),
        r2max(r2max),
        displayPt{displayPt[0], displayPt[1]},
        cameraPt{cameraPt[0], cameraPt[1]},
        panelWidth(panelWidth),
        panelHeight(panelHeight) {}

  template <typename T>
  bool operator()(const T* const focus, const T* const projCtr, const T* const eyeRotate, const T* const coeffs,
                  T* residuals) const {
    T distorted[2];
    DistortDisplayPoint(type, nSplineCtrlPts, r2max, panelWidth, panelHeight, displayPt, projCtr, coeffs, distorted);
    const T ray[2] = {T(cameraPt[0]), T(cameraPt[1])};
    T projected[2];
    ProjectCameraRay(focus, projCtr, eyeRotate, ray, projected);
    residuals[0] = distorted[0] - projected[0];
    residuals[1] = distorted[1] - projected[1];
    return true;
  }

  static ceres::CostFunction* Create(Distortion_Type type, int32_t nSplineCtrlPts, double r2max,
                                     const double* displayPt, const double* cameraPt, int32_t panelWidth,
                                     int32_t panelHeight) {
    return new ceres::AutoDiffCostFunction<Resid_FocusPctrEyeCoeffsDctr, 2, 2, 2, 3, 16>(
        new Resid_FocusPctrEyeCoeffsDctr(type, nSplineCtrlPts, r2max, displayPt, cameraPt, panelWidth,
                                         panelHeight));
  }

  Distortion_Type type;
  int32_t nSplineCtrlPts;
  double r2max;
  double displayPt[2];
  double cameraPt[2];
  int32_t panelWidth;
  int32_t panelHeight;
};

// Only coeffs (16) varies; focus, projCtr and eyeRotate are fixed copies
// taken when the functor is built. The distortion centre still follows the
// fixed projCtr.
template <typename Distorter>
struct Resid_Coeffs {
  Resid_Coeffs(Distortion_Type type, int32_t nSplineCtrlPts, double r2max, const double* displayPt,
               const double* cameraPt, int32_t panelWidth, int32_t panelHeight, const double* focus,
               const double* projCtr, const double* eyeRotate)
      : full(type, nSplineCtrlPts, r2max, displayPt, cameraPt, panelWidth, panelHeight),
        focus{focus[0], focus[1]},
        projCtr{projCtr[0], projCtr[1]},
        eyeRotate{eyeRotate[0], eyeRotate[1], eyeRotate[2]} {}

  template <typename T>
  bool operator()(const T* const coeffs, T* residuals) const {
    const T f[2] = {T(focus[0]), T(focus[1])};
    const T p[2] = {T(projCtr[0]), T(projCtr[1])};
    const T r[3] = {T(eyeRotate[0]), T(eyeRotate[1]), T(eyeRotate[2])};
    return full(f, p, r, coeffs, residuals);
  }

  static ceres::CostFunction* Create(Distortion_Type type, int32_t nSplineCtrlPts, double r2max,
                                     const double* displayPt, const double* cameraPt, int32_t panelWidth,
                                     int32_t panelHeight, const double* focus, const double* projCtr,
                                     const double* eyeRotate) {
    return new ceres::AutoDiffCostFunction<Resid_Coeffs, 2, 16>(new Resid_Coeffs(
        type, nSplineCtrlPts, r2max, displayPt, cameraPt, panelWidth, panelHeight, focus, projCtr, eyeRotate));
  }

  // The model, the observation and the panel size.
  Resid_FocusPctrEyeCoeffsDctr<Distorter> full;
  double focus[2];
  double projCtr[2];
  double eyeRotate[3];
};

}  // namespace tessel
