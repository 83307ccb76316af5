// /bitcodecal: the display calibration of one eye, from a directory of
// photographs to an updated headset configuration file.
//
// Inputs:
//   image directory   the photographs (capture_loading.h) and the pattern
//                     they show, "dot_pattern.json"
//   camera directory  the camera calibration "<eyeball_camera>.json"
//   output directory  receives the per-point listings in "solvepts/<eye>"
//   hmd file          the headset configuration: read, updated for the
//                     eye, saved back with its revision raised by one
//   eye               "left" or "right", exactly
// The headset configuration is read and checked before any photograph: it
// must be an "hmd" device that describes the eye. Only the eye's intrinsics, colour models, undistortion cutoff, inverse
// model and (on request) eye-to-head rotation change. The configuration is
// replaced atomically and only at the very end: a run that fails leaves the
// file as it was. At that end the file is read again under its lock and only
// this eye's record is replaced, so runs calibrating the two eyes of one
// file at once both keep their results.
#pragma once

#include "calibration/calib_params.h"
#include "calibration/display_calibrator.h"
#include "dots/dot_pattern.h"
#include "headset/headset_config.h"

#include <functional>
#include <string>

namespace tessel {

// The whole run. Prints its progress and an error line for every failure.
bool RunBitCodeCalibration(const CalibParams& params, const std::string& imageDir, const std::string& cameraDir,
                           const std::string& outputDir, const std::string& hmdPath, const std::string& eye);

// Reads the headset configuration and checks that it can take the eye's
// calibration: an "hmd" device that describes the eye (0 left, 1 right).
// False, after an error line naming the file, otherwise.
bool LoadCalibratableHeadset(const std::string& hmdPath, int32_t eyeIndex, HeadsetConfig& config);

// Called for each processed channel as soon as its pairs are complete,
// while other channels' photographs are still being read: one channel at a
// time, in the order the channels are read (green first, then red and
// blue; on one thread red, green, blue), on any of the tool's threads. It
// may be called for a channel whose run then fails.
using ChannelIdentified = std::function<void(int32_t channel)>;

// Finds and identifies the dots of each processed channel (red, green, blue;
// green alone with green_only_calibration, whose pairs then serve all three)
// and fills the calibrator's point lists, emptied first; `identified`, when
// given, is called for each channel found. On more than one thread green's
// photographs are read first: the first fits need its pairs alone. The
// lines printed are those of reading the channels in order. False, after
// the error line, when a photograph cannot be read or prepared.
bool IdentifyChannelDots(DisplayCalibrator& calibrator, const std::string& imageDir, const DotPattern& pattern,
                         const ChannelIdentified& identified = nullptr);

}  // namespace tessel
