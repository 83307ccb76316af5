// A directory of the rig's photographs that /bitcodecal runs on as it is.
//
// Contents (image directory and camera directory are both the directory):
//   dot_pattern.json            the dot pattern
//   camera.json                 the camera calibration ("eyeball_camera": "camera")
//   calibration_params.json     the parameters of the run
//   headset.json                a minimal headset configuration for the display
//   rig_truth.json              the ground truth the photographs were made from
//   blackframe_<c>.png, darts_<c>_all.png, darts_<c>_<i>.png  for i = 0 ... nbits,
//                               per channel c (red, green, blue, or green alone)
// A run:  tessel /bitcodecal DIR DIR OUT DIR/calibration_params.json DIR/headset.json left
#pragma once

#include "rig/rig_render.h"
#include "support/json_write.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

extern const char* const kRigPatternFile;
extern const char* const kRigCameraName;  // the camera file is this plus ".json"
extern const char* const kRigParamsFile;
extern const char* const kRigHeadsetFile;
extern const char* const kRigTruthFile;

// What goes into the parameters file besides the scene.
struct RigCalibrationSetup {
  bool greenOnly = false;             // photograph green only, calibrate green only
  int32_t dotBrightnessThreshold = 20;
};

// The parameters file: the camera file's name, the truth's green model kind
// (DISTORT_DPOLY3 for none), the threshold and dot diameter, the sub-pixel
// offsets of the truth, the eye-to-head rotation asked for, and, when dots
// are displaced, outlier rejection of residuals above 2 display pixels (up
// to a fifth of the dots).
JsonNode rigCalibParamsJson(const RigScene& scene, const RigRenderOptions& options, const RigCalibrationSetup& setup);

// An hmd with both eyes on displays of the pattern's resolution and empty
// eye records.
std::string rigHeadsetText(const RigScene& scene);

// The channels photographed: red, green, blue, or green alone.
std::vector<int> rigChannels(const RigCalibrationSetup& setup);

struct RigRenderReport {
  RigDotPlan plan;
  std::vector<int> channels;
  std::vector<RigVisibility> visibility;  // per channel rendered
};

// Makes the directory (with its parents) and writes every file. Prints an
// error line for what fails and returns false; the files written before
// stay. `stamps`, when given, are the dots' stamps of rigChannels(setup) for
// these options and their dot plan (renderRigFrames).
bool writeRigDirectory(const RigScene& scene, const RigRenderOptions& options, const RigCalibrationSetup& setup,
                       const std::string& directory, RigRenderReport* report = nullptr,
                       const std::vector<std::vector<RigDotStamp>>* stamps = nullptr);

}  // namespace tessel
