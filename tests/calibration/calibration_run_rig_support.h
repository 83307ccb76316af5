// The virtual capture rig around a /bitcodecal run: writing what the run
// reads for a rig scene, and measuring a calibrated eye against the rig's
// ground truth. Shared by the end-to-end test and the benchmark.
#pragma once

#include "calibration/calib_params.h"
#include "camera/camera_json.h"
#include "distortion/distort_point.h"
#include "dots/dot_pattern.h"
#include "headset/eye_config.h"
#include "rig/rig_chain.h"
#include "rig/rig_render.h"
#include "rig/rig_scene.h"
#include "support/json_write.h"
#include "support/text_files.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tessel_test {

// A headset configuration with an empty record for each eye.
constexpr const char* kRigHmdText =
    R"({"device_class": "hmd", "revision": 1, "device": {"eye_target_width_in_pixels": 1440,)"
    R"( "eye_target_height_in_pixels": 1600, "num_windows": 2, "first_eye": "eEYE_LEFT",)"
    R"( "last_eye": "eEYE_RIGHT"}, "tracking_to_eye_transform": [{}, {}]})";

// The photographs of the listed channels and "dot_pattern.json" into
// imageDir, the camera as "<cameraName>.json" into cameraDir.
inline bool writeRigCaptureSet(const tessel::RigScene& scene, const tessel::RigRenderOptions& options,
                               const std::vector<int>& channels, const std::string& imageDir,
                               const std::string& cameraDir, const std::string& cameraName) {
  using namespace tessel;
  if (!writeDotPatternJson(scene.pattern, imageDir + "/dot_pattern.json")) return false;
  if (!writeTextFile(cameraDir + "/" + cameraName + ".json", writeStyledJson(CameraIntrinsicsToJson(scene.camera)))) {
    return false;
  }
  const RigDotPlan plan = planRigDots(scene.pattern, options);
  return renderRigFrames(scene, options, plan, channels, [&](int channel, int32_t frame, const cv::Mat& image) {
    const std::string name = kRigChannelNames[channel];
    const std::string file = frame == 0   ? "blackframe_" + name
                             : frame == 1 ? "darts_" + name + "_all"
                                          : "darts_" + name + "_" + std::to_string(frame - 2);
    return cv::imwrite(imageDir + "/" + file + ".png", image);
  });
}

// Parameters matching a rig scene: the rig's camera, its sub-pixel layout.
inline tessel::CalibParams rigCalibParams(const tessel::RigScene& scene, const std::string& cameraName) {
  tessel::CalibParams params;
  params.eyeball_camera = cameraName;
  params.dot_brightness_threshold = 20;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 2; ++k) params.subpixel_offsets[c][k] = scene.truth.subpixelOffsets[c][k];
  }
  return params;
}

struct ChannelAccuracy {
  double rms = 0.0;  // display pixels
  double max = 0.0;
  int samples = 0;
};

// How far the calibrated eye's view of channel `channel` is from the truth,
// over display pixels spaced `step` apart inside the channel model's fitted
// area (r^2 <= r2max about its centre). At each, the eye ray of the
// calibration (its model, then its projection from the stored intrinsics,
// with the channel's projection centre moved by its sub-pixel offset) is
// compared with the true one; the difference is scaled to display pixels by
// the true focal lengths.
inline ChannelAccuracy measureChannelAccuracy(const tessel::RigScene& scene, const tessel::EyeConfig& eye,
                                              const tessel::CalibParams& params, int channel, int step) {
  using namespace tessel;
  const RigTruth& truth = scene.truth;
  const double w = truth.displayWidth;
  const double h = truth.displayHeight;
  const RigChannelChain chain = rigChannelChain(truth, channel);
  const Distortion_Model& model =
      channel == 0 ? eye.distortion_red : (channel == 1 ? eye.distortion : eye.distortion_blue);
  // Focal lengths and projection centre back from the projection matrix.
  const double fx = eye.intrinsics[0][0] * w / 2.0;
  const double fy = eye.intrinsics[1][1] * h / 2.0;
  const double px = (1.0 - eye.intrinsics[0][2]) * w / 2.0 - params.subpixel_offsets[channel][0];
  const double py = (eye.intrinsics[1][2] + 1.0) * h / 2.0 - params.subpixel_offsets[channel][1];

  ChannelAccuracy accuracy;
  double sum = 0.0;
  for (int Y = 0; Y < truth.displayHeight; Y += step) {
    for (int X = 0; X < truth.displayWidth; X += step) {
      double x = (X - w / 2.0) * 2.0 / w;
      double y = (Y - h / 2.0) * 2.0 / w;
      const double dx = x - model.center[0];
      const double dy = y - model.center[1];
      if (dx * dx + dy * dy > model.r2max) continue;
      DistortPoint(model, x, y);
      const double seenX = (x + 1.0) * w / 2.0;
      const double seenY = (w * y + h) / 2.0;
      double trueX = 0.0;
      double trueY = 0.0;
      rigSeenPixel(chain, X, Y, trueX, trueY);
      const double ex = ((seenX - px) / fx - (trueX - chain.projCtr[0]) / chain.focus[0]) * chain.focus[0];
      const double ey = ((seenY - py) / fy - (trueY - chain.projCtr[1]) / chain.focus[1]) * chain.focus[1];
      const double e2 = ex * ex + ey * ey;
      sum += e2;
      accuracy.max = std::max(accuracy.max, std::sqrt(e2));
      ++accuracy.samples;
    }
  }
  accuracy.rms = accuracy.samples > 0 ? std::sqrt(sum / accuracy.samples) : 0.0;
  return accuracy;
}

// Relative errors of the projection's focal terms against the truth.
inline void measureFocalErrors(const tessel::RigScene& scene, const tessel::EyeConfig& eye, double errors[2]) {
  const double trueX = 2.0 * scene.truth.focus[0] / scene.truth.displayWidth;
  const double trueY = 2.0 * scene.truth.focus[1] / scene.truth.displayHeight;
  errors[0] = std::fabs(eye.intrinsics[0][0] - trueX) / trueX;
  errors[1] = std::fabs(eye.intrinsics[1][1] - trueY) / trueY;
}

}  // namespace tessel_test
