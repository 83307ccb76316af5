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
  // The parameters file's settings, and the eye being calibrated (0 left,
  // 1 right).
  CalibParams params;
  int32_t eye = 0;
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
// with the parameters' settings, for eye 0 (left) or 1 (right; any other
// value counts as left), and no point pairs.
DisplayCalibrator MakeDisplayCalibrator(int32_t width, int32_t height, const CameraIntrinsics& camera,
                                        const CalibParams& params, int32_t eye);

// The parameters' eyeballcamera_from_head vector of the calibrator's eye.
const std::array<double, 3>& EyeballCameraFromHead(const DisplayCalibrator& calibrator);

// Red and blue take green's pairs, ids and dot accounting (for
// green_only_calibration).
void ShareGreenPairs(DisplayCalibrator& calibrator);

}  // namespace tessel
