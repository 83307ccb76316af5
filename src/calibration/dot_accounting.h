// What became of a colour channel's dots between the photographs and the
// final fit: how many the pattern has, how many were found, identified and
// used, and every dot that was dropped on the way with its reason.
#pragma once

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <vector>

namespace tessel {

enum class DotDropReason : int32_t {
  kParity,         // the dot's code failed its parity bit
  kDuplicateId,    // more than one dot decoded to the same id
  kNoMatch,        // ambiguous bit-dot matches, an id beyond the pattern, or no code at all
  kMisidentified,  // its decoded id disagrees with the geometry of its identified neighbours
  kSensorEdge,     // too close to the edge of the photograph to be measured whole
  kOutlier,        // rejected by the fit's outlier rejection
};

// "parity", "duplicate id", "no match", "misidentified", "sensor edge",
// "outlier".
const char* DotDropReasonName(DotDropReason reason);

struct DroppedDot {
  int32_t id = 0;  // 1-based pattern id, or 0 when the dot has none (parity, no match)
  DotDropReason reason = DotDropReason::kNoMatch;
  cv::Point2d camera;  // its centroid, undistorted camera pixels
};

struct ChannelDotAccounting {
  int32_t pattern = 0;     // dots in the pattern
  int32_t found = 0;       // dots found in the all-dots photograph
  int32_t identified = 0;  // paired with a pattern dot (before identity check and outliers)
  int32_t used = 0;        // pairs in the channel's final fit
  std::vector<DroppedDot> dropped;
};

}  // namespace tessel
