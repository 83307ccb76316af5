// Printout of a fit's parameter blocks and model.
#include "calibration/display_fit.h"

#include "distortion/distortion_type.h"
#include "support/console.h"

#include <cstdio>

namespace tessel {

// Prints focus, projection center and eye rotation on one line. Then come the distortion model's
// name, the center FitCenter derives, and each coefficient on its own line.
void PrintFit(const DisplayFit& fit) {
  consolePrintf("focus: ( %f , %f )  projCtr: ( %f , %f )  eyeRotate: ( %f , %f , %f )\n", fit.focus[0], fit.focus[1],
              fit.projCtr[0], fit.projCtr[1], fit.eyeRotate[0], fit.eyeRotate[1], fit.eyeRotate[2]);
  double center[2];
  FitCenter(fit, center);
  consolePrintf("distortion:\n");
  consolePrintf("    model  %s\n", DistortionTypeToString(fit.kind));
  consolePrintf("    center  %f  %f\n", center[0], center[1]);
  consolePrintf("    coeffs\n");
  for (double k : fit.coeffs) consolePrintf("        %f\n", k);
}

}  // namespace tessel
