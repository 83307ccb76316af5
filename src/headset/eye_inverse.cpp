/*
 * Fits the inverse of one eye's green distortion in place, keeping the new inverse only when its
 * measured round trip stays within the check's pixel limit.
 */
#include "headset/eye_inverse.h"

#include "distortion/inverse_model.h"
#include "distortion/inverse_round_trip.h"

#include <cstdio>

namespace tessel {

bool addInverseForEye(const char* eyeName, Distortion_Model& forward, float undistortR2Cutoff,
                      const InverseCheck& check, Distortion_Model& inverse) {
  if (isTrivialModel(forward)) {
    std::printf("No distortion model for the %s eye, nothing to invert.\n", eyeName);
    return true;
  }
  // Comparing with a freshly constructed model's r2max finds a forward model still at the default;
  // forward is changed in place, so the record keeps the cutoff as its r2max.
  if (forward.r2max == Distortion_Model().r2max) {
    std::printf("WARNING:  No r2max, using undistort_r2_cutoff.\n");
    forward.r2max = static_cast<double>(undistortR2Cutoff);
  }
  // Copied so that a round-trip failure can restore the earlier inverse.
  const Distortion_Model previous = inverse;
  bool ok = InvertDistortionModel(forward, inverse);
  if (ok && !CheckInverseRoundTrip(forward, inverse, check.pixelsPerUnit, check.limitPixels)) {
    inverse = previous;
    ok = false;
  }
  if (!ok) std::printf("ERROR:  Inverse calculation failed.\n");
  return ok;
}

}  // namespace tessel
