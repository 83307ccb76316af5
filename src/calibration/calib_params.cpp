/*
 * Turns a parameters document into a CalibParams record, checking shapes and ranges as it goes.
 * ReadCalibParams parses the file text and passes the tree to CalibParamsFromJson, which reads the
 * keys in a fixed order and stops at the first rejected value. An absent scalar takes the value of
 * a freshly built record, and an absent or null structured key reads as zeros. Each rejection
 * prints its own reason, and ReadCalibParams then adds a general line.
 */
#include "calibration/calib_params.h"

#include "support/json_read.h"
#include "support/strings.h"
#include "support/text_files.h"

#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

void reportWrongStructure(const char* key, const char* expected) {
  std::printf("ERROR:  Calibration parameter \"%s\" must be %s.\n", key, expected);
}

// A structured value may be absent (nullptr), null or an array; null and
// absent read as all zeros.
bool isArrayOrAbsent(const Json::Value* value) { return !value || value->isNull() || value->isArray(); }

// Reads elements 0 .. n-1 of an array (or of nothing) as doubles, 0 when
// missing or not convertible.
template <size_t N>
void readDoubles(const Json::Value* array, std::array<double, N>& out) {
  // The loop runs to N only, so extra elements are ignored; for example, [1, 2, 3, 4] read into
  // three slots gives 1, 2, 3.
  for (size_t i = 0; i < N; ++i) out[i] = array ? jsonElementDouble(*array, unsigned(i)) : 0.0;
}

// Integer conversion, then non-zero means true.
bool readFlag(const Json::Value& root, const char* key) { return jsonGetInt(root, key, 0) != 0; }

// A name that matches no kind gives DISTORT_NONE, with a warning naming it.
Distortion_Type readDistortionType(const Json::Value& root, const char* key, Distortion_Type defaultType) {
  const Json::Value* member = jsonFindMember(root, key);
  // An absent key, or a value that will not convert to text, keeps the caller's default and gives
  // no warning.
  if (!member || !member->isConvertibleTo(Json::stringValue)) return defaultType;
  const std::string name = jsonAsString(*member, std::string());
  const Distortion_Type type = DistortionTypeFromString(name);
  // An unknown name also maps to DISTORT_NONE. The warning is therefore given only when the text
  // is not the none model's own name, compared without regard to case.
  if (type == DISTORT_NONE && !equalsIgnoreCase(name, DistortionTypeToString(DISTORT_NONE))) {
    std::printf("WARNING:  Calibration parameter \"%s\" is \"%s\", which names no distortion model: the display "
                "is calibrated with none.\n",
                key, name.c_str());
  }
  return type;
}

// The quality limits of the final fits; each must be a number in its range.
bool readFitQualityLimits(const Json::Value& root, CalibParams& params) {
  const CalibParams defaults;
  params.max_fit_residual = jsonGetDouble(root, "max_fit_residual", defaults.max_fit_residual);
  params.max_fit_residual_rms = jsonGetDouble(root, "max_fit_residual_rms", defaults.max_fit_residual_rms);
  params.min_fit_dot_share = jsonGetDouble(root, "min_fit_dot_share", defaults.min_fit_dot_share);
  // Each check is written as a negated comparison, so a NaN limit fails it just as zero or a
  // negative value does.
  if (!(params.max_fit_residual > 0.0) || !(params.max_fit_residual_rms > 0.0)) {
    std::printf("ERROR:  Calibration parameters \"max_fit_residual\" and \"max_fit_residual_rms\" must be above 0.\n");
    return false;
  }
  // NaN fails here because both comparisons are false for it; the bounds 0 and 1 themselves pass.
  if (!(params.min_fit_dot_share >= 0.0 && params.min_fit_dot_share <= 1.0)) {
    std::printf("ERROR:  Calibration parameter \"min_fit_dot_share\" must lie in 0 ... 1.\n");
    return false;
  }
  return true;
}

}  // namespace

bool CalibParamsFromJson(CalibParams& params, const Json::Value& root) {
  // An array, string, number or bool at the top is refused before any field is written.
  if (!root.isObject() && !root.isNull()) {
    std::printf("ERROR:  Calibration parameters must be a JSON object.\n");
    return false;
  }
  const CalibParams defaults;

  params.eyeball_camera = jsonGetString(root, "eyeball_camera", defaults.eyeball_camera);
  params.distortion_model = readDistortionType(root, "distortion_model", defaults.distortion_model);
  params.dot_brightness_threshold = jsonGetInt(root, "dot_brightness_threshold", defaults.dot_brightness_threshold);
  if (params.dot_brightness_threshold < 0 || params.dot_brightness_threshold > kMaxDotBrightnessThreshold) {
    std::printf("ERROR:  Calibration parameter \"dot_brightness_threshold\" of %d is outside 0 to %d.\n",
                params.dot_brightness_threshold, kMaxDotBrightnessThreshold);
    return false;
  }
  params.dot_diameter = jsonGetInt(root, "dot_diameter", defaults.dot_diameter);
  params.dot_separation = jsonGetInt(root, "dot_separation", defaults.dot_separation);
  // readFlag falls back to 0 rather than to the record's default, so an absent flag always reads
  // false.
  params.use_loss_function = readFlag(root, "use_loss_function");
  params.loss_function_parameter =
      jsonGetFloat(root, "loss_function_parameter", float(defaults.loss_function_parameter));

  const Json::Value* rotation = jsonFindMember(root, "eyeball_rotation_estimate");
  if (!isArrayOrAbsent(rotation)) {
    reportWrongStructure("eyeball_rotation_estimate", "an array [x, y, z]");
    return false;
  }
  std::array<double, 3> rotationValues;
  readDoubles(rotation, rotationValues);
  // The angles are read as doubles and then narrowed one by one, because the record holds floats.
  for (size_t i = 0; i < 3; ++i) params.eyeball_rotation_estimate[i] = float(rotationValues[i]);

  params.calibrate_eye_to_head = readFlag(root, "calibrate_eye_to_head");

  const Json::Value* fromHead = jsonFindMember(root, "eyeballcamera_from_head");
  // Unlike the array keys, this key needs an object. When it is null or absent, both eyes' vectors
  // fill with zeros.
  if (fromHead && !fromHead->isNull() && !fromHead->isObject()) {
    reportWrongStructure("eyeballcamera_from_head", "an object with members \"left\" and \"right\"");
    return false;
  }
  const char* const eyeKeys[2] = {"left", "right"};
  for (size_t eye = 0; eye < 2; ++eye) {
    const Json::Value* vector = fromHead ? jsonFindMember(*fromHead, eyeKeys[eye]) : nullptr;
    if (!isArrayOrAbsent(vector)) {
      reportWrongStructure(eye == 0 ? "eyeballcamera_from_head.left" : "eyeballcamera_from_head.right",
                           "an array [x, y, z]");
      return false;
    }
    readDoubles(vector, params.eyeballcamera_from_head[eye]);
  }

  const Json::Value* offsets = jsonFindMember(root, "subpixel_offsets");
  if (!isArrayOrAbsent(offsets)) {
    reportWrongStructure("subpixel_offsets", "an array of three arrays [x, y]");
    return false;
  }
  for (size_t channel = 0; channel < 3; ++channel) {
    // Each channel's entry is checked on its own. An element that is neither an array nor null
    // fails with the same message as a wrong top-level value.
    const Json::Value* offset = offsets ? jsonFindElement(*offsets, unsigned(channel)) : nullptr;
    if (!isArrayOrAbsent(offset)) {
      reportWrongStructure("subpixel_offsets", "an array of three arrays [x, y]");
      return false;
    }
    readDoubles(offset, params.subpixel_offsets[channel]);
  }

  // Index 1 is green in the red, green, blue order. The comparison is exact, so even 1e-9 in
  // either coordinate is refused.
  if (params.subpixel_offsets[1][0] != 0.0 || params.subpixel_offsets[1][1] != 0.0) {
    std::printf(
        "ERROR:  Sub-pixel pattern currently must be centered on green (i.e. green sub-pixel offset must be "
        "zero).\n");
    return false;
  }

  params.green_only_calibration = readFlag(root, "green_only_calibration");
  params.enable_outlier_rejection = readFlag(root, "enable_outlier_rejection");
  params.max_outliers_to_reject = jsonGetInt(root, "max_outliers_to_reject", defaults.max_outliers_to_reject);
  params.outlier_error_threshold =
      jsonGetFloat(root, "outlier_error_threshold", float(defaults.outlier_error_threshold));
  params.inverse_round_trip_limit =
      jsonGetDouble(root, "inverse_round_trip_limit", defaults.inverse_round_trip_limit);
  // NaN, zero, negative values and infinity are all refused.
  if (!(params.inverse_round_trip_limit > 0.0) || !std::isfinite(params.inverse_round_trip_limit)) {
    reportWrongStructure("inverse_round_trip_limit", "a positive number of display pixels");
    return false;
  }
  // The fit limits are read last, so a document that also has an earlier fault reports only that
  // earlier fault.
  if (!readFitQualityLimits(root, params)) return false;
  return true;
}

std::optional<CalibParams> ReadCalibParams(const std::string& path) {
  Json::Value root;
  if (!parseJsonText(readTextFile(path), root)) {
    std::printf("ERROR:  Could not parse calibration params JSON file %s.\n", path.c_str());
    return std::nullopt;
  }
  CalibParams params;
  // CalibParamsFromJson has already printed the specific reason; this line follows it.
  if (!CalibParamsFromJson(params, root)) {
    std::printf("ERROR:  Invalid calibration parameters.\n");
    return std::nullopt;
  }
  return params;
}

}  // namespace tessel
