/*
 * Reads one eye's record from JSON into an EyeConfig and writes it back, leaving out fields that
 * hold their defaults. Reading starts from a default EyeConfig, copies green into empty red and
 * blue models and sets each model's clampR2. Writing leaves out red and blue when they print the
 * same as green. It writes the distortion models only when the green model yields members.
 */
#include "headset/eye_config.h"

#include "headset/pose_json.h"
#include "support/json_read.h"
#include "support/json_read_extra.h"

namespace tessel {

namespace {

void readModel(Distortion_Model& model, const Json::Value& object, const char* key) {
  // Resetting first keeps the model from holding any values it had before the read.
  model = Distortion_Model();
  DistortionModelFromJson(model, jsonMemberOrNull(object, key));
}

// An exact float comparison with the identity decides whether intrinsics are written at all.
bool isIdentity(const Matrix3f& m) { return m == identityMatrix3<float>(); }

// Two model objects are the same when they print the same.
bool sameJson(const JsonNode& a, const JsonNode& b) { return writeStyledJson(a) == writeStyledJson(b); }

}  // namespace

void readEyeConfig(EyeConfig& eye, const Json::Value& value) {
  eye = EyeConfig();
  eye.display_serial_number = jsonGetString(value, "display_serial_number", "");
  eye.intrinsics = readMatrix3(jsonMemberOrNull(value, "intrinsics"));

  readModel(eye.distortion, value, "distortion");
  readModel(eye.distortion_red, value, "distortion_red");
  readModel(eye.distortion_blue, value, "distortion_blue");
  readModel(eye.inverse_distortion, value, "inverse_distortion");
  if (!isTrivialModel(eye.distortion)) {
    // A trivial red or blue model takes a copy of green, but only when green itself is nontrivial.
    if (isTrivialModel(eye.distortion_red)) eye.distortion_red = eye.distortion;
    if (isTrivialModel(eye.distortion_blue)) eye.distortion_blue = eye.distortion;
  }
  for (Distortion_Model* model : {&eye.distortion, &eye.distortion_red, &eye.distortion_blue}) {
    // clampR2 is set from the model type rather than read, so only B-spline colour models go
    // unclamped, and the inverse model is always clamped.
    model->clampR2 = model->type != DISTORT_BSPLINE;
  }
  eye.inverse_distortion.clampR2 = true;

  eye.undistort_r2_cutoff = jsonGetFloat(value, "undistort_r2_cutoff", 0.0f);
  eye.grow_for_undistort = jsonGetFloat(value, "grow_for_undistort", 0.0f);

  const Json::Value& eyeToHead = jsonMemberOrNull(value, "eye_to_head");
  // Presence is kept apart from the matrix so that the writer emits eye_to_head only when the file
  // had it.
  eye.eye_to_head_present = !eyeToHead.isNull();
  eye.eye_to_head = readMatrix3(eyeToHead);

  eye.scanout_scaling = readScanoutScaling(jsonMemberOrNull(value, "scanout_scaling"));
}

JsonNode eyeConfigToJson(const EyeConfig& eye) {
  JsonNode node = jsonObject();
  node["display_serial_number"] = jsonString(eye.display_serial_number);
  if (!isIdentity(eye.intrinsics)) node["intrinsics"] = matrix3ToJson(eye.intrinsics);

  const JsonNode green = DistortionModelToJson(eye.distortion);
  // With no green members no distortion field is written at all, not even an inverse model.
  if (!green.members.empty()) {
    const JsonNode red = DistortionModelToJson(eye.distortion_red);
    const JsonNode blue = DistortionModelToJson(eye.distortion_blue);
    // Red and blue are written together when either differs from green. When both match, the
    // reader's copy from green restores them.
    if (!sameJson(red, green) || !sameJson(blue, green)) {
      node["distortion_red"] = red;
      node["distortion_blue"] = blue;
    }
    if (!isTrivialModel(eye.inverse_distortion)) node["inverse_distortion"] = DistortionModelToJson(eye.inverse_distortion);
    node["distortion"] = green;
  }

  // Zero is the reader's default, so a zero cutoff or growth is left out and reads back the same.
  if (eye.undistort_r2_cutoff != 0.0f) node["undistort_r2_cutoff"] = jsonFloat(eye.undistort_r2_cutoff);
  if (eye.grow_for_undistort != 0.0f) node["grow_for_undistort"] = jsonFloat(eye.grow_for_undistort);
  if (eye.eye_to_head_present) node["eye_to_head"] = matrix3ToJson(eye.eye_to_head);
  if (isScanoutActive(eye.scanout_scaling)) node["scanout_scaling"] = scanoutScalingToJson(eye.scanout_scaling);
  return node;
}

}  // namespace tessel
