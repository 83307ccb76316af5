// Reading the photographs of one colour channel and preparing them for dot
// finding.
//
// The photographs of channel C (red, green or blue) in the image directory:
//   "blackframe_C.png"   the display showing black
//   "darts_C_all.png"    every dot lit
//   "darts_C_<i>.png"    bit image i, for i = 0 ... nbits, the last being the
//                        parity image; nbits = bitCodeBitCount(dot count)
#pragma once

#include "calibration/dot_extraction.h"
#include "camera/undistort_maps.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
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

// The dot lists of one channel's captures: the all-dots image first, then
// bit images 0 ... nbits.
using ChannelDotLists = std::vector<std::vector<ImageDot>>;

// Receives the dot lists of one channel; false stops the run.
using ChannelDotsSink = std::function<bool(int32_t channel, const ChannelDotLists& dotLists)>;

// For each listed channel (kChannelRed ... kChannelBlue): prints
// "CHANNEL:  <name>", reads and prepares its photographs as
// LoadChannelCaptures does and finds their dots as ExtractImageDots does
// (with its heading and warnings), and hands the lists to `sink`. The
// photographs of all channels are read, prepared and searched on the tool's
// threads (ordered_jobs.h), one photograph per thread at a time, those of
// channel readFirst (when listed) first and then the others in listed
// order: only their dot lists are kept. Each channel's lists are handed to
// `sink` as soon as they are complete, one channel at a time, in that
// reading order. Whatever the number of threads and the reading order, the
// lines printed (what `sink` prints included, through consolePrintf) are
// those of doing it all on one thread in listed order: a photograph that
// fails prints its error line after those of the photographs before it in
// listed order and ends the run (false), and nothing after it is printed.
// A channel's lists may already be handed on when a channel listed before
// it fails; none is handed on once such a failure is known. False also
// when the pattern cannot be identified by bit codes
// (CheckBitCodeDotCount) or `sink` returns false (which ends the run as a
// failure of that channel).
bool FindChannelDots(const std::string& imageDir, const std::vector<int32_t>& channels, size_t dotCount,
                     int32_t dotBrightnessThreshold, cv::Size cameraSize, const UndistortMaps& maps,
                     const ChannelDotsSink& sink, int32_t readFirst = -1);

// The same with undistortion tables that makeMaps makes, on one of the
// threads while the first photographs are being decoded (decoding needs no
// tables); they are released once every photograph is undistorted.
bool FindChannelDots(const std::string& imageDir, const std::vector<int32_t>& channels, size_t dotCount,
                     int32_t dotBrightnessThreshold, cv::Size cameraSize,
                     const std::function<UndistortMaps()>& makeMaps, const ChannelDotsSink& sink,
                     int32_t readFirst = -1);

// The capture minus the black frame (saturating at 0), with every pixel not
// above threshold set to 0, undistorted through maps. Both images are 8-bit
// grey images of one size. An empty image when they differ in size or type,
// or the undistortion fails.
cv::Mat PrepareCapture(const cv::Mat& capture, const cv::Mat& blackFrame, double threshold, const UndistortMaps& maps);

}  // namespace tessel
