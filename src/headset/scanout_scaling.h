// Placement of the colour channels of one eye on the display panel.
//
// JSON object "scanout_scaling":
//   "base"                 [x, y, width, height], always written
//   "red_src", "red_dest",
//   "blue_src", "blue_dest" adjustments of the base: a single integer n stands
//                          for (n, n, -2n, -2n), i.e. the base shrunk by n
//                          pixels on every side; otherwise [x, y, width, height].
//                          Left out when all zero.
#pragma once

#include "support/json_write.h"

#include <json/value.h>

#include <cstdint>

namespace tessel {

struct ScanoutRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct ScanoutScaling {
  ScanoutRect base;       // the eye's region of the panel
  ScanoutRect red_src;    // adjustment of base: source region of the red channel
  ScanoutRect red_dest;   // adjustment of base: panel region the red channel goes to
  ScanoutRect blue_src;   // the same for blue
  ScanoutRect blue_dest;
};

bool operator==(const ScanoutRect& a, const ScanoutRect& b);

// Active when any member of the base rectangle is non-zero.
bool isScanoutActive(const ScanoutScaling& scaling);

// The rectangle an adjustment gives: the base moved by (x, y), its size grown
// by (width, height) and kept at least 0.
ScanoutRect effectiveScanoutRect(const ScanoutRect& base, const ScanoutRect& adjustment);

// The given base with the red source region shrunk by redInset and the blue
// destination region shrunk by blueInset on every side.
ScanoutScaling makeScanoutScaling(const ScanoutRect& base, int32_t redInset, int32_t blueInset);

// Missing or null: all rectangles zero.
ScanoutScaling readScanoutScaling(const Json::Value& value);
JsonNode scanoutScalingToJson(const ScanoutScaling& scaling);

}  // namespace tessel
