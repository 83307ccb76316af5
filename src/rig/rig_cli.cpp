#include "rig/rig_cli.h"

#include "camera/camera_file.h"
#include "dots/bit_code.h"
#include "headset/headset_config.h"
#include "rig/rig_checkerboard_cli.h"
#include "rig/rig_compare.h"
#include "rig/rig_plots.h"
#include "support/guarded_run.h"
#include "support/long_options.h"
#include "support/paths.h"
#include "support/version.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tessel {

namespace {

constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;

// "X0,Y0,X1,Y1": four numbers.
bool parseOccluder(const std::string& text, double (&edges)[4]) {
  size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    const size_t comma = text.find(',', start);
    if ((k < 3) != (comma != std::string::npos)) return false;
    const std::string number = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!parseRealText(number, edges[k])) {
      return false;
    }
    start = comma + 1;
  }
  return true;
}

// The built-in eye, or the truth file over it.
bool loadTruth(const std::string& path, RigTruth& truth) {
  if (path.empty()) {
    truth = defaultRigTruth();
    return true;
  }
  return readRigTruthFile(path, truth);
}

bool buildScene(const RigRenderCommand& command, RigScene& scene) {
  if (!loadTruth(command.truthPath, scene.truth)) return false;
  if (command.cameraPath.empty()) {
    scene.camera = defaultRigCamera();
  } else {
    CameraIntrinsics camera;
    if (!ReadCameraIntrinsicsFile(command.cameraPath, camera)) {
      std::printf("\nERROR:  The rig cannot use the camera ( %s ).\n", command.cameraPath.c_str());
      return false;
    }
    scene.camera = camera;
  }
  if (command.edgeCut != 0 && !cutRigCameraView(scene.camera, command.edgeCut)) {
    std::printf("ERROR:  An edge cut of %d pixels leaves less than 16 pixels of the %d x %d camera.\n",
                command.edgeCut, scene.camera.width, scene.camera.height);
    return false;
  }
  if (command.patternPath.empty()) {
    if (command.dots < 1 || static_cast<size_t>(command.dots) > kMaxBitCodeDots) {
      std::printf("ERROR:  The rig renders patterns of 1 to %zu dots.\n", kMaxBitCodeDots);
      return false;
    }
    scene.pattern = makeRigPattern(scene.truth, command.dots);
    if (scene.pattern.dots.size() != static_cast<size_t>(command.dots)) {
      std::printf("ERROR:  Only %zu of %d dots fit the %d x %d display.\n", scene.pattern.dots.size(), command.dots,
                  scene.truth.displayWidth, scene.truth.displayHeight);
      return false;
    }
  } else {
    if (!readDotPatternJson(command.patternPath, scene.pattern)) return false;
    if (scene.pattern.dots.empty() || scene.pattern.dots.size() > kMaxBitCodeDots) {
      std::printf("ERROR:  The rig renders patterns of 1 to %zu dots; this one has %zu ( %s ).\n", kMaxBitCodeDots,
                  scene.pattern.dots.size(), command.patternPath.c_str());
      return false;
    }
  }
  return checkRigScene(scene);
}

void printVisibility(const RigRenderReport& report) {
  for (size_t k = 0; k < report.channels.size(); ++k) {
    const RigVisibility& v = report.visibility[k];
    std::printf("    %-6s %d dots on the sensor, %d cut by its edge, %d off it", kRigChannelNames[report.channels[k]],
                v.inside, v.cut, v.outside);
    if (v.hidden > 0) std::printf(", %d hidden", v.hidden);
    if (v.tooLarge > 0) std::printf(", %d too large to render", v.tooLarge);
    std::printf("\n");
  }
  int32_t displaced = 0;
  for (RigDotFate fate : report.plan.fates) displaced += fate == RigDotFate::kDisplaced ? 1 : 0;
  if (displaced > 0) {
    std::printf("    displaced dots (ids):");
    for (size_t i = 0; i < report.plan.fates.size(); ++i) {
      if (report.plan.fates[i] == RigDotFate::kDisplaced) std::printf(" %zu", i + 1);
    }
    std::printf("\n");
  }
}

}  // namespace

bool parseRigRenderArguments(const std::vector<std::string>& args, RigRenderCommand& command, std::string& error) {
  RigRenderOptions& o = command.options;
  const std::vector<OptionRule> specs = {
      {"help", OptionRule::Flag, &command.help},
      {"output", OptionRule::Text, &command.output},
      {"pattern", OptionRule::Text, &command.patternPath},
      {"dots", OptionRule::Int, &command.dots},
      {"truth", OptionRule::Text, &command.truthPath},
      {"camera", OptionRule::Text, &command.cameraPath},
      {"diameter", OptionRule::Int, &o.dotDiameter},
      {"noise", OptionRule::Real, &o.noiseLevel},
      {"blur", OptionRule::Real, &o.blur},
      {"black-level", OptionRule::Real, &o.blackLevel},
      {"exposure", OptionRule::Real, &o.exposure},
      {"supersample", OptionRule::Int, &o.supersample},
      {"hide", OptionRule::Int, &o.hiddenDots},
      {"displace", OptionRule::Int, &o.displacedDots},
      {"displacement", OptionRule::Real, &o.displacement},
      {"defocus", OptionRule::Real, &o.defocus},
      {"occlude", OptionRule::Text, &command.occluder},
      {"edge-cut", OptionRule::Int, &command.edgeCut},
      {"seed", OptionRule::UInt64, &o.seed},
      {"threshold", OptionRule::Int, &command.setup.dotBrightnessThreshold},
      {"green-only", OptionRule::Flag, &command.setup.greenOnly},
      {"threads", OptionRule::Int, &command.threads},
  };
  std::vector<std::string> given;
  if (!parseLongOptions(args, specs, given, error)) return false;
  if (command.help) return true;
  if (command.output.empty()) {
    error = "render needs --output DIR";
    return false;
  }
  if (wasGiven(given, "pattern") && wasGiven(given, "dots")) {
    error = "--dots makes a pattern; it cannot be given with --pattern";
    return false;
  }
  if (wasGiven(given, "occlude") && !parseOccluder(command.occluder, o.occluder)) {
    error = "--occlude needs four numbers X0,Y0,X1,Y1, not \"" + command.occluder + "\"";
    return false;
  }
  return true;
}

bool parseRigCompareArguments(const std::vector<std::string>& args, RigCompareCommand& command, std::string& error) {
  const std::vector<OptionRule> specs = {
      {"help", OptionRule::Flag, &command.help},   {"config", OptionRule::Text, &command.config},
      {"eye", OptionRule::Text, &command.eye},     {"truth", OptionRule::Text, &command.truthPath},
      {"plots", OptionRule::Text, &command.plots}, {"step", OptionRule::Real, &command.step},
  };
  std::vector<std::string> given;
  if (!parseLongOptions(args, specs, given, error)) return false;
  if (command.help) return true;
  if (command.config.empty()) {
    error = "compare needs --config FILE";
    return false;
  }
  if (command.eye != "left" && command.eye != "right") {
    error = "--eye is left or right, not \"" + command.eye + "\"";
    return false;
  }
  return true;
}

int runRigRender(const RigRenderCommand& command) {
  if (command.threads < 0) {
    std::printf("ERROR:  --threads needs 0 (all) or more.\n");
    return kStatusFailed;
  }
  RigScene scene;
  if (!buildScene(command, scene)) return kStatusFailed;
  if (!checkRigRenderOptions(command.options, scene.pattern.dots.size())) return kStatusFailed;
  if (command.setup.dotBrightnessThreshold < 0 || command.setup.dotBrightnessThreshold > 245) {
    std::printf("ERROR:  --threshold needs 0 to 245.\n");
    return kStatusFailed;
  }
  if (command.threads > 0) cv::setNumThreads(command.threads);

  std::printf("Rendering %zu dots of a %d x %d display for a %d x %d camera into %s\n", scene.pattern.dots.size(),
              scene.pattern.width, scene.pattern.height, scene.camera.width, scene.camera.height,
              command.output.c_str());
  const auto start = std::chrono::steady_clock::now();
  RigRenderReport report;
  const bool ok = writeRigDirectory(scene, command.options, command.setup, command.output, &report);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) {
    std::printf("ERROR:  Rendering the rig's photographs failed ( %s ).\n", command.output.c_str());
    return kStatusFailed;
  }
  printVisibility(report);
  std::printf("Wrote %zu photographs in %.2f s. Calibrate with:\n", report.channels.size() *
              static_cast<size_t>(rigFrameCount(scene.pattern.dots.size())), seconds);
  const std::string& d = command.output;
  std::printf("    tessel /bitcodecal %s %s %s %s %s left\n", d.c_str(), d.c_str(), joinPath(d, "solve").c_str(),
              joinPath(d, kRigParamsFile).c_str(), joinPath(d, kRigHeadsetFile).c_str());
  return 0;
}

int runRigCompare(const RigCompareCommand& command) {
  RigTruth truth;
  if (!loadTruth(command.truthPath, truth)) return kStatusFailed;
  HeadsetConfig config;
  std::string error;
  if (!loadHeadsetConfig(config, error, command.config)) {
    std::printf("ERROR:  Could not read HMD JSON file ( %s ): %s\n", command.config.c_str(), error.c_str());
    return kStatusFailed;
  }
  const EyeConfig& eye = config.eyes[command.eye == "left" ? EYE_LEFT : EYE_RIGHT];
  if (isTrivialModel(eye.distortion)) {
    std::printf("ERROR:  The %s eye of %s holds no display calibration.\n", command.eye.c_str(),
                command.config.c_str());
    return kStatusFailed;
  }
  if (config.device.eye_target_width_in_pixels != truth.displayWidth ||
      config.device.eye_target_height_in_pixels != truth.displayHeight) {
    std::printf("WARNING:  The configuration's eye target is %d x %d, the ground truth's display %d x %d.\n",
                config.device.eye_target_width_in_pixels, config.device.eye_target_height_in_pixels,
                truth.displayWidth, truth.displayHeight);
  }
  RigComparison comparison;
  if (!compareRigCalibration(truth, eye, command.step, comparison)) return kStatusFailed;
  std::printf("The %s eye of %s\n", command.eye.c_str(), command.config.c_str());
  printRigComparison(comparison);
  if (!command.plots.empty()) {
    std::vector<std::string> written;
    if (!writeRigComparisonPlots(comparison, truth, command.plots, written)) return kStatusFailed;
    std::printf("Plots:\n");
    for (const std::string& path : written) std::printf("    %s\n", path.c_str());
  }
  return 0;
}

const char* rigUsageText() {
  return "tessel-rig: a virtual capture rig for tessel's display calibration.\n"
         "\n"
         "It photographs a headset eye of known optics the way the calibration bench\n"
         "does, and measures a calibration against that truth.\n"
         "\n"
         "Usage:\n"
         "  tessel-rig render --output DIR [options]    photographs, camera, parameters, headset\n"
         "  tessel-rig compare --config FILE [options]  a calibrated eye against the truth\n"
         "  tessel-rig checkerboards --output DIR       checkerboard photographs, true camera\n"
         "  tessel-rig camera-compare --camera FILE --truth FILE\n"
         "                                              a calibrated camera against the truth\n"
         "  tessel-rig --help | tessel-rig <command> --help | tessel-rig --version\n"
         "\n"
         "Exit status: 0 done, 1 failed, 2 wrong command line.\n";
}

const char* rigRenderUsageText() {
  return "Usage: tessel-rig render --output DIR [options]\n"
         "\n"
         "Writes into DIR the photographs /bitcodecal reads (per channel blackframe_C.png,\n"
         "darts_C_all.png, darts_C_<i>.png), dot_pattern.json, camera.json,\n"
         "calibration_params.json, headset.json and rig_truth.json. Then:\n"
         "  tessel /bitcodecal DIR DIR OUT DIR/calibration_params.json DIR/headset.json left\n"
         "\n"
         "Scene:\n"
         "  --truth FILE         ground truth of the eye (default: the built-in eye)\n"
         "  --camera FILE        camera calibration file (default: built-in 2448 x 2048)\n"
         "  --pattern FILE       dot pattern, JSON (default: dart throwing, --dots dots)\n"
         "  --dots N             dots of the generated pattern (default 1000)\n"
         "  --diameter N         dot diameter, display pixels (default 10)\n"
         "Camera:\n"
         "  --noise LEVEL        sensor noise, 1 realistic, 0 none (default 1)\n"
         "  --blur SIGMA         optics blur, camera pixels (default 0.8)\n"
         "  --black-level DN     grey level of black (default 8)\n"
         "  --exposure DN        grey levels of a fully lit display area (default 160)\n"
         "  --edge-cut PX        narrow the camera's view by PX on every side (default 0)\n"
         "Imperfections:\n"
         "  --hide N             N dots hidden by dust or dead pixels (default 0)\n"
         "  --displace N         N dots shown away from their place (default 0)\n"
         "  --displacement PX    how far, display pixels (default 10)\n"
         "  --defocus R          defocus: each point spreads to a disc of radius R camera\n"
         "                       pixels (default 0, none)\n"
         "  --occlude X0,Y0,X1,Y1  an occluder hides the sensor rectangle X0..X1, Y0..Y1,\n"
         "                       in fractions of its width and height (default none)\n"
         "Calibration set-up:\n"
         "  --threshold N        dot_brightness_threshold of the parameters (default 20)\n"
         "  --green-only         photograph and calibrate the green channel only\n"
         "Rendering:\n"
         "  --supersample N      cells per display pixel and axis (default 4)\n"
         "  --seed N             seed of every random choice (default 1)\n"
         "  --threads N          worker threads, 0 all (default 0); never changes the images\n";
}

const char* rigCompareUsageText() {
  return "Usage: tessel-rig compare --config FILE [options]\n"
         "\n"
         "Compares what the calibrated eye in the headset configuration FILE predicts\n"
         "for each display position with the ground truth, per channel, over the fitted\n"
         "area: RMS and maximum error in display pixels and arcminutes, and the\n"
         "projection matrix.\n"
         "\n"
         "  --eye left|right     the eye (default left)\n"
         "  --truth FILE         ground truth (default: the built-in eye)\n"
         "  --plots DIR          write error fields and the radial profile as PNG\n"
         "  --step PX            grid spacing, display pixels (default 8)\n";
}

int runRigCommandLine(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(rigUsageText(), stdout);
    return args.empty() ? kStatusUsage : 0;
  }
  if (args[0] == "--version") {
    std::printf("tessel-rig %s\n", tesselVersion());
    return 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (args[0] == "render") {
      return runToolSubcommand<RigRenderCommand>(rest, parseRigRenderArguments, runRigRender,
                                                 rigRenderUsageText());
    }
    if (args[0] == "compare") {
      return runToolSubcommand<RigCompareCommand>(rest, parseRigCompareArguments, runRigCompare,
                                                  rigCompareUsageText());
    }
    if (args[0] == "checkerboards") {
      return runToolSubcommand<RigCheckerboardCommand>(rest, parseRigCheckerboardArguments, runRigCheckerboards,
                                                       rigCheckerboardUsageText());
    }
    if (args[0] == "camera-compare") {
      return runToolSubcommand<RigCameraCompareCommand>(rest, parseRigCameraCompareArguments, runRigCameraCompare,
                                                        rigCameraCompareUsageText());
    }
  } catch (const std::exception& e) {
    reportStopped(("tessel-rig " + args[0]).c_str(), &e);
    return kStatusFailed;
  }
  std::printf("ERROR:  Unknown command \"%s\".\n\n%s", args[0].c_str(), rigUsageText());
  return kStatusUsage;
}

}  // namespace tessel
