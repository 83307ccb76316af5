// The ground truth of the virtual capture rig: the optics of one headset eye,
// in the terms of the display calibration's model.
//
// Optical chain of colour channel c for a display position (X, Y), in
// display pixels with y counted down from the top edge (pixel column j spans
// [j, j + 1), so a pattern dot (x, y) lies at (x, height - y)):
//   1. channel projection centre   p = projCtr - subpixelOffsets[c]
//   2. distortion centre           d = ((p.x - W/2) 2/W, (p.y - H/2) 2/W)
//   3. normalised display point    n = ((X - W/2) 2/W, (Y - H/2) 2/W)
//   4. the channel's model about d, without the r2max clamp: n'
//   5. seen pixel                  P = ((n'.x + 1) W/2, (W n'.y + H)/2)
//   6. eye ray (y up, looking along -z)
//                                  e = ((P.x - p.x)/fx, -(P.y - p.y)/fy, -1)
//   7. camera ray                  R(eyeRotate)^-1 e, scaled to (tx, -ty, -1)
//   8. camera                      undistorted pixel (center + focal * t),
//                                  sensor pixel through the lens model.
// Steps 1 to 7 are the calibration's residual model solved for the camera
// ray, so the truth is an exact solution of the fit. A sub-pixel offset o
// means that the channel's light leaves the display at X + o: the chain of
// step 1 is the same optics seen from the shifted sub-pixel.
//
// JSON file (every member optional; a missing member keeps the value of the
// built-in eye, defaultRigTruth):
//   "display_width", "display_height"   integers, the eye's display
//   "focus"              [fx, fy]  display pixels per unit ray tangent
//   "proj_ctr"           [px, py]  display pixel on the view axis (y down)
//   "eye_rotate"         [x, y, z] angle-axis rotation from the camera's
//                                  frame to the eye's, radians
//   "subpixel_offsets"   [[rx, ry], [0, 0], [bx, by]]  display pixels
//   "distortion_red", "distortion_green", "distortion_blue"
//                        model objects (any kind); the centre of these
//                        models is not used: it follows from step 2.
#pragma once

#include "distortion/distortion_model.h"
#include "support/json_write.h"

#include <cstdint>
#include <string>

namespace tessel {

constexpr int kRigChannelCount = 3;
extern const char* const kRigChannelNames[kRigChannelCount];  // "red", "green", "blue"

struct RigTruth {
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  double focus[2] = {0.0, 0.0};
  double projCtr[2] = {0.0, 0.0};
  double eyeRotate[3] = {0.0, 0.0, 0.0};
  double subpixelOffsets[kRigChannelCount][2] = {};  // red, green (0, 0), blue
  Distortion_Model models[kRigChannelCount];        // red, green, blue
};

// A realistic headset eye: a 1440 x 1600 display seen through a pincushion
// lens with lateral colour, about 80 x 90 degrees, slightly off-centre and
// turned by about a degree against the camera.
RigTruth defaultRigTruth();

// The channel's projection centre (step 1).
void rigChannelProjCtr(const RigTruth& truth, int channel, double projCtr[2]);

// Checks what the chain needs: a display of 1 ... 8192 pixels a side,
// positive focal lengths, finite values, a green offset of (0, 0), spline
// models with a positive r2max. False with an "ERROR:  ..." line naming the
// source otherwise.
bool checkRigTruth(const RigTruth& truth, const std::string& source);

// Reads a truth file over the built-in eye and checks it; prints its own
// error lines. A member that a truth file does not have refuses the file.
bool readRigTruthFile(const std::string& path, RigTruth& truth);
JsonNode rigTruthToJson(const RigTruth& truth);
bool writeRigTruthFile(const RigTruth& truth, const std::string& path);

}  // namespace tessel
