#include "headset/eye_inverse.h"

#include "distortion/inverse_model.h"

#include <cstdio>

namespace tessel {

bool addInverseForEye(const char* eyeName, Distortion_Model& forward, float undistortR2Cutoff,
                      Distortion_Model& inverse) {
  if (isTrivialModel(forward)) {
    std::printf("No distortion model for the %s eye, nothing to invert.\n", eyeName);
    return true;
  }
  if (forward.r2max == Distortion_Model().r2max) {
    std::printf("WARNING:  No r2max, using undistort_r2_cutoff.\n");
    forward.r2max = static_cast<double>(undistortR2Cutoff);
  }
  if (!InvertDistortionModel(forward, inverse)) {
    std::printf("ERROR:  Inverse calculation failed.\n");
    return false;
  }
  return true;
}

}  // namespace tessel
