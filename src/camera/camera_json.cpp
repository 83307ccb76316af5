/*
 * Converts camera intrinsics and their standard deviations between JSON objects and the in-memory
 * structs. Reading fills every field from its key, using zero or empty defaults, and falls back
 * from the undistorted size to the distorted size. Writing converts the principal point to
 * distorted-image pixels and writes no undistorted size. Reading stores center_x and center_y as
 * the file gives them.
 */
#include "camera/camera_json.h"

#include "support/json_read.h"

#include <algorithm>

namespace tessel {

namespace {

// Element count beyond which "coeffs" elements are ignored: the model has
// no more slots.
constexpr unsigned kMaxCoefficientDeviations = 16;

CameraStandardDeviations standardDeviationsFromJson(const Json::Value* value) {
  CameraStandardDeviations sd;
  // A missing or non-object member leaves present false with zeros, and the writer then leaves the
  // member out.
  if (!value || !value->isObject()) return sd;
  sd.present = true;
  sd.focal_x = jsonGetDouble(*value, "focal_x", 0.0);
  sd.focal_y = jsonGetDouble(*value, "focal_y", 0.0);
  sd.center_x = jsonGetDouble(*value, "center_x", 0.0);
  sd.center_y = jsonGetDouble(*value, "center_y", 0.0);
  const Json::Value* coeffs = jsonFindMember(*value, "coeffs");
  if (coeffs && coeffs->isArray()) {
    // Longer arrays keep only their first 16 elements, so an array of 20 entries gives 16 coeffs.
    const unsigned count = std::min(coeffs->size(), kMaxCoefficientDeviations);
    for (unsigned i = 0; i < count; ++i) sd.coeffs.push_back(jsonElementDouble(*coeffs, i));
  }
  return sd;
}

}  // namespace

JsonNode CameraStandardDeviationsToJson(const CameraStandardDeviations& sd) {
  JsonNode node = jsonObject();
  node["focal_x"] = jsonDouble(sd.focal_x);
  node["focal_y"] = jsonDouble(sd.focal_y);
  node["center_x"] = jsonDouble(sd.center_x);
  node["center_y"] = jsonDouble(sd.center_y);
  // coeffs is always written, as an empty array when there are none.
  node["coeffs"] = jsonDoubleArray(sd.coeffs.data(), sd.coeffs.size());
  return node;
}

void CameraIntrinsicsFromJson(CameraIntrinsics& camera, const Json::Value& value) {
  camera.interface = jsonGetString(value, "interface", "");
  camera.width = jsonGetInt(value, "width", 0);
  camera.height = jsonGetInt(value, "height", 0);
  camera.undist_width = jsonGetInt(value, "undist_width", 0);
  camera.undist_height = jsonGetInt(value, "undist_height", 0);
  camera.focal_x = jsonGetDouble(value, "focal_x", 0.0);
  camera.center_x = jsonGetDouble(value, "center_x", 0.0);
  camera.focal_y = jsonGetDouble(value, "focal_y", 0.0);
  camera.center_y = jsonGetDouble(value, "center_y", 0.0);
  const Json::Value* distort = jsonFindMember(value, "distort");
  // A missing distort member is passed as JSON null, so DistortionModelFromJson alone decides what
  // the model holds in that case.
  DistortionModelFromJson(camera.distort, distort ? *distort : Json::Value::nullSingleton());
  camera.standard_deviations = standardDeviationsFromJson(jsonFindMember(value, "standard_deviations"));
  // A zero or absent undistorted size falls back to the distorted size, so a file without those
  // keys describes two images of equal size.
  if (camera.undist_width == 0) camera.undist_width = camera.width;
  if (camera.undist_height == 0) camera.undist_height = camera.height;
}

JsonNode CameraIntrinsicsToJson(const CameraIntrinsics& camera) {
  JsonNode node = jsonObject();
  node["interface"] = jsonString(camera.interface);
  node["width"] = jsonInt(camera.width);
  node["height"] = jsonInt(camera.height);
  node["focal_x"] = jsonDouble(camera.focal_x);
  // distortedCenterX subtracts half the growth in width: undist_width 1940, width 1920 and
  // center_x 970 give 960 written.
  node["center_x"] = jsonDouble(distortedCenterX(camera));
  node["focal_y"] = jsonDouble(camera.focal_y);
  node["center_y"] = jsonDouble(distortedCenterY(camera));
  node["distort"] = DistortionModelToJson(camera.distort);
  // Deviations are written only when they are marked present.
  if (camera.standard_deviations.present) {
    node["standard_deviations"] = CameraStandardDeviationsToJson(camera.standard_deviations);
  }
  return node;
}

}  // namespace tessel
