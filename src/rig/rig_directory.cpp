/*
 * Writes a rig directory that the calibration can run from. It writes the side files first: dot
 * pattern, camera, calibration parameters, headset and truth, stopping at the first that fails.
 * Then renderRigFrames renders the photographs, and a sink writes each image under its channel and
 * frame name as it arrives. The planned dots, the rendered channels and the visibility go into a
 * report, the caller's if given.
 */
#include "rig/rig_directory.h"

#include "camera/camera_json.h"
#include "headset/headset_config.h"
#include "support/image_files.h"
#include "support/paths.h"
#include "support/text_files.h"

#include <cstdio>
#include <string>

namespace tessel {

// Names of the directory's side files; runRigRender also prints the params and headset names in
// its calibrate command.
const char* const kRigPatternFile = "dot_pattern.json";
const char* const kRigCameraName = "camera";
const char* const kRigParamsFile = "calibration_params.json";
const char* const kRigHeadsetFile = "headset.json";
const char* const kRigTruthFile = "rig_truth.json";

namespace {

// Written as the outlier error threshold only when the render displaces dots.
constexpr double kRigOutlierThreshold = 2.0;

bool writeText(const std::string& path, const std::string& text) {
  if (writeTextFile(path, text)) return true;
  std::printf("ERROR:  Could not write rig file ( %s ).\n", path.c_str());
  return false;
}

// Frame 0 is the black frame and frame 1 shows all dots; later frames are numbered from 0, so for
// channel name N frame 4 gives "darts_N_2.png".
std::string photographName(int channel, int32_t frame) {
  const std::string name = kRigChannelNames[channel];
  if (frame == 0) return "blackframe_" + name + ".png";
  if (frame == 1) return "darts_" + name + "_all.png";
  return "darts_" + name + "_" + std::to_string(frame - 2) + ".png";
}

}  // namespace

// The distortion model comes from the truth's green model, index 1, and falls back to DPOLY3 when
// that has none. eye_to_head calibration is always asked for. Outlier rejection is enabled only
// with displaced dots and rejects up to a fifth of the dots by integer division: 100 dots allow
// 20, 4 dots allow 0.
JsonNode rigCalibParamsJson(const RigScene& scene, const RigRenderOptions& options, const RigCalibrationSetup& setup) {
  const Distortion_Type kind =
      scene.truth.models[1].type == DISTORT_NONE ? DISTORT_DPOLY3 : scene.truth.models[1].type;
  JsonNode params = jsonObject();
  params["eyeball_camera"] = jsonString(kRigCameraName);
  params["distortion_model"] = jsonString(DistortionTypeToStdString(kind));
  params["dot_brightness_threshold"] = jsonInt(setup.dotBrightnessThreshold);
  params["dot_diameter"] = jsonInt(options.dotDiameter);
  params["calibrate_eye_to_head"] = jsonBool(true);
  JsonNode offsets = jsonArray();
  for (const auto& offset : scene.truth.subpixelOffsets) offsets.append(jsonDoubleArray(offset, 2));
  params["subpixel_offsets"] = offsets;
  params["green_only_calibration"] = jsonBool(setup.greenOnly);
  if (options.displacedDots > 0) {
    params["enable_outlier_rejection"] = jsonBool(true);
    params["max_outliers_to_reject"] = jsonInt(static_cast<int64_t>(scene.pattern.dots.size() / 5));
    params["outlier_error_threshold"] = jsonDouble(kRigOutlierThreshold);
  }
  return params;
}

// The display size comes from the pattern, not from the truth. The red and blue shifts come from
// the truth's offsets 0 and 2, narrowed to float; green has no shift field.
std::string rigHeadsetText(const RigScene& scene) {
  HeadsetConfig config;
  config.manufacturer = "tessel";
  config.model_number = "virtual capture rig";
  config.device.eye_target_width_in_pixels = scene.pattern.width;
  config.device.eye_target_height_in_pixels = scene.pattern.height;
  config.device.num_windows = 2;
  config.device.first_eye = EYE_LEFT;
  config.device.last_eye = EYE_RIGHT;
  for (int k = 0; k < 2; ++k) {
    config.device.subpixel_shift_red_in_pixels[k] = static_cast<float>(scene.truth.subpixelOffsets[0][k]);
    config.device.subpixel_shift_blue_in_pixels[k] = static_cast<float>(scene.truth.subpixelOffsets[2][k]);
  }
  return headsetConfigToText(config, false);
}

std::vector<int> rigChannels(const RigCalibrationSetup& setup) {
  // Channel numbers index kRigChannelNames: green alone is 1, all three are 0, 1 and 2.
  return setup.greenOnly ? std::vector<int>{1} : std::vector<int>{0, 1, 2};
}

bool writeRigDirectory(const RigScene& scene, const RigRenderOptions& options, const RigCalibrationSetup& setup,
                       const std::string& directory, RigRenderReport* report,
                       const std::vector<std::vector<RigDotStamp>>* stamps) {
  if (!ensureDirectory(directory)) {
    std::printf("ERROR:  Could not make the rig directory ( %s ).\n", directory.c_str());
    return false;
  }
  // Every side file is written before anything is rendered, so a failed file write leaves no
  // photographs.
  if (!writeDotPatternJson(scene.pattern, joinPath(directory, kRigPatternFile))) return false;
  if (!writeText(joinPath(directory, std::string(kRigCameraName) + ".json"),
                 writeStyledJson(CameraIntrinsicsToJson(scene.camera))) ||
      !writeText(joinPath(directory, kRigParamsFile), writeStyledJson(rigCalibParamsJson(scene, options, setup))) ||
      !writeText(joinPath(directory, kRigHeadsetFile), rigHeadsetText(scene)) ||
      !writeText(joinPath(directory, kRigTruthFile), writeStyledJson(rigTruthToJson(scene.truth)))) {
    return false;
  }

  RigRenderReport local;
  // A local report stands in when the caller passes null, so the plan and channels always exist
  // for renderRigFrames.
  RigRenderReport& result = report ? *report : local;
  result.plan = planRigDots(scene.pattern, options);
  result.channels = rigChannels(setup);
  // The sink prints the file and reason of any image it fails to write and returns false.
  const auto sink = [&directory](int channel, int32_t frame, const cv::Mat& image) {
    const std::string path = joinPath(directory, photographName(channel, frame));
    std::string reason;
    if (writeImageFile(path, image, &reason)) return true;
    std::printf("ERROR:  Could not write rig photograph ( %s ): %s.\n", path.c_str(), reason.c_str());
    return false;
  };
  // The same plan planRigDots made is passed on, so the report's fates describe the rendered dots.
  return renderRigFrames(scene, options, result.plan, result.channels, sink, &result.visibility, stamps);
}

}  // namespace tessel
