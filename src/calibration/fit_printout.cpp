// Printout of a fit's parameter blocks and model.
#include "calibration/display_fit.h"

#include "distortion/distortion_type.h"

#include <cstdio>

namespace tessel {

void PrintFit(const DisplayFit& fit) {
  std::printf("focus: ( %f , %f )  projCtr: ( %f , %f )  eyeRotate: ( %f , %f , %f )\n", fit.focus[0], fit.focus[1],
              fit.projCtr[0], fit.projCtr[1], fit.eyeRotate[0], fit.eyeRotate[1], fit.eyeRotate[2]);
  double center[2];
  FitCenter(fit, center);
  std::printf("distortion:\n");
  std::printf("    model  %s\n", DistortionTypeToString(fit.kind));
  std::printf("    center  %f  %f\n", center[0], center[1]);
  std::printf("    coeffs\n");
  for (double k : fit.coeffs) std::printf("        %f\n", k);
}

}  // namespace tessel
