#include "camera_calibration/camera_tool.h"
#include "support/guarded_run.h"
#include "support/ordered_jobs.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  tessel::ignoreFileSizeLimitSignal();
  // Parallel work asks for no more threads than the process can start.
  tessel::limitLibraryThreadsToStartable();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tessel::runGuarded("tessel-camera", [&] { return tessel::runCameraCommandLine(args); });
}
