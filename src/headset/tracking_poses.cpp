#include "geometry/pose_axes_exact.h"
#include "headset/pose_json.h"
#include "headset/tracking_records.h"
#include "support/json_read.h"

#include <cmath>

namespace tessel {

namespace {

const char* const kAxisKeys[] = {"position", "plus_x", "plus_z"};
// Quaternions rounded to single precision from unit ones lie well within
// this distance of length 1 (as squared length).
constexpr double kUnitTolerance = 1e-5;
constexpr float kSmallestWrittenComponent = 5.9604645e-8f;  // 2^-24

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

RigidPose poseAsRotation(const RigidPose& pose) {
  const Quatf& q = pose.rotation;
  const double squared = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
  if (!std::isfinite(squared) || std::fabs(squared - 1.0) <= kUnitTolerance) return pose;
  RigidPose rotation = pose;
  if (squared == 0.0) {
    rotation.rotation = Quatf();
  } else {
    const double length = std::sqrt(squared);
    rotation.rotation = {float(q.x / length), float(q.y / length), float(q.z / length), float(q.w / length)};
  }
  return rotation;
}

RigidPose poseAsWrittenAxes(const RigidPose& pose) {
  // Components of the rotation below what single precision resolves beside
  // 1 (2^-24) are written as 0: they turn the axes by less than the
  // quaternion's own rounding, and axes made with them could not be read
  // back to the same quaternion, so that a second save would differ.
  RigidPose rotation = poseAsRotation(pose);
  for (float* component : {&rotation.rotation.x, &rotation.rotation.y, &rotation.rotation.z, &rotation.rotation.w}) {
    if (std::fabs(*component) < kSmallestWrittenComponent) *component = 0.0f;
  }
  return rotation;
}

bool axesAreIdentity(const RigidPose& pose) {
  const RigidPose written = poseAsWrittenAxes(pose);
  const Quatf& q = written.rotation;
  const Vec3f& t = written.translation;
  return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && t.x == 0.0f && t.y == 0.0f && t.z == 0.0f;
}

JsonNode poseToAxesJson(const RigidPose& pose) {
  Vec3d position, plusX, plusZ;
  axesFromPose(poseAsWrittenAxes(pose), position, plusX, plusZ);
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
  const Vec3d plusX = readAxis(object, "plus_x");
  const Vec3d plusZ = readAxis(object, "plus_z");
  if (!poseFromAxes(readAxis(object, "position"), plusX, plusZ, pose)) return RigidPose();
  // Axes that tessel wrote read back as the quaternion they were written
  // from, so that saving again writes them unchanged.
  Quatf exact;
  if (quaternionWithExactAxes(pose.rotation, plusX, plusZ, exact)) pose.rotation = exact;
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
