/*
 * Entry point for tessel-camera, passing arguments to the shared tool runner.
 */
#include "camera_calibration/camera_tool.h"
#include "support/tool_main.h"

int main(int argc, char** argv) {
  return tessel::runToolMain("tessel-camera", argc, argv, tessel::runCameraCommandLine);
}
