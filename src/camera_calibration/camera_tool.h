// The command line of tessel-camera, which calibrates the capture camera:
//   tessel-camera calibrate --board COLSxROWS --square MM --output FILE [options] PHOTO...
//   tessel-camera import FILE --output FILE
//   tessel-camera --help | --version | --options
//   tessel-camera <command> --help | --options (the options, one a line)
// Options are "--name value" or "--name=value". Exit status: 0 done,
// 1 failed, 2 the command line is wrong.
#pragma once

#include "camera_calibration/board_corners.h"

#include <string>
#include <vector>

namespace tessel {

struct CameraCalibrateCommand {
  BoardGeometry board;
  std::string output;      // the camera file
  std::string reportPath;  // empty: beside the camera file
  std::string plotPath;    // empty: beside the camera file
  std::vector<std::string> photos;
  bool help = false;
  bool options = false;  // list the options instead
};

struct CameraImportCommand {
  std::string input;
  std::string output;
  bool help = false;
  bool options = false;  // list the options instead
};

// Parse the arguments after the command word. False with the reason in
// `error` (not checked beyond the options when help or the option list is
// asked for).
bool parseCameraCalibrateArguments(const std::vector<std::string>& args, CameraCalibrateCommand& command,
                                   std::string& error);
bool parseCameraImportArguments(const std::vector<std::string>& args, CameraImportCommand& command,
                                std::string& error);

// The report and plot written beside a camera file: "DIR/camera.json"
// gives "DIR/camera_report.json" and "DIR/camera_coverage.png".
std::string besideCameraFile(const std::string& cameraPath, const std::string& suffix);

// Run a parsed command; 0 on success, 1 on failure (after an error line).
int runCameraCalibrate(const CameraCalibrateCommand& command);
int runCameraImport(const CameraImportCommand& command);

const char* cameraUsageText();
const char* cameraCalibrateUsageText();
const char* cameraImportUsageText();

// The whole program: dispatch, usage and exit status.
int runCameraCommandLine(const std::vector<std::string>& args);

}  // namespace tessel
