// The context of one display calibration run: the display and camera, the
// settings taken from the calibration parameters, and the point pairs of
// each colour channel.
#pragma once

#include "calibration/calib_params.h"
#include "calibration/dot_accounting.h"
#include "camera/camera_intrinsics.h"
#include "distortion/distortion_type.h"

#include <opencv2/core/types.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace tessel {

// Colour channels, in the order every per-channel table uses.
enum CalibrationChannel : int32_t {
  kChannelRed = 0,
  kChannelGreen = 1,  // the reference channel
  kChannelBlue = 2,
};
constexpr int32_t kCalibrationChannelCount = 3;

// "red", "green" or "blue".
const char* CalibrationChannelName(int32_t channel);

struct DisplayCalibrator {
  int32_t width = 0;  // dot pattern resolution, display pixels
  int32_t height = 0;
  CameraIntrinsics camera;
  Distortion_Type distortion_model = DISTORT_DPOLY3;
  int32_t dot_brightness_threshold = 0;
  bool use_loss_function = false;
  double loss_function_parameter = 1.0;
  std::array<float, 3> eyeball_rotation_estimate = {0.0f, 0.0f, 0.0f};
  bool calibrate_eye_to_head = false;
  std::array<double, 3> eyeballcamera_from_head = {0.0, 0.0, 0.0};  // of the eye being calibrated
  bool green_only_calibration = false;
  bool enable_outlier_rejection = false;
  int32_t max_outliers_to_reject = 0;
  double outlier_error_threshold = 10000.0;
  std::array<std::array<double, 2>, 3> subpixel_offsets = {};  // (x, y) per channel, display pixels
  // Quality limits of each channel's final fit (fit_quality.h).
  double max_fit_residual = 2.0;
  double max_fit_residual_rms = 0.5;
  double min_fit_dot_share = 0.75;
  // Per channel: pattern positions (display pixels, y up) of the identified
  // dots, and their centroids (undistorted camera pixels); element j of both
  // belongs together.
  std::array<std::vector<cv::Point2d>, 3> displayPoints;
  std::array<std::vector<cv::Point2d>, 3> cameraPoints;
  // The 1-based pattern id of each pair, parallel to the point lists.
  std::array<std::vector<int32_t>, 3> dotIds;
  // What became of each channel's dots.
  std::array<ChannelDotAccounting, 3> dotAccounting;
};

// A calibrator for a display of width x height seen through the camera,
// with the parameters' settings and eye's eyeballcamera_from_head vector
// (eye 0 left, 1 right), and no point pairs.
DisplayCalibrator MakeDisplayCalibrator(int32_t width, int32_t height, const CameraIntrinsics& camera,
                                        const CalibParams& params, int32_t eye);

// Red and blue take green's pairs, ids and dot accounting (for
// green_only_calibration).
void ShareGreenPairs(DisplayCalibrator& calibrator);

}  // namespace tessel
