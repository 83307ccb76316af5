/*
 * Fills a HeadsetConfig from the root object in a fixed order: IMU and reference poses, then the
 * sensor model, the signal processors and last the tracked cameras. The IMU readers and the camera
 * reader reset their own fields before reading, while readIsps only appends to config.isps.
 * config.formatStyle is only ever raised here: an "imu" or "head" member sets the pose-object
 * layout, and a second camera or a "tracked_cameras" list sets the multi-camera one.
 */
#include "headset/pose_json.h"
#include "headset/tracking_members.h"
#include "support/json_read.h"
#include "support/json_read_extra.h"

#include <string>

namespace tessel {

namespace {

// The "dual_extrinsics" translation is given in millimetres, so 12 in the file becomes 0.012 in
// the pose.
constexpr float kMillimetresToMetres = 0.001f;

void readImuAndReferencePoses(HeadsetConfig& config, const Json::Value& root) {
  // Reset first, so a member the file lacks leaves the identity pose and the default calibration,
  // not values from an earlier read.
  config.trackref_from_imu = RigidPose();
  config.trackref_from_head = RigidPose();
  config.imu = ImuCalibration();

  if (const Json::Value* imu = jsonFindMember(root, "imu")) {
    config.formatStyle = FORMAT_STYLE_POSE_OBJECTS;
    readImuCalibration(config.imu, *imu);
    // Pose axes are optional inside "imu"; without them trackref_from_imu stays the identity.
    if (hasPoseAxes(*imu)) config.trackref_from_imu = readPoseAxes(*imu);
  } else if (const Json::Value* pose = jsonFindMember(root, "trackref_from_imu")) {
    config.trackref_from_imu = readPoseArray(*pose);
  }

  if (const Json::Value* head = jsonFindMember(root, "head")) {
    config.formatStyle = FORMAT_STYLE_POSE_OBJECTS;
    config.trackref_from_head = readPoseAxes(*head);
  } else if (const Json::Value* pose = jsonFindMember(root, "trackref_from_head")) {
    config.trackref_from_head = readPoseArray(*pose);
  }

  // The IMU vectors at the root are read only when "gyro_bias" is there and no "imu" or "head"
  // member has raised the layout. This also depends on formatStyle being legacy when the function
  // is entered.
  if (config.formatStyle == FORMAT_STYLE_LEGACY && jsonFindMember(root, "gyro_bias")) {
    readImuCalibration(config.imu, root);
  }
}

void readIsps(HeadsetConfig& config, const Json::Value& root) {
  const Json::Value& isps = jsonMemberOrNull(root, "isps");
  if (!isps.isArray()) return;
  for (const Json::Value& isp : isps) config.isps.push_back(readIspInfo(isp));
}

// The second camera's pose from the first one's and the offset between them
// (rotation quaternion, translation in millimetres).
RigidPose dualCameraPose(const RigidPose& first, const Json::Value& dual) {
  const Json::Value& rotation = jsonMemberOrNull(dual, "rotation");
  RigidPose offset;
  offset.rotation = {jsonElementFloat(rotation, 0), jsonElementFloat(rotation, 1), jsonElementFloat(rotation, 2),
                     jsonElementFloat(rotation, 3)};
  const Vec3f t = readVec3<float>(jsonMemberOrNull(dual, "translation"));
  offset.translation = {t.x * kMillimetresToMetres, t.y * kMillimetresToMetres, t.z * kMillimetresToMetres};
  return composePose(first, offset);
}

void readTrackedCameras(HeadsetConfig& config, const Json::Value& root) {
  config.tracked_cameras.clear();
  Json::Value first = jsonMemberOrNull(root, "tracked_camera1");
  const Json::Value& single = jsonMemberOrNull(root, "tracked_camera");
  // A first camera given beside a single one takes the single one's intrinsics.
  if (first.isObject() && !single.isNull()) first["intrinsics"] = jsonMemberOrNull(single, "intrinsics");

  TrackedCamera camera;
  // "tracked_camera1" wins over "tracked_camera" when it is non-null.
  if (!first.isNull() || jsonFindMember(root, "tracked_camera")) {
    readTrackedCamera(camera, first.isNull() ? single : first);
    // A nameless single camera is "center"; the block below renames it "left" when a second camera
    // appears.
    if (camera.name.empty()) camera.name = "center";
    config.tracked_cameras.push_back(camera);
  }

  if (const Json::Value* second = jsonFindMember(root, "second_tracked_camera")) {
    config.formatStyle = FORMAT_STYLE_MULTI_CAMERA;
    // The same `camera` is reused, which is harmless because readTrackedCamera resets it before
    // reading.
    readTrackedCamera(camera, *second);
    if (camera.name.empty()) camera.name = "right";
    if (!config.tracked_cameras.empty()) {
      TrackedCamera& firstCamera = config.tracked_cameras.front();
      if (firstCamera.name.empty() || firstCamera.name == "center") firstCamera.name = "left";
      const Json::Value& dual = jsonMemberOrNull(root, "dual_extrinsics");
      // The dual offset replaces whatever pose the second camera's own object gave.
      if (dual.isObject()) camera.head_from_camera = dualCameraPose(firstCamera.head_from_camera, dual);
    }
    config.tracked_cameras.push_back(camera);
  }

  // The list form is read only when neither single-camera form produced a camera.
  if (!config.tracked_cameras.empty()) return;
  const Json::Value& cameras = jsonMemberOrNull(root, "tracked_cameras");
  if (!cameras.isArray()) return;
  for (Json::ArrayIndex k = 0; k < cameras.size(); ++k) {
    // The style is set inside the loop, so an empty array leaves it unchanged.
    config.formatStyle = FORMAT_STYLE_MULTI_CAMERA;
    readTrackedCamera(camera, cameras[k]);
    // Nameless cameras are named by index, for example "Camera0" and "Camera2".
    if (camera.name.empty()) camera.name = "Camera" + std::to_string(k);
    config.tracked_cameras.push_back(camera);
  }
}

}  // namespace

void readTrackingMembers(HeadsetConfig& config, const Json::Value& root) {
  readImuAndReferencePoses(config, root);
  readSensorModel(config.sensor_model, root);
  readIsps(config, root);
  readTrackedCameras(config, root);
}

}  // namespace tessel
