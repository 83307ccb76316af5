/*
 * Names the colour channels, builds a run's calibrator with its eye index limited to 0 or 1, picks
 * that eye's eyeballcamera_from_head vector, and copies green's point pairs, ids and dot
 * accounting onto red and blue.
 */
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
  calibrator.params = params;
  // Any eye value but 1 becomes 0, so eye 2 or -1 calibrates the left eye and two-entry per-eye
  // tables are never indexed out of range.
  calibrator.eye = eye == 1 ? 1 : 0;
  return calibrator;
}

const std::array<double, 3>& EyeballCameraFromHead(const DisplayCalibrator& calibrator) {
  // The eye is limited again here, so a calibrator whose eye field was set directly to another
  // value still reads entry 0.
  return calibrator.params.eyeballcamera_from_head[calibrator.eye == 1 ? 1 : 0];
}

void ShareGreenPairs(DisplayCalibrator& calibrator) {
  for (int32_t channel : {kChannelRed, kChannelBlue}) {
    // Vector assignment copies, so later changes to green's lists do not reach red and blue; call
    // this once green's pairs are final.
    calibrator.displayPoints[channel] = calibrator.displayPoints[kChannelGreen];
    calibrator.cameraPoints[channel] = calibrator.cameraPoints[kChannelGreen];
    calibrator.dotIds[channel] = calibrator.dotIds[kChannelGreen];
    calibrator.dotAccounting[channel] = calibrator.dotAccounting[kChannelGreen];
  }
}

}  // namespace tessel
