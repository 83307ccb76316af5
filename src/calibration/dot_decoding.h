// Identifying the dots of a photographed capture set by their bit codes, and
// pairing them with the reference dots of the pattern.
//
// Pattern dot i (0-based) carries the code i + 1 in bit images
// 0 ... nbits-1, least significant bit first, and an even-parity bit in bit
// image nbits; a code word is at most 16 bits wide.
#pragma once

#include "calibration/dot_accounting.h"
#include "calibration/image_dot.h"
#include "dots/dot_pattern.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <vector>

namespace tessel {

// Decoded value of a dot that could not be identified. It shares the range
// of pattern indices: a dot whose code or index comes out as this value is
// unidentified too.
constexpr int32_t kUnidentifiedDot = 9999;

// A bit-image dot belongs to a base dot lying closer than this, in
// undistorted camera pixels.
constexpr double kBitDotMatchRadius = 10.0;

// dotLists: the all-dots image's dots (the base dots) first, then the dots of
// bit images 0 ... nbits, the last being the parity image; nbits is
// dotLists.size() - 2 and must lie in 1 ... 15. Gives, per base dot in
// order, its pattern index or kUnidentifiedDot. Ambiguous matches, parity
// errors and duplicate indices each print a warning line and leave the dots
// concerned unidentified. With nbits out of range every base dot is
// unidentified. When dropped is given, every unidentified base dot is
// appended to it, in base order, with its reason: parity, duplicate id (with
// the id it claimed) or no match (ambiguous, or no code at all).
std::vector<int32_t> DecodeDotIds(const std::vector<std::vector<ImageDot>>& dotLists,
                                  std::vector<DroppedDot>* dropped = nullptr);

// Appends, for each base dot in order whose index names a dot of the
// pattern, that pattern dot's position (display pixels) to displayPoints and
// the base dot's centroid (undistorted camera pixels) to cameraPoints. A
// decoded index beyond the pattern is dropped with a warning line (and, when
// dropped is given, appended to it as no match). When pairIds is given, the
// 1-based pattern id of each appended pair is appended to it.
void PairChannelDots(const DotPattern& pattern, const std::vector<ImageDot>& baseDots,
                     const std::vector<int32_t>& dotIds, std::vector<cv::Point2d>& displayPoints,
                     std::vector<cv::Point2d>& cameraPoints, std::vector<int32_t>* pairIds = nullptr,
                     std::vector<DroppedDot>* dropped = nullptr);

}  // namespace tessel
