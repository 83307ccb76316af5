/*
 * Maps device classes and eyes to and from the names in the configuration file. Reading ignores
 * ASCII case and falls back to unknown or left.
 */
#include "headset/headset_names.h"

#include "support/strings.h"

namespace tessel {

namespace {

// Indexed by DeviceClass value; kDeviceClassCount must equal the number of names.
const char* const kDeviceClassNames[] = {"unknown", "hmd", "controller", "generic_tracker", "tracking_reference"};
constexpr int kDeviceClassCount = 5;

struct EyeName {
  const char* name;
  Eye eye;
};

// Several spellings per eye are accepted on reading, but eyeToString writes back only the first
// one of each.
const EyeName kEyeNamesRead[] = {
    {"eEYE_LEFT", EYE_LEFT},   {"eEYE_L", EYE_LEFT},  {"eEYE_FIRST", EYE_LEFT},
    {"eEYE_RIGHT", EYE_RIGHT}, {"eEYE_R", EYE_RIGHT}, {"eNUM_EYES", EYE_COUNT},
};

}  // namespace

const char* deviceClassToString(DeviceClass deviceClass) {
  // Both 0 and any out-of-range value map to index 0.
  if (deviceClass < 1 || deviceClass >= kDeviceClassCount) return kDeviceClassNames[0];
  return kDeviceClassNames[deviceClass];
}

DeviceClass deviceClassFromString(const std::string& text) {
  // Starts at 1, so the text "unknown" reaches DEVICE_CLASS_UNKNOWN through the fallback below.
  for (int value = 1; value < kDeviceClassCount; ++value) {
    if (equalsIgnoreCase(text, kDeviceClassNames[value])) return static_cast<DeviceClass>(value);
  }
  return DEVICE_CLASS_UNKNOWN;
}

const char* eyeToString(Eye eye) {
  switch (eye) {
    case EYE_LEFT:
      return "eEYE_LEFT";
    case EYE_RIGHT:
      return "eEYE_RIGHT";
    case EYE_COUNT:
      return "eNUM_EYES";
  }
  return "Unknown";
}

Eye eyeFromString(const std::string& text) {
  for (const EyeName& entry : kEyeNamesRead) {
    if (equalsIgnoreCase(text, entry.name)) return entry.eye;
  }
  return EYE_LEFT;
}

}  // namespace tessel
