// The calibration parameters of a /bitcodecal run and their JSON file.
//
// Every key of the file is optional; unknown keys are ignored. Scalars follow
// the tool's JSON reading conventions (support/json_read.h). The structured
// keys must hold an array (or object) of the expected shape, or null; any
// other value fails the read.
#pragma once

#include "distortion/distortion_type.h"
#include "distortion/inverse_round_trip.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tessel {

// The largest "dot_brightness_threshold": photographs are 8-bit, and the
// all-dots image is thresholded at 10 above it, so that a pixel must still be
// able to pass (exceed) both thresholds.
constexpr int32_t kMaxDotBrightnessThreshold = 244;

// Fields are named as the keys of the parameters file; the initialisers are
// the values of absent keys. Channel-indexed fields are red, green, blue.
struct CalibParams {
  std::string eyeball_camera;  // camera calibration file name without ".json"
  Distortion_Type distortion_model = DISTORT_DPOLY3;
  int32_t dot_brightness_threshold = 0;
  int32_t dot_diameter = 0;    // carried only
  int32_t dot_separation = 0;  // carried only
  bool use_loss_function = false;
  double loss_function_parameter = 1.0;  // a single-precision value
  std::array<float, 3> eyeball_rotation_estimate = {0.0f, 0.0f, 0.0f};  // angle-axis, radians
  bool calibrate_eye_to_head = false;
  std::array<std::array<double, 3>, 2> eyeballcamera_from_head = {};  // left, right; angle-axis, radians
  std::array<std::array<double, 2>, 3> subpixel_offsets = {};         // (x, y) display pixels; green is (0, 0)
  bool green_only_calibration = false;
  bool enable_outlier_rejection = false;
  int32_t max_outliers_to_reject = 0;
  double outlier_error_threshold = 10000.0;  // display pixels, a single-precision value
  // Largest round-trip error of the inverse model inside the fitted radius,
  // display pixels; a positive finite number.
  double inverse_round_trip_limit = kDefaultInverseRoundTripLimit;
  // Quality limits of each channel's final fit: a run beyond one fails.
  double max_fit_residual = 2.0;       // largest residual, display pixels
  double max_fit_residual_rms = 0.5;   // residual RMS, display pixels
  double min_fit_dot_share = 0.75;     // share of the pattern's dots identified and used, 0 ... 1
};

// Reads and validates the parameters file. Prints its own "ERROR:  ..." lines
// and gives no record when the file cannot be read, is not JSON, has a wrong
// structure, a "dot_brightness_threshold" outside 0 ... kMaxDotBrightnessThreshold,
// a fit quality limit out of range (residual limits above 0, the dot share
// 0 ... 1), or breaks the rule that the green sub-pixel offset is (0, 0). A
// "distortion_model" that names no model gives DISTORT_NONE with a warning.
std::optional<CalibParams> ReadCalibParams(const std::string& path);

// Fills every field of params from the parsed document (an object, or null
// for all defaults) and applies the validation. False, after printing the
// reason, when the document is rejected; params may then be partly filled.
bool CalibParamsFromJson(CalibParams& params, const Json::Value& root);

}  // namespace tessel
