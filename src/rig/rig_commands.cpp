/*
 * Runs tessel-rig's render and compare commands from their parsed records. Render builds a scene
 * from the truth, the camera and the pattern, each built in or read from a file. It checks the
 * options, hands the scene to writeRigDirectory and prints each channel's dot visibility and the
 * command that calibrates from the output. Compare loads the truth and a headset configuration,
 * picks one eye, measures it with compareRigCalibration, prints the table and can write plots.
 * Both return 0 on success and kStatusFailed after an error line, sharing only loadTruth.
 */
#include "rig/rig_commands.h"

#include "camera/camera_file.h"
#include "dots/bit_code.h"
#include "headset/headset_config.h"
#include "rig/rig_plots.h"
#include "support/paths.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdio>

namespace tessel {

namespace {

// The exit status of every failure path in both commands; success returns 0.
constexpr int kStatusFailed = 1;

// The built-in eye, or the truth file over it.
bool loadTruth(const std::string& path, RigTruth& truth) {
  // An empty path selects the built-in eye; a truth file replaces it whole, and its read failure
  // is reported by readRigTruthFile.
  if (path.empty()) {
    truth = defaultRigTruth();
    return true;
  }
  return readRigTruthFile(path, truth);
}

// Fills the scene in a fixed order: truth, camera, edge cut, pattern, then checkRigScene. The cut
// must change the camera before the scene check, and a generated pattern needs the truth's display
// size. Stops at the first failure.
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
  // A zero cut skips cutRigCameraView entirely; any other cut that it rejects fails the scene.
  if (command.edgeCut != 0 && !cutRigCameraView(scene.camera, command.edgeCut)) {
    std::printf("ERROR:  An edge cut of %d pixels leaves less than 16 pixels of the %d x %d camera.\n",
                command.edgeCut, scene.camera.width, scene.camera.height);
    return false;
  }
  if (command.patternPath.empty()) {
    // Bounds the asked count before generating anything; 0 or a negative count fails here.
    if (command.dots < 1 || static_cast<size_t>(command.dots) > kMaxBitCodeDots) {
      std::printf("ERROR:  The rig renders patterns of 1 to %zu dots.\n", kMaxBitCodeDots);
      return false;
    }
    scene.pattern = makeRigPattern(scene.truth, command.dots);
    // makeRigPattern can place fewer dots than asked, and a short pattern is an error rather than
    // being rendered smaller.
    if (scene.pattern.dots.size() != static_cast<size_t>(command.dots)) {
      std::printf("ERROR:  Only %zu of %d dots fit the %d x %d display.\n", scene.pattern.dots.size(), command.dots,
                  scene.truth.displayWidth, scene.truth.displayHeight);
      return false;
    }
  } else {
    // A pattern file meets the same 1 to kMaxBitCodeDots bound as a generated one, checked only
    // after it is read.
    if (!readDotPatternJson(command.patternPath, scene.pattern)) return false;
    if (scene.pattern.dots.empty() || scene.pattern.dots.size() > kMaxBitCodeDots) {
      std::printf("ERROR:  The rig renders patterns of 1 to %zu dots; this one has %zu ( %s ).\n", kMaxBitCodeDots,
                  scene.pattern.dots.size(), command.patternPath.c_str());
      return false;
    }
  }
  return checkRigScene(scene);
}

// report.visibility runs alongside report.channels: line k takes its counts from visibility[k] and
// its name from the channel number channels[k].
void printVisibility(const RigRenderReport& report) {
  for (size_t k = 0; k < report.channels.size(); ++k) {
    const RigVisibility& v = report.visibility[k];
    std::printf("    %-6s %d dots on the sensor, %d cut by its edge, %d off it", kRigChannelNames[report.channels[k]],
                v.inside, v.cut, v.outside);
    if (v.hidden > 0) std::printf(", %d hidden", v.hidden);
    if (v.tooLarge > 0) std::printf(", %d too large to render", v.tooLarge);
    std::printf("\n");
  }
  // Displaced dots are counted first so the id line appears only when there is one; ids are
  // 1-based, so fates 0 and 4 displaced print " 1 5".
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

int runRigRender(const RigRenderCommand& command) {
  // Checked before any file is read, so a bad thread count fails without touching the scene.
  if (command.threads < 0) {
    std::printf("ERROR:  --threads needs 0 (all) or more.\n");
    return kStatusFailed;
  }
  RigScene scene;
  if (!buildScene(command, scene)) return kStatusFailed;
  // Checked against the final dot count, which for a pattern file is only known after buildScene.
  if (!checkRigRenderOptions(command.options, scene.pattern.dots.size())) return kStatusFailed;
  if (command.setup.dotBrightnessThreshold < 0 || command.setup.dotBrightnessThreshold > 245) {
    std::printf("ERROR:  --threshold needs 0 to 245.\n");
    return kStatusFailed;
  }
  // A thread count of 0 leaves OpenCV's own thread setting unchanged.
  if (command.threads > 0) cv::setNumThreads(command.threads);

  std::printf("Rendering %zu dots of a %d x %d display for a %d x %d camera into %s\n", scene.pattern.dots.size(),
              scene.pattern.width, scene.pattern.height, scene.camera.width, scene.camera.height,
              command.output.c_str());
  // The timing covers only writeRigDirectory, which writes the side files and every photograph.
  const auto start = std::chrono::steady_clock::now();
  RigRenderReport report;
  const bool ok = writeRigDirectory(scene, command.options, command.setup, command.output, &report);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) {
    std::printf("ERROR:  Rendering the rig's photographs failed ( %s ).\n", command.output.c_str());
    return kStatusFailed;
  }
  printVisibility(report);
  // The photograph count is channels times frames per channel: with all three channels and
  // rigFrameCount giving F frames, 3F photographs.
  std::printf("Wrote %zu photographs in %.2f s. Calibrate with:\n", report.channels.size() *
              static_cast<size_t>(rigFrameCount(scene.pattern.dots.size())), seconds);
  const std::string& d = command.output;
  // The suggested command passes the output directory twice, then its solve subdirectory, the
  // params file and the headset file written by writeRigDirectory.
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
  // Any eye value other than "left" selects the right eye; nothing here rejects other words.
  const EyeConfig& eye = config.eyes[command.eye == "left" ? EYE_LEFT : EYE_RIGHT];
  if (isTrivialModel(eye.distortion)) {
    std::printf("ERROR:  The %s eye of %s holds no display calibration.\n", command.eye.c_str(),
                command.config.c_str());
    return kStatusFailed;
  }
  // A size mismatch only warns; the comparison runs on the truth's display size regardless.
  if (config.device.eye_target_width_in_pixels != truth.displayWidth ||
      config.device.eye_target_height_in_pixels != truth.displayHeight) {
    std::printf("WARNING:  The configuration's eye target is %d x %d, the ground truth's display %d x %d.\n",
                config.device.eye_target_width_in_pixels, config.device.eye_target_height_in_pixels,
                truth.displayWidth, truth.displayHeight);
  }
  RigComparison comparison;
  // compareRigCalibration prints its own error line before returning false.
  if (!compareRigCalibration(truth, eye, command.step, comparison)) return kStatusFailed;
  std::printf("The %s eye of %s\n", command.eye.c_str(), command.config.c_str());
  printRigComparison(comparison);
  // Plots are written only when a plot path was given, and each written path is listed.
  if (!command.plots.empty()) {
    std::vector<std::string> written;
    if (!writeRigComparisonPlots(comparison, truth, command.plots, written)) return kStatusFailed;
    std::printf("Plots:\n");
    for (const std::string& path : written) std::printf("    %s\n", path.c_str());
  }
  return 0;
}

}  // namespace tessel
