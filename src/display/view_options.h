// How a picture is placed for the eyes: the options that /predistort and
// /maketerminal both take from the command line.
#pragma once

#include <array>
#include <string>

namespace tessel {

// Twelve values: the pose rotation row by row (0..8), then the translation
// (9..11).
using ImagePose = std::array<double, 12>;

struct ViewOptions {
  std::string headsetConfigPath;
  bool headsetDefaults = false;  // apply the Sorrel scanout defaults before use
  bool rotate = true;  // use the eye-to-head rotation and the IPD
  // Twelve values in command-line order: the rotation row by row (r11 r12
  // r13 r21 r22 r23 r31 r32 r33), then the translation (t1 t2 t3); the usage
  // text's example shows another order. Never read while imageWidth is 0.
  ImagePose imagePose = {};
  double imageWidth = 0.0;  // metres; 0 means no pose given
  double ipd = 0.0;  // metres
};

}  // namespace tessel
