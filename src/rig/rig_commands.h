// tessel-rig's render and compare commands, run from their parsed options.
#pragma once

#include "rig/rig_command_options.h"

namespace tessel {

// Photographs the scene into the output directory and prints how to
// calibrate from it; 0 on success, 1 on failure (after an error line).
int runRigRender(const RigRenderCommand& command);

// Measures the calibrated eye of the configuration against the truth; 0 on
// success, 1 on failure (after an error line).
int runRigCompare(const RigCompareCommand& command);

}  // namespace tessel
