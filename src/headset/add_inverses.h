// The /addinverses operation: fits the inverse distortion model of each eye
// of a headset configuration file and writes the file back.
#pragma once

#include <string>

namespace tessel {

// Reads the headset configuration at the path, adds the inverse model to the
// left eye and then the right eye (addInverseForEye; an eye without a forward
// model is left as it is; the round trip is held to
// kDefaultInverseRoundTripLimit on the scale of "eye_target_width_in_pixels") and saves the configuration to the same path with
// its revision raised by one. Prints its progress and every failure on
// standard output. The file is written only when every eye succeeded, and
// replaced atomically, so on any failure it stays as it was. The file is
// read, changed and saved under its lock (updateHeadsetConfig), so runs on
// the same file take turns. False on failure.
bool addInverses(const std::string& hmdConfigPath);

}  // namespace tessel
