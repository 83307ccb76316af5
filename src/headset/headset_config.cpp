/*
 * Defines the carried-member key names and resets a configuration by assigning a fresh one.
 */
#include "headset/headset_config.h"

namespace tessel {

const char* const kVendorDataKey = "vendor_data";
const char* const kFactoryDataKey = "factory_data";

void resetHeadsetConfig(HeadsetConfig& config) { config = HeadsetConfig(); }

}  // namespace tessel
