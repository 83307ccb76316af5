// tessel-rig checkerboards --output DIR [options]: photographs of a
// checkerboard through a known camera, for checking the camera calibration
// (tessel-camera calibrate) against the truth.
#pragma once

#include "rig/rig_checkerboard.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct RigCheckerboardCommand {
  std::string output;
  std::string cameraPath;  // empty: the built-in camera
  CheckerboardSpec board;
  int32_t randomViews = 0;  // 0: the default views; otherwise this many drawn from the seed
  int32_t threads = 0;
  RigRenderOptions options;
  bool help = false;
};

// Parse the arguments after the command word; false with the reason in
// `error`.
bool parseRigCheckerboardArguments(const std::vector<std::string>& args, RigCheckerboardCommand& command,
                                   std::string& error);

// 0 on success, 1 on failure (after an error line).
int runRigCheckerboards(const RigCheckerboardCommand& command);

const char* rigCheckerboardUsageText();

}  // namespace tessel
