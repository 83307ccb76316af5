// The command line of tessel-rig, the virtual capture rig:
//   tessel-rig render --output DIR [options]
//   tessel-rig compare --config FILE [options]
//   tessel-rig checkerboards --output DIR [options]
//   tessel-rig camera-compare --camera FILE --truth FILE [--poses FILE]
//   tessel-rig --help, tessel-rig <command> --help, tessel-rig --version
// Exit status: 0 done, 1 failed, 2 the command line is wrong.
#pragma once

#include "rig/rig_commands.h"

#include <string>
#include <vector>

namespace tessel {

const char* rigUsageText();

// The whole program: dispatch, usage and exit status.
int runRigCommandLine(const std::vector<std::string>& args);

}  // namespace tessel
