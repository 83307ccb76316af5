// The per-point listing of a fit.
#include "calibration/display_fit.h"

#include "calibration/residual_models.h"
#include "support/text_files.h"

#include <cstdio>

namespace tessel {

// Writes one text line per pair with eight columns: display x y, camera x y, the display point
// through the distortion model, and the camera ray projected onto the display.
bool WriteSolvePoints(const DisplayFit& fit, const std::string& path) {
  std::string text;
  // The 96 characters per line only size the reservation; longer lines just grow the string.
  text.reserve(fit.displayPoints.size() * 96);
  // Eight %f fields of any double fit: at most 317 characters each.
  char line[2600];
  for (size_t j = 0; j < fit.displayPoints.size(); ++j) {
    const double displayPt[2] = {fit.displayPoints[j].x, fit.displayPoints[j].y};
    // cameraPoints is read at the display index, so it must hold at least as many points as
    // displayPoints.
    const double cameraPt[2] = {fit.cameraPoints[j].x, fit.cameraPoints[j].y};
    double distorted[2];
    DistortDisplayPoint(fit.kind, fit.nSplineCtrlPts, fit.r2max, fit.width, fit.height, displayPt,
                        fit.projCtr, fit.coeffs, distorted);
    double projected[2];
    ProjectCameraRay(fit.focus, fit.projCtr, fit.eyeRotate, cameraPt, projected);
    // snprintf never writes past the buffer of line.
    std::snprintf(line, sizeof line, "%f  %f  %f  %f  %f  %f  %f  %f\n", displayPt[0], displayPt[1], cameraPt[0],
                  cameraPt[1], distorted[0], distorted[1], projected[0], projected[1]);
    text += line;
  }
  return writeTextFile(path, text);
}

}  // namespace tessel
