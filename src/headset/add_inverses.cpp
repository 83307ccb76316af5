/*
 * Runs the /addinverses operation through updateHeadsetConfig, which hands the loaded
 * configuration to addInverseToEachEye and saves only when that callback returns true.
 */
#include "headset/add_inverses.h"

#include "distortion/inverse_round_trip.h"
#include "headset/eye_inverse.h"
#include "headset/headset_config_update.h"

#include <cstdio>

namespace tessel {

namespace {

bool addInverseToEachEye(HeadsetConfig& config) {
  const char* const eyeNames[EYE_COUNT] = {"left", "right"};
  // Both eyes share one round-trip check, scaled by half the eye target width in pixels.
  const InverseCheck check{0.5 * config.device.eye_target_width_in_pixels, kDefaultInverseRoundTripLimit};
  for (int eye = EYE_LEFT; eye <= EYE_RIGHT; ++eye) {
    EyeConfig& record = config.eyes[eye];
    if (!addInverseForEye(eyeNames[eye], record.distortion, record.undistort_r2_cutoff, check,
                          record.inverse_distortion)) {
      // The first failing eye stops the loop, so after a left-eye failure the right eye is not
      // tried and nothing is saved.
      return false;
    }
  }
  return true;
}

}  // namespace

bool addInverses(const std::string& hmdConfigPath) {
  const char* path = hmdConfigPath.c_str();
  std::printf("Reading HMD configuration from:  %s\n", path);
  if (!updateHeadsetConfig(hmdConfigPath, addInverseToEachEye)) return false;
  std::printf("\nSaved HMD calibration file:  %s\n\n", path);
  return true;
}

}  // namespace tessel
