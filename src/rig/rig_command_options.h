// The options of tessel-rig's render and compare commands: the records they
// are parsed into, the parsing, and the help texts, whose defaults are read
// from the records. Options are "--name value" or "--name=value"; a repeated
// option keeps its last value.
#pragma once

#include "rig/rig_compare.h"
#include "rig/rig_directory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct RigRenderCommand {
  std::string output;
  std::string patternPath;  // empty: a dart-throwing pattern of `dots` dots
  std::string truthPath;    // empty: the built-in eye
  std::string cameraPath;   // empty: the built-in camera
  int32_t dots = kDefaultRigDotCount;
  int32_t edgeCut = 0;      // camera pixels cut from every side of the view
  int32_t threads = 0;      // 0: as many as the machine has
  std::string occluder;     // "X0,Y0,X1,Y1" as given, read into options.occluder
  RigRenderOptions options;
  RigCalibrationSetup setup;
  bool help = false;
};

struct RigCompareCommand {
  std::string config;     // the calibrated headset configuration
  std::string eye = "left";
  std::string truthPath;  // empty: the built-in eye
  std::string plots;      // empty: no plots
  double step = kRigCompareStep;
  bool help = false;
};

// Parse the arguments after the command word. False with the reason in
// `error` for an unknown option, a missing or malformed value, or a missing
// required option (not checked when help is asked for).
bool parseRigRenderArguments(const std::vector<std::string>& args, RigRenderCommand& command, std::string& error);
bool parseRigCompareArguments(const std::vector<std::string>& args, RigCompareCommand& command, std::string& error);

const char* rigRenderUsageText();
const char* rigCompareUsageText();

}  // namespace tessel
