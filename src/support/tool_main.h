// The start of every companion tool (tessel-rig, tessel-camera,
// tessel-compare): standard output unbuffered, SIGXFSZ ignored, the image
// library's threads limited to those the process can start, then the tool's
// command line run under the outermost guard.
#pragma once

#include "support/guarded_run.h"
#include "support/ordered_jobs.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tessel {

// Runs `run(args)` (returning the exit status) with the arguments after the
// program name, as described above.
template <typename Run>
int runToolMain(const char* toolName, int argc, char** argv, Run&& run) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ignoreFileSizeLimitSignal();
  limitLibraryThreadsToStartable();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return runGuarded(toolName, [&] { return run(args); });
}

}  // namespace tessel
