// How a calibrated eye record sees its display: for every display position,
// the direction in which each colour channel's calibration says the eye sees
// it, in the frame eye_to_head turns the eye into (the capture camera's when
// the calibration was run with a zero eyeball-camera-from-head rotation).
//
// Channel c's view: the display position (X, Y) (pixels, y down) normalised,
// ((X - W/2) 2/W, (Y - H/2) 2/W); the channel's stored model (its own centre,
// r2max and clamp); the seen pixel; the eye ray from the projection matrix's
// focal lengths about the channel's projection centre (the matrix's, moved by
// the difference between the channel's model centre and the green one, which
// is how the calibration records the sub-pixel offset); turned by
// eye_to_head, or by nothing when the record holds none.
//
// The fitted area of a channel: positions whose squared normalised radius
// about the channel's model centre is at most the model's r2max.
#pragma once

#include "geometry/pose_math.h"
#include "headset/eye_config.h"

#include <cstdint>

namespace tessel {

struct EyeChannelView {
  int32_t width = 0;  // display
  int32_t height = 0;
  Distortion_Model model;
  double focus[2] = {0.0, 0.0};    // display pixels
  double projCtr[2] = {0.0, 0.0};  // the channel's, display pixels, y down
  Matrix3d eyeToCamera = identityMatrix3<double>();
};

// The eye record's stored model of a channel (0 red, 1 green, 2 blue).
const Distortion_Model& EyeChannelModel(const EyeConfig& eye, int channel);

// The rotation that turns the eye's frame into the camera's: eye_to_head,
// or the identity when the record holds none.
Matrix3d EyeToCameraRotation(const EyeConfig& eye);

// The view of one channel on a W x H display. False when the projection
// matrix has no positive focal terms.
bool MakeEyeChannelView(const EyeConfig& eye, int channel, int32_t width, int32_t height, EyeChannelView& view);

// The unit direction in which display position (X, Y) is seen; not finite
// where the model gives no point.
Vec3d EyeViewDirection(const EyeChannelView& view, double X, double Y);

bool InEyeViewFittedArea(const EyeChannelView& view, double X, double Y);

}  // namespace tessel
