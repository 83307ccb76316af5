// tessel-rig checkerboards --output DIR [options]: photographs of a
// checkerboard through a known camera, for checking the camera calibration
// (tessel-camera calibrate) against the truth; tessel-rig camera-compare
// does the checking.
#pragma once

#include "rig/rig_checkerboard.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct RigCheckerboardCommand {
  std::string output;
  std::string cameraPath;  // empty: the built-in camera
  CheckerboardLayout board;
  int32_t randomViews = 0;  // 0: the default views; otherwise this many drawn from the seed
  int32_t threads = 0;
  RigRenderOptions options;
  bool help = false;
  bool listOptions = false;  // --options: the option names are listed, nothing is run
};

// Parse the arguments after the command word; false with the reason in
// `error`.
bool parseRigCheckerboardArguments(const std::vector<std::string>& args, RigCheckerboardCommand& command,
                                   std::string& error);

// 0 on success, 1 on failure (after an error line).
int runRigCheckerboards(const RigCheckerboardCommand& command);

const char* rigCheckerboardUsageText();

// tessel-rig camera-compare --camera FILE --truth FILE [--poses FILE]: a
// calibrated camera against the true one.
struct RigCameraCompareCommand {
  std::string camera;
  std::string truth;
  std::string poses;  // empty: the whole sensor only
  bool help = false;
  bool listOptions = false;  // --options: the option names are listed, nothing is run
};
bool parseRigCameraCompareArguments(const std::vector<std::string>& args, RigCameraCompareCommand& command,
                                    std::string& error);
int runRigCameraCompare(const RigCameraCompareCommand& command);
const char* rigCameraCompareUsageText();

}  // namespace tessel
