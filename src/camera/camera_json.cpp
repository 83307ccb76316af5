#include "camera/camera_json.h"

#include "support/json_read.h"

namespace tessel {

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
  DistortionModelFromJson(camera.distort, distort ? *distort : Json::Value::nullSingleton());
  if (camera.undist_width == 0) camera.undist_width = camera.width;
  if (camera.undist_height == 0) camera.undist_height = camera.height;
}

JsonNode CameraIntrinsicsToJson(const CameraIntrinsics& camera) {
  JsonNode node = jsonObject();
  node["interface"] = jsonString(camera.interface);
  node["width"] = jsonInt(camera.width);
  node["height"] = jsonInt(camera.height);
  node["focal_x"] = jsonDouble(camera.focal_x);
  node["center_x"] = jsonDouble(distortedCenterX(camera));
  node["focal_y"] = jsonDouble(camera.focal_y);
  node["center_y"] = jsonDouble(distortedCenterY(camera));
  node["distort"] = DistortionModelToJson(camera.distort);
  return node;
}

}  // namespace tessel
