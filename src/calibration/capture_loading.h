// Reading the photographs of one colour channel and preparing them for dot
// finding.
//
// The photographs of channel C (red, green or blue) in the image directory:
//   "blackframe_C.png"   the display showing black
//   "darts_C_all.png"    every dot lit
//   "darts_C_<i>.png"    bit image i, for i = 0 ... nbits, the last being the
//                        parity image; nbits = bitCodeBitCount(dot count)
#pragma once

#include "camera/undistort_maps.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// True when a pattern of dotCount dots can be identified by its bit codes
// (1 ... kMaxBitCodeDots dots); otherwise prints an error line.
bool CheckBitCodeDotCount(size_t dotCount);

// Reads the black frame, then the all-dots image and the bit images in
// order, each as an 8-bit grey image, and prepares them: the all-dots image
// with dotBrightnessThreshold + 10, the bit images with
// dotBrightnessThreshold. On success captures holds the all-dots image
// followed by bit images 0 ... nbits. Stops at the first photograph that is
// missing, unreadable, not of the camera's size (checked before it is
// decoded), of another size than the black frame or cannot be undistorted,
// with an error line naming it; captures is then empty.
bool LoadChannelCaptures(const std::string& imageDir, const std::string& channelName, size_t dotCount,
                         int32_t dotBrightnessThreshold, cv::Size cameraSize, const UndistortMaps& maps,
                         std::vector<cv::Mat>& captures);

// The capture minus the black frame (saturating at 0), with every pixel not
// above threshold set to 0, undistorted through maps. Both images are 8-bit
// grey images of one size. An empty image when they differ in size or type,
// or the undistortion fails.
cv::Mat PrepareCapture(const cv::Mat& capture, const cv::Mat& blackFrame, double threshold, const UndistortMaps& maps);

}  // namespace tessel
