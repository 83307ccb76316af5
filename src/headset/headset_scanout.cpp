/*
 * Decides whether both eyes already place their colour channels on the panel. When they do not, it
 * fills in the Sorrel panel's built-in placement through makeScanoutScaling.
 */
#include "headset/headset_scanout.h"

#include <cstdio>

namespace tessel {

namespace {

constexpr int32_t kSorrelEyeSize = 2160;
constexpr int32_t kSorrelRedInset = 3;
constexpr int32_t kSorrelBlueInset = 6;

}  // namespace

bool isScanoutScalingActive(const HeadsetConfig& config) {
  return isScanoutActive(config.eyes[EYE_LEFT].scanout_scaling) && isScanoutActive(config.eyes[EYE_RIGHT].scanout_scaling);
}

bool applySorrelScanoutDefaults(HeadsetConfig* config) {
  if (!config) return false;
  // Only when both eyes are active is the record left alone; a record with just one active eye has
  // both eyes overwritten.
  if (isScanoutScalingActive(*config)) return true;
  std::printf("Using Sorrel default scanout scaling %d %d\n", kSorrelRedInset, kSorrelBlueInset);
  // The left eye starts at x 0 and the right eye at x 2160, so the two 2160-pixel regions span
  // 4320 pixels side by side.
  config->eyes[EYE_LEFT].scanout_scaling =
      makeScanoutScaling(ScanoutRect{0, 0, kSorrelEyeSize, kSorrelEyeSize}, kSorrelRedInset, kSorrelBlueInset);
  config->eyes[EYE_RIGHT].scanout_scaling = makeScanoutScaling(
      ScanoutRect{kSorrelEyeSize, 0, kSorrelEyeSize, kSorrelEyeSize}, kSorrelRedInset, kSorrelBlueInset);
  return true;
}

}  // namespace tessel
