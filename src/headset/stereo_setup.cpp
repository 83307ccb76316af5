/*
 * Reads, writes and checks the stereo rendering setup of a headset: per-eye target size, window
 * count, eye range, subpixel shifts, hidden-area mesh and render scale. Reading resets the record,
 * defaults missing members and clamps the mesh index. Writing leaves out zero or default values
 * except the two eye names.
 */
#include "headset/stereo_setup.h"

#include "support/json_read.h"

namespace tessel {

namespace {

// Mesh indices 0..6 are kept; any other value read becomes 1.
constexpr int32_t kMaxHiddenAreaMesh = 6;
constexpr int32_t kOutOfRangeHiddenAreaMesh = 1;

void readShift(float shift[2], const Json::Value& object, const char* key) {
  const Json::Value* array = jsonFindMember(object, key);
  // A missing array gives both shifts 0, and a missing element gives 0 for that element.
  shift[0] = array ? jsonElementFloat(*array, 0) : 0.0f;
  shift[1] = array ? jsonElementFloat(*array, 1) : 0.0f;
}

void writeShift(JsonNode& node, const char* key, const float shift[2]) {
  // Left out when both components are zero.
  if (shift[0] * shift[0] + shift[1] * shift[1] > 0.0f) node[key] = jsonFloatArray(shift, 2);
}

}  // namespace

bool isStereoSetupValid(const StereoSetup& setup) {
  // All three counts must be positive; zero or negative sizes fail.
  return setup.eye_target_width_in_pixels > 0 && setup.eye_target_height_in_pixels > 0 && setup.num_windows > 0;
}

// Caps the last eye at right, e.g. EYE_COUNT gives EYE_RIGHT; perEyeArray relies on this to stop
// at two eyes.
Eye lastDescribedEye(const StereoSetup& setup) { return setup.last_eye < EYE_RIGHT ? setup.last_eye : EYE_RIGHT; }

void readStereoSetup(StereoSetup& setup, const Json::Value& object) {
  setup = StereoSetup();
  setup.eye_target_width_in_pixels = jsonGetInt(object, "eye_target_width_in_pixels", 0);
  setup.eye_target_height_in_pixels = jsonGetInt(object, "eye_target_height_in_pixels", 0);
  setup.num_windows = jsonGetInt(object, "num_windows", 0);
  // A missing name and an unknown name both give left.
  setup.first_eye = eyeFromString(jsonGetString(object, "first_eye", "eEYE_LEFT"));
  setup.last_eye = eyeFromString(jsonGetString(object, "last_eye", "eEYE_LEFT"));
  readShift(setup.subpixel_shift_red_in_pixels, object, "subpixel_shift_red_in_pixels");
  readShift(setup.subpixel_shift_blue_in_pixels, object, "subpixel_shift_blue_in_pixels");
  setup.hidden_area_mesh = jsonGetInt(object, "hidden_area_mesh", 0);
  // For example, -1 or 7 becomes 1.
  if (setup.hidden_area_mesh < 0 || setup.hidden_area_mesh > kMaxHiddenAreaMesh) {
    setup.hidden_area_mesh = kOutOfRangeHiddenAreaMesh;
  }
  setup.render_target_scale = jsonGetFloat(object, "render_target_scale", kDefaultRenderTargetScale);
  // Always 0 after reading; stereoSetupToJson does not write it.
  setup.device_type = 0;
}

JsonNode stereoSetupToJson(const StereoSetup& setup) {
  JsonNode node = jsonObject();
  // Zero sizes and a zero window count are left out; they read back as 0.
  if (setup.eye_target_width_in_pixels != 0) node["eye_target_width_in_pixels"] = jsonInt(setup.eye_target_width_in_pixels);
  if (setup.eye_target_height_in_pixels != 0) {
    node["eye_target_height_in_pixels"] = jsonInt(setup.eye_target_height_in_pixels);
  }
  if (setup.num_windows != 0) node["num_windows"] = jsonInt(setup.num_windows);
  // Both eye names are always written.
  node["first_eye"] = jsonString(eyeToString(setup.first_eye));
  node["last_eye"] = jsonString(eyeToString(setup.last_eye));
  writeShift(node, "subpixel_shift_red_in_pixels", setup.subpixel_shift_red_in_pixels);
  writeShift(node, "subpixel_shift_blue_in_pixels", setup.subpixel_shift_blue_in_pixels);
  if (setup.hidden_area_mesh != 0) node["hidden_area_mesh"] = jsonInt(setup.hidden_area_mesh);
  // Written only when it differs exactly from the default, which is also what a missing member
  // reads as.
  if (setup.render_target_scale != kDefaultRenderTargetScale) {
    node["render_target_scale"] = jsonFloat(setup.render_target_scale);
  }
  return node;
}

}  // namespace tessel
