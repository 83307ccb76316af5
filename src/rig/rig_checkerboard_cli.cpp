/*
 * Reads the checkerboards and camera-compare command lines into their command structs and runs
 * them. Parsing fills the struct through option rules that point at its fields, then checks
 * ranges; running loads or builds the camera, picks the views, hands the photographing and file
 * writing to writeCheckerboardDirectory and prints the matching calibrate command. Camera
 * comparison reads the true and calibrated camera files and, when given, the board poses, and
 * prints the comparison. In both commands --help and --options return before any check, so they
 * succeed without the required options.
 */
#include "rig/rig_checkerboard_cli.h"

#include "camera/camera_file.h"
#include "rig/rig_board_poses.h"
#include "rig/rig_camera_compare.h"
#include "rig/rig_scene.h"
#include "support/long_options.h"
#include "support/paths.h"

#include <cstdio>

namespace tessel {

namespace {

constexpr int kStatusFailed = 1;
// Tied to kMaxCheckerboardPoses, so --random can never ask for more poses than that limit.
constexpr int32_t kMaxRandomViews = kMaxCheckerboardPoses;

}  // namespace

bool parseRigCheckerboardArguments(const std::vector<std::string>& args, RigCheckerboardCommand& command,
                                   std::string& error) {
  RigRenderOptions& o = command.options;
  std::string boardText;
  // Each rule binds an option name to a field of `command` (or to the local boardText), so
  // parseLongOptions writes given values straight over the defaults of RigCheckerboardCommand.
  const std::vector<OptionRule> rules = {
      {"help", OptionRule::Flag, &command.help},
      {"output", OptionRule::Text, &command.output},
      {"camera", OptionRule::Text, &command.cameraPath},
      {"board", OptionRule::Text, &boardText},
      {"square", OptionRule::Real, &command.board.square},
      {"random", OptionRule::Int, &command.randomViews},
      {"noise", OptionRule::Real, &o.noiseLevel},
      {"blur", OptionRule::Real, &o.blur},
      {"black-level", OptionRule::Real, &o.blackLevel},
      {"exposure", OptionRule::Real, &o.exposure},
      {"seed", OptionRule::UInt64, &o.seed},
      {"threads", OptionRule::Int, &command.threads},
      {"options", OptionRule::Flag, &command.listOptions},
  };
  std::vector<std::string> given;
  if (!parseLongOptions(args, rules, given, error)) return false;
  if (command.listOptions) printOptionNames(rules);
  // Returning here skips every check below, so "checkerboards --help" needs no --output.
  if (command.help || command.listOptions) return true;
  if (command.output.empty()) {
    error = "checkerboards needs --output DIR";
    return false;
  }
  // The board is parsed only when --board was given; otherwise the 9 x 6 defaults of
  // CheckerboardLayout stay and still pass through the range check below.
  if (!boardText.empty() && !parseSizePair(boardText, command.board.columns, command.board.rows)) {
    error = "--board needs COLSxROWS inner corners, not \"" + boardText + "\"";
    return false;
  }
  if (command.board.columns < 2 || command.board.rows < 2 || command.board.columns > 100 ||
      command.board.rows > 100) {
    error = "--board needs 2 to 100 inner corners each way";
    return false;
  }
  // Written as a negated conjunction so that a NaN square, for which both comparisons are false,
  // is refused as well.
  if (!(command.board.square > 0.0 && command.board.square <= 1000.0)) {
    error = "--square needs a size of more than 0 and up to 1000 millimetres";
    return false;
  }
  // Zero is allowed and means the fixed default views, not zero photographs.
  if (command.randomViews < 0 || command.randomViews > kMaxRandomViews) {
    error = "--random needs 0 (the default views) to " + std::to_string(kMaxRandomViews);
    return false;
  }
  if (command.threads < 0) {
    error = "--threads needs 0 (all) or more";
    return false;
  }
  return true;
}

// The camera comes from --camera or the built-in rig camera; both then pass checkRigCamera and the
// render options are checked, each failure returning 1.
int runRigCheckerboards(const RigCheckerboardCommand& command) {
  CameraIntrinsics camera;
  if (command.cameraPath.empty()) {
    camera = defaultRigCamera();
  } else if (!ReadCameraIntrinsicsFile(command.cameraPath, camera)) {
    std::printf("\nERROR:  The rig cannot use the camera ( %s ).\n", command.cameraPath.c_str());
    return kStatusFailed;
  }
  if (!checkRigCamera(camera)) return kStatusFailed;
  if (!checkRigRenderOptions(command.options, 0)) return kStatusFailed;
  // Only a positive count is passed to OpenCV; 0 leaves its own thread count in place.
  if (command.threads > 0) cv::setNumThreads(command.threads);
  const std::vector<CheckerboardView> views = command.randomViews > 0
                                                  ? randomCheckerboardViews(command.randomViews, command.options.seed)
                                                  : defaultCheckerboardViews();
  // This count is of the views asked for; views that do not fit the camera are skipped while
  // writing, so the count printed afterwards can be smaller.
  std::printf("Photographing a %d x %d checkerboard of %g mm squares in %zu poses with a %d x %d camera into %s\n",
              command.board.columns, command.board.rows, command.board.square, views.size(), camera.width,
              camera.height, command.output.c_str());
  std::vector<std::string> written;
  // writeCheckerboardDirectory prints its own error line, so nothing more is printed here.
  if (!writeCheckerboardDirectory(camera, command.board, views, command.options, command.output, written)) {
    return kStatusFailed;
  }
  std::printf("Wrote %zu photographs and the true camera ( %s ). Calibrate with:\n", written.size(),
              joinPath(command.output, kCheckerboardTruthFile).c_str());
  // The suggested command repeats this run's board size and square, so the calibration looks for
  // the same corners that were photographed.
  std::printf("    tessel-camera calibrate --board %dx%d --square %g --output %s %s/checkerboard_*.png\n",
              command.board.columns, command.board.rows, command.board.square,
              joinPath(command.output, "camera.json").c_str(), command.output.c_str());
  return 0;
}

const char* rigCheckerboardUsageText() {
  return "Usage: tessel-rig checkerboards --output DIR [options]\n"
         "\n"
         "Photographs a printed checkerboard through a known camera and writes into DIR\n"
         "checkerboard_01.png ..., camera_truth.json (the true camera) and\n"
         "board_poses.json (the board and its poses). Then:\n"
         "  tessel-camera calibrate --board 9x6 --square 30 --output DIR/camera.json DIR/checkerboard_*.png\n"
         "\n"
         "  --camera FILE        camera calibration file (default: built-in 2448 x 2048)\n"
         "  --board COLSxROWS    inner corners of the board (default 9x6)\n"
         "  --square MM          side of a square, millimetres (default 30)\n"
         "  --random N           N poses drawn from --seed (default: a fixed set of 24)\n"
         "  --noise LEVEL        sensor noise, 1 realistic, 0 none (default 1)\n"
         "  --blur SIGMA         optics blur, camera pixels (default 0.8)\n"
         "  --black-level DN     grey level of black (default 8)\n"
         "  --exposure DN        grey level of the white paper (default 160)\n"
         "  --seed N             seed of the noise and the random poses (default 1)\n"
         "  --threads N          worker threads, 0 all (default 0); never changes the images\n";
}

bool parseRigCameraCompareArguments(const std::vector<std::string>& args, RigCameraCompareCommand& command,
                                    std::string& error) {
  const std::vector<OptionRule> rules = {
      {"help", OptionRule::Flag, &command.help},
      {"camera", OptionRule::Text, &command.camera},
      {"truth", OptionRule::Text, &command.truth},
      {"poses", OptionRule::Text, &command.poses},
      {"options", OptionRule::Flag, &command.listOptions},
  };
  std::vector<std::string> given;
  if (!parseLongOptions(args, rules, given, error)) return false;
  if (command.listOptions) printOptionNames(rules);
  if (command.help || command.listOptions) return true;
  // Both cameras are required; --poses is optional.
  if (command.camera.empty() || command.truth.empty()) {
    error = "camera-compare needs --camera FILE and --truth FILE";
    return false;
  }
  return true;
}

int runRigCameraCompare(const RigCameraCompareCommand& command) {
  CameraIntrinsics truth, recovered;
  if (!ReadCameraIntrinsicsFile(command.truth, truth) || !ReadCameraIntrinsicsFile(command.camera, recovered)) {
    std::printf("\nERROR:  The cameras cannot be compared.\n");
    return kStatusFailed;
  }
  CheckerboardPoses poses;
  // Read only when --poses was given; without it a null pointer below limits the comparison to the
  // whole sensor.
  if (!command.poses.empty() && !readCheckerboardPosesFile(command.poses, poses)) return kStatusFailed;
  RigCameraComparison comparison;
  // The poses add the comparison of the lens model over the part of the sensor the board's inner
  // corners covered.
  if (!compareRigCamera(truth, recovered, comparison, command.poses.empty() ? nullptr : &poses)) {
    return kStatusFailed;
  }
  std::printf("The camera %s against the truth %s\n", command.camera.c_str(), command.truth.c_str());
  printRigCameraComparison(comparison);
  return 0;
}

const char* rigCameraCompareUsageText() {
  return "Usage: tessel-rig camera-compare --camera FILE --truth FILE [--poses FILE]\n"
         "\n"
         "Compares a calibrated camera file (tessel-camera calibrate) with the true\n"
         "camera (camera_truth.json of tessel-rig checkerboards): each parameter with its\n"
         "error and, when the file states them, its standard deviation; and where the\n"
         "true camera's rays land through the calibrated one, over the whole sensor.\n"
         "With the board's poses, the lens model alone also over the part of the sensor\n"
         "the board's inner corners covered, where the calibration saw them.\n"
         "\n"
         "  --camera FILE        the calibrated camera\n"
         "  --truth FILE         the true camera\n"
         "  --poses FILE         the board and its poses (board_poses.json of checkerboards)\n";
}

}  // namespace tessel
