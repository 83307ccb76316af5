#include "camera/camera_file.h"

#include "camera/camera_json.h"
#include "camera/undistorted_size.h"
#include "support/json_read.h"
#include "support/text_files.h"

#include <cstdio>

namespace tessel {

namespace {

bool isNullCamera(const CameraIntrinsics& camera) {
  return isTrivialModel(camera.distort) || camera.width == 0 || camera.height == 0 || camera.focal_x == 0.0 ||
         camera.center_x == 0.0 || camera.focal_y == 0.0 || camera.center_y == 0.0;
}

bool isSideInRange(int32_t side) { return side >= 1 && side <= kMaxCameraImageSide; }

}  // namespace

bool ReadCameraIntrinsicsFile(const std::string& path, CameraIntrinsics& camera) {
  const std::string text = readTextFile(path);
  if (text.empty()) {
    std::printf("ERROR:  Could not read camera intrinsics ( %s ).\n", path.c_str());
    return false;
  }
  Json::Value root;
  if (!parseJsonText(text, root)) {
    std::printf("ERROR:  Could not parse camera intrinsics( %s ).\n", path.c_str());
    return false;
  }
  CameraIntrinsicsFromJson(camera, root);
  if (isNullCamera(camera)) {
    std::printf("ERROR:  Camera intrinsics are null.\n");
    return false;
  }
  if (!isSideInRange(camera.width) || !isSideInRange(camera.height)) {
    std::printf("ERROR:  Camera image size %d x %d is out of range ( %s ).\n", camera.width, camera.height,
                path.c_str());
    return false;
  }
  ComputeUndistortedSize(camera);
  return true;
}

}  // namespace tessel
