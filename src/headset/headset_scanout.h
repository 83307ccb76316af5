// Scanout scaling of a whole headset: both eyes' channel placement, and the
// built-in placement of the Sorrel headset's panel.
#pragma once

#include "headset/headset_config.h"

namespace tessel {

// True when both eyes' scanout scaling is active.
bool isScanoutScalingActive(const HeadsetConfig& config);

// When the configuration does not already place both eyes, prints "Using
// Sorrel default scanout scaling 3 6" and places them as on the Sorrel
// panel: two 2160 x 2160 regions side by side, the red source region shrunk
// by 3 pixels and the blue destination region by 6 on every side. Changes
// the record only; false when there is no configuration.
bool applySorrelScanoutDefaults(HeadsetConfig* config);

}  // namespace tessel
