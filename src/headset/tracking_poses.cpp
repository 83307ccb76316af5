#include "headset/pose_json.h"
#include "headset/tracking_records.h"
#include "support/json_read.h"

namespace tessel {

namespace {

const char* const kAxisKeys[] = {"position", "plus_x", "plus_z"};

Vec3d readAxis(const Json::Value& object, const char* key) {
  const Json::Value* member = jsonFindMember(object, key);
  return member ? readVec3<double>(*member) : Vec3d();
}

}  // namespace

bool isIdentityPose(const RigidPose& pose) {
  const Quatf& q = pose.rotation;
  const Vec3f& t = pose.translation;
  return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f && t.x == 0.0f && t.y == 0.0f && t.z == 0.0f;
}

JsonNode poseToAxesJson(const RigidPose& pose) {
  Vec3d position, plusX, plusZ;
  axesFromPose(pose, position, plusX, plusZ);
  JsonNode node = jsonObject();
  node["position"] = vec3ToJson(position);
  node["plus_x"] = vec3ToJson(plusX);
  node["plus_z"] = vec3ToJson(plusZ);
  return node;
}

bool hasPoseAxes(const Json::Value& object) {
  for (const char* key : kAxisKeys) {
    if (jsonFindMember(object, key)) return true;
  }
  return false;
}

RigidPose readPoseAxes(const Json::Value& object) {
  RigidPose pose;
  if (!poseFromAxes(readAxis(object, "position"), readAxis(object, "plus_x"), readAxis(object, "plus_z"), pose)) {
    pose = RigidPose();
  }
  return pose;
}

void readPoseAny(RigidPose& pose, const Json::Value& value) {
  if (value.isArray()) {
    pose = readPoseArray(value);
  } else if (hasPoseAxes(value)) {
    pose = readPoseAxes(value);
  }
}

}  // namespace tessel
