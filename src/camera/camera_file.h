// Reading a camera calibration file (the JSON object of camera_json.h).
#pragma once

#include "camera/camera_intrinsics.h"

#include <cstdint>
#include <string>

namespace tessel {

// The largest distorted width or height accepted from a file. The
// undistorted image may grow to twice the size plus 2, and the image
// library's remap takes images below 32767 pixels a side.
constexpr int32_t kMaxCameraImageSide = 16382;

// Focal lengths, in pixels, lie within this factor of the longer image side
// either way: from a field of view of 179.9 degrees to one of 0.06 degrees.
constexpr double kMaxFocalRatio = 1000.0;

// Reads, parses and validates the file into the camera, then computes the
// undistorted size. Start from a default camera: what the file holds
// overrides it. Each failure prints its error line and returns false:
//   "ERROR:  Could not read camera intrinsics ( <path> )."   no text in the file
//   "ERROR:  Could not parse camera intrinsics( <path> )."   not JSON
//   "ERROR:  Camera intrinsics are null."   absent lens model,
//       zero width or height, zero focal length or zero centre coordinate
//   "ERROR:  Camera image size <w> x <h> is out of range ( <path> )."
//       a negative side or one above kMaxCameraImageSide
//   "ERROR:  Camera "<key>" of <value> is outside <low> to <high> ( <path> )."
//       a focal length (negative ones included) beyond kMaxFocalRatio of the
//       longer image side, a principal point coordinate more than one image
//       width or height outside the image
bool ReadCameraIntrinsicsFile(const std::string& path, CameraIntrinsics& camera);

}  // namespace tessel
