// The device classes and eye names of a headset configuration.
#pragma once

#include <cstdint>
#include <string>

namespace tessel {

enum DeviceClass : int32_t {
  DEVICE_CLASS_UNKNOWN = 0,
  DEVICE_CLASS_HMD = 1,
  DEVICE_CLASS_CONTROLLER = 2,
  DEVICE_CLASS_GENERIC_TRACKER = 3,
  DEVICE_CLASS_TRACKING_REFERENCE = 4,
};

enum Eye : int32_t {
  EYE_LEFT = 0,
  EYE_RIGHT = 1,
  EYE_COUNT = 2,
};

// "unknown", "hmd", "controller", "generic_tracker", "tracking_reference";
// "unknown" for any value outside 1..4.
const char* deviceClassToString(DeviceClass deviceClass);
// Compares ignoring ASCII case; any other text gives DEVICE_CLASS_UNKNOWN.
DeviceClass deviceClassFromString(const std::string& text);

// "eEYE_LEFT", "eEYE_RIGHT", "eNUM_EYES". Any other value is reported through
// the assertion channel and gives "Unknown".
const char* eyeToString(Eye eye);
// Accepts "eEYE_LEFT", "eEYE_L", "eEYE_FIRST" (left), "eEYE_RIGHT", "eEYE_R"
// (right) and "eNUM_EYES", ignoring ASCII case; any other text gives left.
Eye eyeFromString(const std::string& text);

}  // namespace tessel
