// The display mapping of a fit: which camera ray sees a display position.
//
// A display position X (display pixels, y down) goes through the fit's
// model to the seen pixel Pd (residual_models.h, display side), and the
// camera ray t = (tx, ty) is the one ProjectCameraRay sends to Pd: the
// projection with focus, projCtr and eyeRotate undone. A pair's residual is
// zero exactly when its camera ray is the mapped ray of its display point.
#pragma once

#include "calibration/display_fit.h"

namespace tessel {

// The seen pixel Pd of display position (X, Y).
void FitDisplaySide(const DisplayFit& fit, double X, double Y, double pixel[2]);

// The camera ray that ProjectCameraRay sends to the display pixel.
void FitRayOfDisplayPixel(const DisplayFit& fit, const double pixel[2], double ray[2]);

// Both: the mapped ray of display position (X, Y).
void FitMappedRay(const DisplayFit& fit, double X, double Y, double ray[2]);

// The display position (pixels, y down) of a pair's normalised display point.
void FitDisplayPosition(const DisplayFit& fit, const cv::Point2d& normalised, double& X, double& Y);

// The angle between two camera rays, radians.
double RayAngle(const double a[2], const double b[2]);

}  // namespace tessel
