// Importing a camera calibration in the image library's file-storage form
// (YAML, XML or JSON, as its calibration sample writes it):
//   image_width, image_height    integers
//   camera_matrix                3 x 3 matrix (fx 0 cx; 0 fy cy; 0 0 1)
//   distortion_coefficients      4, 5, 8, 12 or 14 values
//                                (k1 k2 p1 p2 [k3 [k4 k5 k6 [s1 s2 s3 s4 [tx ty]]]])
// tessel's lens model holds k1, k2, p1, p2 and k3 exactly; a file whose
// further coefficients are not all zero, or whose camera matrix has a skew
// or a last row other than (0 0 1), describes a camera it cannot represent
// and is refused.
#pragma once

#include "camera/camera_intrinsics.h"

#include <string>

namespace tessel {

// Files larger than this are not read.
constexpr size_t kMaxImportFileBytes = 1u << 20;

// Reads the file into the camera. False with the reason in `error` (the
// image library's own complaint included when it throws).
bool importOpenCVCamera(const std::string& path, CameraIntrinsics& camera, std::string& error);

}  // namespace tessel
