// The tracking description of a headset: IMU calibration, reference poses,
// tracked cameras, image signal processors and the sensor model of the
// tracked body. Nothing computes with these; they are carried through the
// configuration file.
//
// JSON forms:
//   IMU calibration   "gyro_bias", "gyro_scale", "acc_bias", "acc_scale": [x, y, z]
//   pose              [qx, qy, qz, qw, tx, ty, tz], or the three-axis object
//                     {"position", "plus_x", "plus_z"}
//   tracked camera    {"name", "intrinsics", "extrinsics" | "head_from_camera",
//                      "white_balance", "cal_method"}; older files give the
//                     rotation as "pitch", "roll", "yaw"
//   sensor model      {"modelCad", "channelMap", "channelOrder", "modelPoints",
//                      "modelNormals"}
//   signal processor  {"driver", "usbVID", "usbPID", "streams": ["a,b,'FOURCC',c"]}
#pragma once

#include "camera/camera_json.h"
#include "geometry/pose_math.h"
#include "support/json_write.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct ImuCalibration {
  Vec3f gyro_bias{0.0f, 0.0f, 0.0f};
  Vec3f gyro_scale{1.0f, 1.0f, 1.0f};
  Vec3f acc_bias{0.0f, 0.0f, 0.0f};
  Vec3f acc_scale{1.0f, 1.0f, 1.0f};
};

// The "marlin_config" section.
struct SensorModel {
  bool present = false;
  std::string modelCad;
  std::vector<int32_t> channelMap;    // sensor channel of each model point
  std::vector<int32_t> channelOrder;  // non-negative entries only
  std::vector<Vec3f> modelPoints;
  std::vector<Vec3f> modelNormals;    // unit length
};

// One stream text "a,b,'FOURCC',c".
struct IspStream {
  uint8_t a = 0;
  uint8_t b = 0;
  uint32_t fourcc = 0;  // first character in the most significant byte
  uint8_t c = 0;
};

struct IspInfo {
  std::string driver;
  uint32_t usbVID = 0;
  uint32_t usbPID = 0;
  std::vector<IspStream> streams;
};

struct TrackedCamera {
  TrackedCamera();

  std::string name;
  std::string cal_method;
  CameraIntrinsics intrinsics;
  RigidPose head_from_camera;  // camera to head; -25 degrees about X by default
  float white_balance[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Sets the defaults, then reads each of the four vectors the object holds; a
// gyro scale of (0, 0, 0) reads as (1, 1, 1).
void readImuCalibration(ImuCalibration& calibration, const Json::Value& object);
// All four vectors when writeAll; otherwise the biases unless (0, 0, 0) and
// the scales unless (1, 1, 1) or (0, 0, 0). A null node when nothing is written.
JsonNode imuCalibrationToJson(const ImuCalibration& calibration, bool writeAll);

bool isIdentityPose(const RigidPose& pose);
// The pose with its quaternion as the rotation it stands for: one of unit
// length (within 1e-5 in squared length) as it is, a longer or shorter one
// divided by its length and rounded to single precision, the zero
// quaternion (whose rotation formula is the identity) as the identity.
RigidPose poseAsRotation(const RigidPose& pose);
// The pose whose axes the three-axis form writes: poseAsRotation, with the
// components below single precision's resolution beside 1 (2^-24) as 0.
RigidPose poseAsWrittenAxes(const RigidPose& pose);
// True when the three-axis form of the pose is that of the identity: no
// position, and a rotation that turns nothing (the quaternion's vector part
// is 0 as written, whatever its w; (0, 0, 0, -1) turns nothing too).
bool axesAreIdentity(const RigidPose& pose);
// The three-axis object of a pose, in double precision: the axes of
// poseAsWrittenAxes, since the form holds a rotation only.
JsonNode poseToAxesJson(const RigidPose& pose);
// True when the object holds any of "position", "plus_x", "plus_z".
bool hasPoseAxes(const Json::Value& object);
// The pose of a three-axis object (missing axes are (0, 0, 0)); the identity
// when the axes do not describe a rotation.
RigidPose readPoseAxes(const Json::Value& object);
// An array is read as seven numbers, a three-axis object as such; any other
// value leaves the pose unchanged.
void readPoseAny(RigidPose& pose, const Json::Value& value);

void readTrackedCamera(TrackedCamera& camera, const Json::Value& object);
// The pose as a three-axis "extrinsics" object when style >= 2, otherwise as
// the seven-number "head_from_camera" array (as a seven-number "extrinsics"
// array for the identity pose, which "head_from_camera" cannot hold).
JsonNode trackedCameraToJson(const TrackedCamera& camera, int32_t style);

// Reads root."marlin_config"; true (and model.present) when it holds both
// "modelPoints" and "modelNormals".
bool readSensorModel(SensorModel& model, const Json::Value& root);
// The section of a present model. "modelPoints" and "modelNormals" are
// always written, even empty, so that the model is present again when the
// file is read back.
JsonNode sensorModelToJson(const SensorModel& model);

IspStream parseIspStream(const std::string& text);
IspInfo readIspInfo(const Json::Value& object);

}  // namespace tessel
