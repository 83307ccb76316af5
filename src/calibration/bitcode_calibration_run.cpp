#include "calibration/bitcode_calibration_run.h"

#include "calibration/calibration_report_writer.h"
#include "calibration/calibration_stages.h"
#include "calibration/capture_loading.h"
#include "calibration/dot_decoding.h"
#include "calibration/dot_extraction.h"
#include "calibration/identity_check.h"
#include "camera/camera_file.h"
#include "camera/undistort_maps.h"
#include "headset/eye_inverse.h"
#include "headset/headset_config.h"
#include "headset/headset_config_update.h"
#include "headset/headset_names.h"
#include "support/console.h"
#include "support/done_flags.h"
#include "support/ordered_jobs.h"
#include "support/paths.h"

#include <array>
#include <cstdio>
#include <future>
#include <vector>

namespace tessel {

bool LoadCalibratableHeadset(const std::string& hmdPath, int32_t eyeIndex, HeadsetConfig& config) {
  std::string error;
  if (!loadHeadsetConfig(config, error, hmdPath)) {
    std::printf("ERROR:  Could not read HMD JSON file ( %s ).\n", hmdPath.c_str());
    return false;
  }
  if (config.device_class != DEVICE_CLASS_HMD) {
    std::printf(
        "ERROR:  The headset configuration is of device class \"%s\", not \"hmd\": it cannot hold a display "
        "calibration ( %s ).\n",
        deviceClassToString(config.device_class), hmdPath.c_str());
    return false;
  }
  const Eye eye = Eye(eyeIndex);
  if (eye < config.device.first_eye || eye > config.device.last_eye) {
    std::printf(
        "ERROR:  The headset configuration describes the eyes %s to %s: it cannot hold the %s eye's calibration "
        "( %s ).\n",
        eyeToString(config.device.first_eye), eyeToString(config.device.last_eye), eyeIndex == EYE_LEFT ? "left" : "right",
        hmdPath.c_str());
    return false;
  }
  return true;
}

bool IdentifyChannelDots(DisplayCalibrator& calibrator, const std::string& imageDir, const DotPattern& pattern,
                         const ChannelIdentified& identified) {
  const CameraIntrinsics& camera = calibrator.camera;
  for (int32_t channel = 0; channel < kCalibrationChannelCount; ++channel) {
    calibrator.displayPoints[channel].clear();
    calibrator.cameraPoints[channel].clear();
    calibrator.dotIds[channel].clear();
    calibrator.dotAccounting[channel] = ChannelDotAccounting();
  }

  std::vector<int32_t> channels;
  for (int32_t channel = 0; channel < kCalibrationChannelCount; ++channel) {
    if (!calibrator.params.green_only_calibration || channel == kChannelGreen) channels.push_back(channel);
  }
  const auto identifyChannel = [&](int32_t channel, const ChannelDotLists& dotLists) {
    ChannelDotAccounting& accounting = calibrator.dotAccounting[channel];
    const std::vector<int32_t> dotIds = DecodeDotIds(dotLists, &accounting.dropped);
    PairChannelDots(pattern, dotLists.front(), dotIds, calibrator.displayPoints[channel],
                    calibrator.cameraPoints[channel], &calibrator.dotIds[channel], &accounting.dropped);
    accounting.pattern = int32_t(pattern.dots.size());
    accounting.found = int32_t(dotLists.front().size());
    accounting.identified = int32_t(calibrator.displayPoints[channel].size());
    accounting.used = accounting.identified;
    if (identified) identified(channel);
    return true;
  };
  // The photographs of every channel are read and searched in parallel,
  // green's first (on one thread, where nothing is made ahead, in channel
  // order); each channel is identified once its dot lists are complete.
  const auto makeMaps = [&] { return undistort_setup(camera, camera.undist_width, camera.undist_height); };
  const int32_t readFirst = toolThreadCount() > 1 ? kChannelGreen : -1;
  if (!FindChannelDots(imageDir, channels, pattern.dots.size(), calibrator.params.dot_brightness_threshold,
                       cv::Size(camera.width, camera.height), makeMaps, identifyChannel, readFirst)) {
    return false;
  }

  if (calibrator.params.green_only_calibration) ShareGreenPairs(calibrator);
  return true;
}

namespace {

// The fits that need not wait for every photograph, made on threads of
// their own while the photographs are still being read, each told to the
// report as soon as it is made: once green's pairs are final, the rough fit
// and then green's final fit; beside it, once red's pairs are final too,
// red's. Blue's final fit waits for blue's photographs, the last read.
// On one thread (or without a thread to start), the rough fit is made at
// once and the final fits in their turn.
class FitsAheadWork {
 public:
  FitsAheadWork(const DisplayCalibrator& calibrator, ReportInProgress& report)
      : calibrator_(calibrator), report_(report) {}
  ~FitsAheadWork() {
    redPairsFinal_.abandon();
    if (work_.valid()) work_.wait();
  }
  FitsAheadWork(const FitsAheadWork&) = delete;
  FitsAheadWork& operator=(const FitsAheadWork&) = delete;

  const FitsAhead& fits() const { return ahead_; }

  // Called once a channel's pairs are final (its misidentified dots dropped).
  void pairsFinal(int32_t channel) {
    if (channel == kChannelRed) redPairsFinal_.mark(0);
    if (channel != kChannelGreen) return;
    work_ = startOnThreadOfItsOwn([this] { fitAhead(); });
    if (!work_.valid()) solveRough();
  }

  // Waits for the fits ahead to end; a fit not made ahead is made in its
  // turn.
  void finish() {
    redPairsFinal_.abandon();
    if (work_.valid()) work_.get();
  }

 private:
  bool solveRough() {
    SolveRoughAhead(calibrator_, ahead_.rough);
    if (ahead_.rough.ok) ReportRoughFit(report_, ahead_.rough.fit);
    return ahead_.rough.ok;
  }

  void fitAhead() {
    if (!solveRough() || calibrator_.params.green_only_calibration) return;
    constexpr int32_t kChannels[] = {kChannelGreen, kChannelRed};
    runOrderedJobs(
        2, toolThreadCount(),
        [&](size_t job, int) {
          const int32_t channel = kChannels[job];
          if (channel == kChannelRed && !redPairsFinal_.waitFor(0, 0)) return;
          ChannelSolve& solve = ahead_.channels[size_t(channel)];
          SolveChannelAhead(calibrator_, ahead_.rough, channel, solve);
          if (solve.listingDue) ReportChannelFitted(report_, channel, solve.fit, solve.removedIds);
        },
        [](size_t) { return true; });
  }

  const DisplayCalibrator& calibrator_;
  ReportInProgress& report_;
  FitsAhead ahead_;
  DoneFlags redPairsFinal_{1};
  std::future<void> work_;
};

}  // namespace

bool RunBitCodeCalibration(const CalibParams& params, const std::string& imageDir, const std::string& cameraDir,
                           const std::string& outputDir, const std::string& hmdPath, const std::string& eye) {
  int32_t eyeIndex = 0;
  if (eye == "left") {
    eyeIndex = EYE_LEFT;
  } else if (eye == "right") {
    eyeIndex = EYE_RIGHT;
  } else {
    std::printf("ERROR:  Eye is not \"left\" or \"right\" ( %s ).\n", eye.c_str());
    return false;
  }

  const std::string cameraPath = joinPath(cameraDir, params.eyeball_camera + ".json");
  const std::string patternPath = joinPath(imageDir, "dot_pattern.json");

  std::printf("Reading camera intrinsics from:  %s\n", cameraPath.c_str());
  CameraIntrinsics camera;
  if (!ReadCameraIntrinsicsFile(cameraPath, camera)) return false;
  std::printf("Undistorted image size:  %d  %d\n", camera.undist_width, camera.undist_height);

  std::printf("Reading dot pattern from:  %s\n", patternPath.c_str());
  if (!pathExists(patternPath)) {
    std::printf("ERROR:  The dot pattern file does not exist ( %s ): dot_pattern.json must be in the image "
                "directory.\n",
                patternPath.c_str());
    return false;
  }
  DotPattern pattern;
  if (!readDotPatternJson(patternPath, pattern)) return false;
  std::printf("Size of dot pattern:  %d\n", int(pattern.dots.size()));
  // The bit codes number 1 ... 32767 dots; refuse any other pattern before a
  // photograph is read.
  if (!CheckBitCodeDotCount(pattern.dots.size())) return false;

  // The headset configuration must be able to take the calibration before
  // any photograph is read.
  HeadsetConfig config;
  if (!LoadCalibratableHeadset(hmdPath, eyeIndex, config)) return false;

  DisplayCalibrator calibrator = MakeDisplayCalibrator(pattern.width, pattern.height, camera, params, eyeIndex);
  // The report is computed beside the calibration, each part as soon as the
  // fits it needs are made; it is written once the configuration is saved.
  const ReportInProgressPtr report = BeginCalibrationReport(eye, calibrator, params.dot_diameter);
  // Each channel's misidentified dots are dropped as soon as its pairs are
  // complete, their warnings held back for their turn; the fits that need
  // no more start then.
  std::array<std::string, kCalibrationChannelCount> dropWarnings;
  FitsAheadWork ahead(calibrator, *report);
  const auto identified = [&](int32_t channel) {
    {
      CapturedConsole console;
      DropChannelMisidentifiedDots(calibrator, channel);
      dropWarnings[size_t(channel)] = console.text();
    }
    ahead.pairsFinal(channel);
  };
  if (!IdentifyChannelDots(calibrator, imageDir, pattern, identified)) return false;
  ahead.finish();
  for (const std::string& warnings : dropWarnings) consolePrintf("%s", warnings.c_str());

  const std::string solvePointsDir = joinPath(outputDir, "solvepts");
  const std::string solveDir = joinPath(solvePointsDir, eye);
  if (!ensureDirectory(solvePointsDir) || !ensureDirectory(solveDir)) {
    std::printf("ERROR:  Could not find or create solver temporary directory ( %s ).\n", solveDir.c_str());
    return false;
  }

  // Fits made ahead were told to the report when they were made.
  const auto fitted = [&](int32_t channel, const DisplayFit& fit, const std::vector<int32_t>& outlierIds) {
    if (!ahead.fits().channels[size_t(channel)].made) ReportChannelFitted(*report, channel, fit, outlierIds);
  };
  EyeConfig& eyeConfig = config.eyes[eyeIndex];
  CalibrationSolveResult fits;
  if (!SolveDisplayModel(calibrator, eyeConfig, solveDir, &fits, &ahead.fits(), fitted)) return false;
  AccountFinalFits(fits, calibrator);
  if (!ahead.fits().rough.made) ReportRoughFit(*report, fits.rough);

  const InverseCheck inverseCheck{0.5 * pattern.width, params.inverse_round_trip_limit};
  if (!addInverseForEye(eye.c_str(), eyeConfig.distortion, eyeConfig.undistort_r2_cutoff, inverseCheck,
                        eyeConfig.inverse_distortion)) {
    return false;
  }

  // The file is read again under its lock, and only this eye's record is
  // set: a run calibrating the other eye meanwhile keeps its result.
  if (!updateHeadsetConfig(hmdPath, [&](HeadsetConfig& latest) {
        latest.eyes[eyeIndex] = eyeConfig;
        return true;
      })) {
    return false;
  }
  std::printf("\nSaved HMD calibration file:  %s\n\n", hmdPath.c_str());
  // The report describes what was saved; a report that cannot be written is
  // warned about and leaves the calibration standing.
  FinishCalibrationReport(*report, outputDir, calibrator, fits.rough, eyeConfig);
  return true;
}

}  // namespace tessel
