// The camera operations of the command line. Each prints its own progress
// and error lines on standard output and returns whether the output image
// was written.
#pragma once

#include <cstdint>
#include <string>

namespace tessel {

// /undistort: reads the camera file, undistorts the input image (read as
// 3-channel colour) to the camera's undistorted size and writes it.
bool runUndistortOperation(const std::string& cameraPath, const std::string& inputPath,
                           const std::string& outputPath);

// /drawfov: draws the circle of a field of view in degrees (0: the circles of
// 70 to 130 degrees in steps of 10), labelled with its angle, around the
// principal point of a distorted or undistorted camera image, and writes the
// image. Fields of view below 0 or of 180 degrees and more are refused.
bool runDrawFovOperation(int32_t degrees, const std::string& cameraPath, const std::string& inputPath,
                         const std::string& outputPath);

}  // namespace tessel
