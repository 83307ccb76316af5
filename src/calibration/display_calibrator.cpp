#include "calibration/display_calibrator.h"

namespace tessel {

const char* CalibrationChannelName(int32_t channel) {
  switch (channel) {
    case kChannelRed:
      return "red";
    case kChannelGreen:
      return "green";
    case kChannelBlue:
      return "blue";
    default:
      return "unknown";
  }
}

DisplayCalibrator MakeDisplayCalibrator(int32_t width, int32_t height, const CameraIntrinsics& camera,
                                        const CalibParams& params, int32_t eye) {
  DisplayCalibrator calibrator;
  calibrator.width = width;
  calibrator.height = height;
  calibrator.camera = camera;
  calibrator.distortion_model = params.distortion_model;
  calibrator.dot_brightness_threshold = params.dot_brightness_threshold;
  calibrator.use_loss_function = params.use_loss_function;
  calibrator.loss_function_parameter = params.loss_function_parameter;
  calibrator.eyeball_rotation_estimate = params.eyeball_rotation_estimate;
  calibrator.calibrate_eye_to_head = params.calibrate_eye_to_head;
  calibrator.eyeballcamera_from_head = params.eyeballcamera_from_head[eye == 1 ? 1 : 0];
  calibrator.green_only_calibration = params.green_only_calibration;
  calibrator.enable_outlier_rejection = params.enable_outlier_rejection;
  calibrator.max_outliers_to_reject = params.max_outliers_to_reject;
  calibrator.outlier_error_threshold = params.outlier_error_threshold;
  calibrator.subpixel_offsets = params.subpixel_offsets;
  calibrator.max_fit_residual = params.max_fit_residual;
  calibrator.max_fit_residual_rms = params.max_fit_residual_rms;
  calibrator.min_fit_dot_share = params.min_fit_dot_share;
  return calibrator;
}

void ShareGreenPairs(DisplayCalibrator& calibrator) {
  for (int32_t channel : {kChannelRed, kChannelBlue}) {
    calibrator.displayPoints[channel] = calibrator.displayPoints[kChannelGreen];
    calibrator.cameraPoints[channel] = calibrator.cameraPoints[kChannelGreen];
    calibrator.dotIds[channel] = calibrator.dotIds[kChannelGreen];
    calibrator.dotAccounting[channel] = calibrator.dotAccounting[kChannelGreen];
  }
}

}  // namespace tessel
