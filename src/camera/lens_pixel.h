// The camera's lens as a per-pixel kernel: where in the distorted image a
// normalised undistorted point is seen, with the model kind fixed at compile
// time so that the per-pixel loops that build on it carry no dispatch.
#pragma once

#include "camera/camera_intrinsics.h"
#include "distortion/distort_point.h"

namespace tessel {

// Kind is the model's kind as a constant, or -1 to read it from the model.
// Both give bit-identical results: the arithmetic is the same.
template <int Kind>
struct LensPixel {
  Distortion_Model model;
  double focalX;
  double focalY;
  double cxd;  // principal point in distorted-image pixels
  double cyd;

  // (px, py) = (cxd + focal_x xd, cyd + focal_y yd), (xd, yd) the model's
  // image of (xn, yn).
  __attribute__((always_inline, flatten)) void operator()(double xn, double yn, double& px, double& py) const {
    const Distortion_Type kind = Kind < 0 ? model.type : Distortion_Type(Kind);
    DistortPoint(kind, model.nSplineCtrlPts, model.clampR2, xn, yn, model.coeffs, model.center, model.r2max);
    px = focalX * xn + cxd;
    py = focalY * yn + cyd;
  }
};

namespace lens_pixel_detail {

template <int Kind, typename Fn>
void dispatch(const CameraIntrinsics& camera, double cxd, double cyd, Fn& fn) {
  if constexpr (Kind > DISTORT_BSPLINE) {
    fn(LensPixel<-1>{camera.distort, camera.focal_x, camera.focal_y, cxd, cyd});
  } else if (camera.distort.type == Kind) {
    fn(LensPixel<Kind>{camera.distort, camera.focal_x, camera.focal_y, cxd, cyd});
  } else {
    dispatch<Kind + 1>(camera, cxd, cyd, fn);
  }
}

}  // namespace lens_pixel_detail

// Calls fn(lens) once, with the LensPixel specialised for the camera's model
// kind (the generic one for kinds that leave points unchanged) and the
// given distorted-image principal point.
template <typename Fn>
void withLensPixel(const CameraIntrinsics& camera, double cxd, double cyd, Fn&& fn) {
  lens_pixel_detail::dispatch<DISTORT_POLY2_TANGENT>(camera, cxd, cyd, fn);
}

}  // namespace tessel
