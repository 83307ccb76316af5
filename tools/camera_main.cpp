#include "camera_calibration/camera_tool.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return tessel::runCameraCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
