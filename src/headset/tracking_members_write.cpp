#include "headset/pose_json.h"
#include "headset/tracking_members.h"

namespace tessel {

namespace {

void mergeMembers(JsonNode& target, const JsonNode& source) {
  for (const auto& member : source.members) target[member.first] = member.second;
}

void writeImuAndReferencePoses(const HeadsetConfig& config, JsonNode& root) {
  if (config.formatStyle != FORMAT_STYLE_LEGACY) {
    // Left out when their axes would be those of the identity, which is what
    // they read back as: any quaternion that turns nothing, of whatever
    // length or sign, with no position.
    JsonNode imu = imuCalibrationToJson(config.imu, false);
    if (!axesAreIdentity(config.trackref_from_imu)) mergeMembers(imu, poseToAxesJson(config.trackref_from_imu));
    if (imu.kind != JsonNode::Null) root["imu"] = imu;
    if (!axesAreIdentity(config.trackref_from_head)) root["head"] = poseToAxesJson(config.trackref_from_head);
  } else {
    if (!isIdentityPose(config.trackref_from_imu)) root["trackref_from_imu"] = poseToArray(config.trackref_from_imu);
    mergeMembers(root, imuCalibrationToJson(config.imu, true));
    if (!isIdentityPose(config.trackref_from_head)) root["trackref_from_head"] = poseToArray(config.trackref_from_head);
  }
}

void writeSensorModel(const HeadsetConfig& config, JsonNode& root) {
  if (config.sensor_model.present) root["marlin_config"] = sensorModelToJson(config.sensor_model);
}

void writeTrackedCameras(const HeadsetConfig& config, JsonNode& root) {
  const std::vector<TrackedCamera>& cameras = config.tracked_cameras;
  if (cameras.empty()) return;
  if (cameras.size() == 1) {
    root["tracked_camera"] = trackedCameraToJson(cameras.front(), FORMAT_STYLE_POSE_OBJECTS);
    return;
  }
  if (!config.isps.empty()) {
    JsonNode& isps = root["isps"];
    isps = jsonArray();
    for (const IspInfo& isp : config.isps) {
      JsonNode entry = jsonObject();
      entry["driver"] = jsonString(isp.driver);
      isps.append(entry);
    }
  }
  JsonNode& list = root["tracked_cameras"];
  list = jsonArray();
  for (const TrackedCamera& camera : cameras) list.append(trackedCameraToJson(camera, config.formatStyle));
}

// A file read in the pose-object or multi-camera layout must name that layout
// again when saved, or the next read falls back to the legacy one and
// writes the panel ids, IMU vectors and IPD range in the legacy forms (the
// latter dropping what that form has no room for). Nothing else marks the
// layout when the IMU calibration and poses are at their defaults and fewer
// than two cameras are written; an empty "imu" object then does.
void keepLayoutMarked(const HeadsetConfig& config, JsonNode& root) {
  if (config.formatStyle == FORMAT_STYLE_LEGACY) return;
  for (const char* key : {"imu", "head", "tracked_cameras"}) {
    if (root.members.count(key)) return;
  }
  root["imu"] = jsonObject();
}

}  // namespace

void writeTrackingMembers(const HeadsetConfig& config, JsonNode& root) {
  writeImuAndReferencePoses(config, root);
  writeSensorModel(config, root);
  writeTrackedCameras(config, root);
  keepLayoutMarked(config, root);
}

}  // namespace tessel
