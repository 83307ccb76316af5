// Fixed-point tables that undistort camera images, and their use.
#pragma once

#include "camera/camera_intrinsics.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace tessel {

// The remap tables of one output size, in the image library's fixed-point
// form with 5 fraction bits per axis: for the output pixel (u, v) the source
// position is (X / 32, Y / 32) with
//   xy(v, u)       = (X >> 5, Y >> 5)              two signed 16-bit channels
//   fraction(v, u) = (X & 31) + 32 * (Y & 31)      one unsigned 16-bit channel
struct UndistortMaps {
  cv::Mat xy;        // CV_16SC2
  cv::Mat fraction;  // CV_16UC1

  bool empty() const { return xy.empty() || fraction.empty(); }
};

// Tables for an output of width x height, centred on the camera's
// undistorted image. A size other than the camera's undistorted size is
// warned about on standard error ("WARNING: undistort_setup width=...") and
// built anyway. Output pixel (u, v) looks up the distorted pixel
// (sx, sy) of the undistorted pixel (u + ox, v + oy), ox = (undist_width -
// width) / 2, oy = (undist_height - height) / 2; X and Y are sx and sy in
// single precision times 32, rounded half to even. Positions beyond the
// 16-bit range saturate (they stay outside every image).
// Empty tables when width or height is not positive or they cannot be
// allocated.
UndistortMaps undistort_setup(const CameraIntrinsics& camera, int32_t width, int32_t height);

// The source remapped through the tables: an image of the tables' size and
// the source's type, in a buffer of its own; bilinear, with black for what
// maps outside the source. An empty image when the source or the tables are
// empty, or the image library refuses (a source of 32767 pixels a side or
// more) or runs out of memory (which is said in an "ERROR:  Ran out of
// memory ..." line).
cv::Mat undistort_have_setup(const cv::Mat& source, const UndistortMaps& maps);

// The same into `output`, whose buffer is kept when it already has the
// tables' size and the source's type. False where the other gives an empty
// image.
bool undistort_have_setup(const cv::Mat& source, const UndistortMaps& maps, cv::Mat& output);

}  // namespace tessel
