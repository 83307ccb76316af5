// The /predistort operation: an image turned into what the headset's panel
// must show so that, through the lenses, it is seen undistorted and in the
// right place.
#pragma once

#include "display/predistortion_map.h"
#include "display/view_options.h"

#include <array>
#include <cstdint>
#include <string>

namespace tessel {

// What /predistort takes besides the view options.
struct PredistortionOptions {
  std::string inputPath;
  std::string outputPath;
  std::array<int32_t, 3> backgroundColor = {0, 0, 0};  // r, g, b
  std::array<int32_t, 2> backgroundPixel = {-1, -1};  // x, y; -1 -1: not given
  int32_t interpolation = 1;  // handed to cv::remap unchanged
  float focalLength = 0.0f;  // source image focal length in pixels, pinhole mode
};

// Reads the headset configuration (with the Sorrel scanout defaults when
// view.headsetDefaults is set) and the input image as stored (channel count
// and depth kept), builds the predistortion map for the image's size (pinhole
// mode with the focal length when view.imageWidth is 0, pose mode otherwise),
// remaps the image through it and writes the result, both eyes side by
// side. Output pixels without a source point get the background: the input
// pixel at backgroundPixel (x, y) when both are >= 0 (black outside the
// image), otherwise backgroundColor (r, g, b). With scanout scaling the red
// and blue channels go through their own maps and the output has three
// channels.
//
// Reports everything on standard output and returns whether the output file
// was written; no output file is written after an error. An eye without a
// display distortion model (not calibrated) is warned about and drawn as if
// its lens did not distort. Besides the errors of reading, map building and
// writing, it refuses with a message before any work: an eye target size
// outside checkEyeTargetSize, an input of fewer than three channels when
// scanout scaling is active, and a background pixel inside an input that is
// not 8- or 16-bit with 3 or 4 channels.
bool runPredistortion(const ViewOptions& view, const PredistortionOptions& options);

}  // namespace tessel
