// Pictures of a comparison with the ground truth, for an engineer to look
// at: per channel the error vector field over the display, and the radial
// profile of the distortion, calibrated against true.
#pragma once

#include "rig/rig_compare.h"

#include <string>
#include <vector>

namespace tessel {

// Writes "rig_errors_red.png", "rig_errors_green.png", "rig_errors_blue.png"
// and "rig_radial_profile.png" into the directory (made when missing) and
// appends their paths to `written`. False, with an error line, when the
// directory cannot be made or an image cannot be written.
bool writeRigComparisonPlots(const RigComparison& comparison, const RigTruth& truth, const std::string& directory,
                             std::vector<std::string>& written);

}  // namespace tessel
