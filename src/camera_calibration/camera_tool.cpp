/*
 * Command-line front end of the camera tool. It dispatches the "calibrate" and "import"
 * subcommands, parses each one's long options into its command struct and runs it. Each option
 * table is built by a function bound to the command's fields, so one table serves both parsing and
 * the --options listing. Calibration finds the corners, calibrates, refines the corners through
 * the fitted lens and calibrates again. It then measures coverage and writes the camera file, the
 * coverage plot and the JSON report, in that order. Import converts the image library's
 * calibration file into a camera file.
 */
#include "camera_calibration/camera_tool.h"

#include "camera/camera_file.h"
#include "camera/camera_json.h"
#include "camera_calibration/camera_report.h"
#include "camera_calibration/opencv_camera_import.h"
#include "support/guarded_run.h"
#include "support/json_write.h"
#include "support/long_options.h"
#include "support/text_files.h"
#include "support/version.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <exception>

namespace tessel {

namespace {

// Exit codes match the usage text: 0 done, 1 failed, 2 wrong command line.
constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;

// Prints its own error line, so callers on failure need only return kStatusFailed.
bool writeCameraFile(const std::string& path, const CameraIntrinsics& camera) {
  if (writeTextFile(path, writeStyledJson(CameraIntrinsicsToJson(camera)))) return true;
  std::printf("ERROR:  Could not write the camera file ( %s ).\n", path.c_str());
  return false;
}

// Joins names for a warning sentence: {"left"} gives "left", {"left", "top"} gives "left and top",
// {"left", "right", "top"} gives "left, right and top", and an empty list gives "".
std::string joinWords(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  }
  return text;
}

}  // namespace

// Derives a sibling path by dropping a trailing ".json" from the file name and appending the
// suffix. For example, "out/camera.json" with "_report.json" gives "out/camera_report.json". A
// name with another extension keeps it, so "cam.yaml" gives "cam.yaml_report.json". The name must
// be longer than ".json" itself, so "dir/.json" keeps its whole name and becomes
// "dir/.json_report.json".
std::string besideCameraFile(const std::string& cameraPath, const std::string& suffix) {
  const std::string extension = ".json";
  std::string stem = cameraPath;
  const size_t slash = stem.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (stem.size() > nameStart + extension.size() &&
      stem.compare(stem.size() - extension.size(), extension.size(), extension) == 0) {
    stem.erase(stem.size() - extension.size());
  }
  return stem + suffix;
}

namespace {

// The option tables of the commands, which also answer --options.
std::vector<OptionRule> calibrateRules(CameraCalibrateCommand& command, std::string& boardText, double& square) {
  // The rules hold pointers into the command and into the caller's boardText and square, so the
  // table must not outlive them; board and square land in locals to be checked before they reach
  // the command.
  return {
      {"board", OptionRule::Text, &boardText},         {"square", OptionRule::Real, &square},
      {"output", OptionRule::Text, &command.output},   {"report", OptionRule::Text, &command.reportPath},
      {"plot", OptionRule::Text, &command.plotPath},   {"help", OptionRule::Flag, &command.help},
      {"options", OptionRule::Flag, &command.options},
  };
}

std::vector<OptionRule> importRules(CameraImportCommand& command) {
  return {
      {"output", OptionRule::Text, &command.output},
      {"help", OptionRule::Flag, &command.help},
      {"options", OptionRule::Flag, &command.options},
  };
}

}  // namespace

bool parseCameraCalibrateArguments(const std::vector<std::string>& args, CameraCalibrateCommand& command,
                                   std::string& error) {
  // Positional arguments go straight into command.photos.
  std::string boardText;
  double square = 0.0;
  const std::vector<OptionRule> rules = calibrateRules(command, boardText, square);
  std::vector<std::string> given;
  if (!parseLongOptions(args, rules, given, error, &command.photos)) return false;
  // Help and option listing skip validation, so they work without the required options.
  if (command.help || command.options) return true;
  // A missing --board and a malformed one get different messages.
  if (boardText.empty() || !parseSizePair(boardText, command.board.columns, command.board.rows)) {
    error = boardText.empty() ? "calibrate needs --board COLSxROWS"
                              : "--board needs COLSxROWS inner corners, not \"" + boardText + "\"";
    return false;
  }
  // Both directions must have 2 to 1000 inner corners, inclusive.
  if (command.board.columns < 2 || command.board.rows < 2 || command.board.columns > 1000 ||
      command.board.rows > 1000) {
    error = "--board needs 2 to 1000 inner corners each way";
    return false;
  }
  // wasGiven tells an absent --square from a bad one; the negated comparison also rejects NaN,
  // which "square <= 0.0" would let through.
  if (!wasGiven(given, "square") || !(square > 0.0)) {
    error = wasGiven(given, "square") ? "--square needs a positive size in millimetres"
                                      : "calibrate needs --square MM";
    return false;
  }
  command.board.square = square;
  if (command.output.empty()) {
    error = "calibrate needs --output FILE";
    return false;
  }
  if (command.photos.empty()) {
    error = "calibrate needs the photographs";
    return false;
  }
  return true;
}

bool parseCameraImportArguments(const std::vector<std::string>& args, CameraImportCommand& command,
                                std::string& error) {
  const std::vector<OptionRule> rules = importRules(command);
  std::vector<std::string> given;
  std::vector<std::string> positional;
  if (!parseLongOptions(args, rules, given, error, &positional)) return false;
  if (command.help || command.options) return true;
  // Import takes exactly one positional argument: none and two or more are each refused with their
  // own message.
  if (positional.size() != 1) {
    error = positional.empty() ? "import needs the file to import" : "import takes one file";
    return false;
  }
  command.input = positional[0];
  if (command.output.empty()) {
    error = "import needs --output FILE";
    return false;
  }
  return true;
}

int runCameraCalibrate(const CameraCalibrateCommand& command) {
  if (command.options) {
    // The scratch command and locals exist only so the table can be built for its names; nothing
    // is parsed into them.
    CameraCalibrateCommand scratch;
    std::string boardText;
    double square = 0.0;
    printOptionNames(calibrateRules(scratch, boardText, square));
    return 0;
  }
  CameraCalibrationReport report;
  report.board = command.board;
  std::printf("Finding the %d x %d corners in %zu photographs\n", command.board.columns, command.board.rows,
              command.photos.size());
  report.photos = findBoardInPhotos(command.photos, command.board);
  // The image size of the first used photograph, which the coverage measure and the plot use.
  cv::Size size;
  for (const BoardPhoto& photo : report.photos) {
    if (photo.used && size.empty()) size = photo.size;
    // Photographs that will not be used are named before calibrating.
    if (!photo.used) std::printf("WARNING:  Not using %s: %s.\n", photo.path.c_str(), photo.reason.c_str());
  }
  std::string error;
  if (!calibrateFromBoardPhotos(report.photos, command.board, report.calibration, error)) {
    std::printf("ERROR:  The camera cannot be calibrated: %s.\n", error.c_str());
    return kStatusFailed;
  }
  // Once the lens is known, the corners are found again where the board's
  // edges are straight, and the camera calibrated from them.
  report.firstPassRms = report.calibration.rms;
  // The refinement reads the first-pass camera, and the second calibration then replaces it with
  // one fitted to the refined corners.
  refineBoardPhotosThroughLens(report.photos, command.board, report.calibration.camera);
  if (!calibrateFromBoardPhotos(report.photos, command.board, report.calibration, error)) {
    std::printf("ERROR:  The camera cannot be calibrated: %s.\n", error.c_str());
    return kStatusFailed;
  }
  std::printf("Corners refined again through the calibrated lens: RMS %.4f pixels, %.4f before\n",
              report.calibration.rms, report.firstPassRms);
  report.coverage = measureCornerCoverage(report.photos, size);
  // For example, sides {"left", "top"} give "The corners hardly reach the left and top edges of
  // the image, ...".
  const std::vector<std::string> sides = uncoveredSides(report.coverage);
  if (!sides.empty()) {
    report.warnings.push_back("The corners hardly reach the " + joinWords(sides) + " edge" +
                              (sides.size() == 1 ? "" : "s") +
                              " of the image, where the lens model is extrapolated; photograph the board there too");
  }
  // Report and plot default to paths beside the camera file unless given.
  const std::string reportPath =
      command.reportPath.empty() ? besideCameraFile(command.output, "_report.json") : command.reportPath;
  const std::string plotPath =
      command.plotPath.empty() ? besideCameraFile(command.output, "_coverage.png") : command.plotPath;
  // The summary is printed before any file is written, so it appears even when writing fails.
  printCameraCalibrationReport(report);
  // The camera file first: when it cannot be written, nothing is.
  if (!writeCameraFile(command.output, report.calibration.camera)) {
    // Warnings are still printed before giving up; neither the plot nor the report is written.
    for (const std::string& warning : report.warnings) std::printf("WARNING:  %s.\n", warning.c_str());
    return kStatusFailed;
  }
  std::string reason;
  // A plot that cannot be written does not fail the run: it becomes a warning, which is printed
  // and also saved in the report because both happen after this.
  if (writeCoveragePlot(plotPath, report.coverage, report.photos, size, reason)) {
    report.plotPath = plotPath;
  } else {
    report.warnings.push_back("The coverage plot could not be written ( " + plotPath + " ): " + reason);
  }
  for (const std::string& warning : report.warnings) std::printf("WARNING:  %s.\n", warning.c_str());
  // Failing here returns 1 even though the camera file and possibly the plot are already on disk.
  if (!writeTextFile(reportPath, writeStyledJson(cameraCalibrationReportJson(report)))) {
    std::printf("ERROR:  Could not write the calibration report ( %s ).\n", reportPath.c_str());
    return kStatusFailed;
  }
  std::printf("Saved camera calibration file:  %s\n", command.output.c_str());
  std::printf("Saved calibration report:  %s\n", reportPath.c_str());
  if (!report.plotPath.empty()) std::printf("Saved coverage plot:  %s\n", report.plotPath.c_str());
  return 0;
}

int runCameraImport(const CameraImportCommand& command) {
  if (command.options) {
    CameraImportCommand scratch;
    printOptionNames(importRules(scratch));
    return 0;
  }
  CameraIntrinsics camera;
  std::string error;
  // The error text comes from the importer and is printed with the input path.
  if (!importOpenCVCamera(command.input, camera, error)) {
    std::printf("ERROR:  Cannot import the camera ( %s ): %s.\n", command.input.c_str(), error.c_str());
    return kStatusFailed;
  }
  if (!writeCameraFile(command.output, camera)) return kStatusFailed;
  // A one-line summary of the imported camera, with the lens type's name.
  std::printf("Imported a %d x %d camera, focal %.6g x %.6g, principal point %.6g %.6g, lens %s\n", camera.width,
              camera.height, camera.focal_x, camera.focal_y, camera.center_x, camera.center_y,
              DistortionTypeToString(camera.distort.type));
  std::printf("Saved camera calibration file:  %s\n", command.output.c_str());
  return 0;
}

// Top-level usage, printed for help and after an unknown command.
const char* cameraUsageText() {
  return "tessel-camera: calibrates the capture camera that photographs the headset.\n"
         "\n"
         "Usage:\n"
         "  tessel-camera calibrate --board COLSxROWS --square MM --output FILE [options] PHOTO...\n"
         "                          a camera file from photographs of a checkerboard\n"
         "  tessel-camera import FILE --output FILE\n"
         "                          a camera file from the image library's calibration file\n"
         "  tessel-camera --help | --version | --options\n"
         "  tessel-camera <command> --help | --options\n"
         "\n"
         "Exit status: 0 done, 1 failed, 2 wrong command line.\n";
}

const char* cameraCalibrateUsageText() {
  return "Usage: tessel-camera calibrate --board COLSxROWS --square MM --output FILE [options] PHOTO...\n"
         "\n"
         "Finds the board's inner corners in every photograph, calibrates the camera\n"
         "(focal lengths, principal point, lens DISTORT_POLY3_TANGENT with k1 k2 p1 p2 k3)\n"
         "and writes the camera file with the standard deviation of every parameter.\n"
         "Prints the reprojection error overall and per photograph, the photographs it\n"
         "could not use and why, and how much of the image the corners cover.\n"
         "\n"
         "  --board COLSxROWS    inner corners of the checkerboard, e.g. 9x6\n"
         "  --square MM          side of one square, millimetres\n"
         "  --output FILE        the camera file to write, e.g. camera.json\n"
         "  --report FILE        the JSON report (default: FILE's name + _report.json)\n"
         "  --plot FILE          the coverage plot, PNG (default: FILE's name + _coverage.png)\n"
         "  --options            list the options, one a line\n";
}

const char* cameraImportUsageText() {
  return "Usage: tessel-camera import FILE --output FILE\n"
         "\n"
         "Reads a camera calibration in the image library's file-storage form (YAML,\n"
         "XML or JSON with camera_matrix, distortion_coefficients, image_width and\n"
         "image_height) and writes tessel's camera file. Lens models beyond k1 k2 p1\n"
         "p2 k3 (non-zero k4 ... k6, thin prism or tilt terms) and skewed camera\n"
         "matrices are refused: tessel's camera cannot represent them.\n"
         "\n"
         "  --output FILE        the camera file to write\n"
         "  --options            list the options, one a line\n";
}

int runCameraCommandLine(const std::vector<std::string>& args) {
  // No arguments at all is a usage error (exit 2); an explicit help request succeeds (exit 0).
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(cameraUsageText(), stdout);
    return args.empty() ? kStatusUsage : 0;
  }
  if (args[0] == "--version") {
    std::printf("tessel-camera %s\n", tesselVersion());
    return 0;
  }
  if (args[0] == "--options") {
    // Names of the subcommands and top-level flags, one a line.
    std::printf("calibrate\nimport\n--help\n--version\n--options\n");
    return 0;
  }
  // The arguments after the subcommand name, handed to that subcommand's parser.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // An exception thrown by either subcommand is reported under the tool and subcommand name and
  // ends with exit 1.
  try {
    if (args[0] == "calibrate") {
      return runToolSubcommand<CameraCalibrateCommand>(rest, parseCameraCalibrateArguments, runCameraCalibrate,
                                                       cameraCalibrateUsageText());
    }
    if (args[0] == "import") {
      return runToolSubcommand<CameraImportCommand>(rest, parseCameraImportArguments, runCameraImport,
                                                    cameraImportUsageText());
    }
  } catch (const std::exception& e) {
    reportStopped(("tessel-camera " + args[0]).c_str(), &e);
    return kStatusFailed;
  }
  // Anything else is an unknown command: the usage follows the error and the exit status is 2.
  std::printf("ERROR:  Unknown command \"%s\".\n\n%s", args[0].c_str(), cameraUsageText());
  return kStatusUsage;
}

}  // namespace tessel
