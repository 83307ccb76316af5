#include "headset/pose_json.h"
#include "headset/tracking_records.h"
#include "support/json_read.h"
#include "support/json_read_extra.h"

namespace tessel {

namespace {

// Default camera to head pose: -25 degrees about X, below and in front of the head origin.
const RigidPose kDefaultCameraPose{{-0.216440007f, 0.0f, 0.0f, 0.976296008f}, {0.0f, -0.0381780006f, -0.0742940009f}};
// Translation that goes with a rotation given as pitch, roll and yaw.
const Vec3f kLegacyAnglesTranslation{0.0325223804f, 0.0f, -0.0500000007f};

// Holds the intrinsics as the file gives them, with the principal point in
// distorted-image pixels and the undistorted size equal to the image size.
// The written centre is the same, and the size difference, which hostile
// sizes can push past 32 bits, never reaches the writer.
void centreOnDistortedImage(CameraIntrinsics& camera) {
  camera.center_x -= (double(camera.undist_width) - double(camera.width)) / 2.0;
  camera.center_y -= (double(camera.undist_height) - double(camera.height)) / 2.0;
  camera.undist_width = camera.width;
  camera.undist_height = camera.height;
}

}  // namespace

TrackedCamera::TrackedCamera() : head_from_camera(kDefaultCameraPose) {
  CameraIntrinsicsFromJson(intrinsics, Json::Value());
}

void readTrackedCamera(TrackedCamera& camera, const Json::Value& object) {
  camera = TrackedCamera();
  camera.name = jsonGetString(object, "name", "");
  camera.cal_method = jsonGetString(object, "cal_method", "");
  CameraIntrinsicsFromJson(camera.intrinsics, jsonMemberOrNull(object, "intrinsics"));
  centreOnDistortedImage(camera.intrinsics);

  if (const Json::Value* extrinsics = jsonFindMember(object, "extrinsics")) {
    readPoseAny(camera.head_from_camera, *extrinsics);
  } else if (const Json::Value* headFromCamera = jsonFindMember(object, "head_from_camera")) {
    readPoseAny(camera.head_from_camera, *headFromCamera);
    if (isIdentityPose(camera.head_from_camera)) {
      const float pitch = jsonGetFloat(object, "pitch", 0.0f);
      const float roll = jsonGetFloat(object, "roll", 0.0f);
      const float yaw = jsonGetFloat(object, "yaw", 0.0f);
      camera.head_from_camera.rotation = quaternionFromYawPitchRoll(yaw, pitch, roll);
      camera.head_from_camera.translation = kLegacyAnglesTranslation;
    }
  }

  if (const Json::Value* whiteBalance = jsonFindMember(object, "white_balance")) {
    for (unsigned i = 0; i < 4; ++i) {
      const Json::Value* element = jsonFindElement(*whiteBalance, i);
      camera.white_balance[i] = element ? jsonAsFloat(*element, 1.0f) : 1.0f;
    }
  }
}

JsonNode trackedCameraToJson(const TrackedCamera& camera, int32_t style) {
  JsonNode node = jsonObject();
  node["name"] = jsonString(camera.name);
  node["intrinsics"] = CameraIntrinsicsToJson(camera.intrinsics);
  if (style >= 2) {
    node["extrinsics"] = poseToAxesJson(camera.head_from_camera);
  } else if (isIdentityPose(camera.head_from_camera)) {
    // An identity "head_from_camera" reads as "take the pitch, roll and yaw";
    // the identity itself can only be kept as "extrinsics".
    node["extrinsics"] = poseToArray(camera.head_from_camera);
  } else {
    node["head_from_camera"] = poseToArray(camera.head_from_camera);
  }
  for (float gain : camera.white_balance) {
    if (gain != 1.0f) {
      node["white_balance"] = jsonFloatArray(camera.white_balance, 4);
      break;
    }
  }
  if (!camera.cal_method.empty()) node["cal_method"] = jsonString(camera.cal_method);
  return node;
}

}  // namespace tessel
