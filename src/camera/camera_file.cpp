#include "camera/camera_file.h"

#include "camera/camera_json.h"
#include "camera/undistorted_size.h"
#include "support/json_read.h"
#include "support/text_files.h"

#include <algorithm>
#include <cstdio>

namespace tessel {

namespace {

bool isNullCamera(const CameraIntrinsics& camera) {
  return isTrivialModel(camera.distort) || camera.width == 0 || camera.height == 0 || camera.focal_x == 0.0 ||
         camera.center_x == 0.0 || camera.focal_y == 0.0 || camera.center_y == 0.0;
}

bool isSideInRange(int32_t side) { return side >= 1 && side <= kMaxCameraImageSide; }

// A value of the file that no camera has, printed as its error line:
// focal lengths outside kMaxFocalRatio of the longer image side either way
// (negative ones included), or a principal point more than one image size
// beyond the image. (JSON holds no NaN or infinity.)
bool hasCameraValues(const CameraIntrinsics& camera, const std::string& path) {
  const double side = std::max(camera.width, camera.height);
  const struct {
    const char* key;
    double value, low, high;
  } checks[] = {
      {"focal_x", camera.focal_x, side / kMaxFocalRatio, side * kMaxFocalRatio},
      {"focal_y", camera.focal_y, side / kMaxFocalRatio, side * kMaxFocalRatio},
      {"center_x", camera.center_x, -1.0 * camera.width, 2.0 * camera.width},
      {"center_y", camera.center_y, -1.0 * camera.height, 2.0 * camera.height},
  };
  for (const auto& check : checks) {
    if (!(check.value >= check.low && check.value <= check.high)) {
      std::printf("ERROR:  Camera \"%s\" of %g is outside %g to %g ( %s ).\n", check.key, check.value, check.low,
                  check.high, path.c_str());
      return false;
    }
  }
  return true;
}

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
  if (!hasCameraValues(camera, path)) return false;
  ComputeUndistortedSize(camera);
  return true;
}

}  // namespace tessel
