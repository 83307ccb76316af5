/*
 * Reads and writes one eye's scanout scaling: a base rectangle plus four channel adjustments.
 * Adjustments can be written as a single inset n that stands for (n, n, -2n, -2n). Sums and insets
 * are computed in 64 bits and clamped to 32 bits, so extreme values saturate instead of wrapping.
 */
#include "headset/scanout_scaling.h"

#include "support/json_read.h"

#include <algorithm>
#include <limits>

namespace tessel {

namespace {

// The largest inset n whose shorthand (n, n, -2n, -2n) fits in 32 bits.
constexpr int64_t kMaxInset = std::numeric_limits<int32_t>::max() / 2;

// Clamps to the int32 range, e.g. 3000000000 becomes 2147483647.
int32_t saturate(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, std::numeric_limits<int32_t>::min()),
                                                std::numeric_limits<int32_t>::max()));
}

// Shrinks the base by n on every side, e.g. n = 3 gives (3, 3, -6, -6); a negative n grows it.
ScanoutRect insetRect(int32_t n) { return ScanoutRect{n, n, saturate(-2 * int64_t(n)), saturate(-2 * int64_t(n))}; }

bool isZero(const ScanoutRect& r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }

// Elements are read as numbers truncated toward zero; missing, non-numeric
// or out-of-range elements are 0.
ScanoutRect readRectArray(const Json::Value* value) {
  // A missing member gives the all-zero rectangle, which means no adjustment.
  if (!value) return ScanoutRect();
  return ScanoutRect{jsonElementInt(*value, 0), jsonElementInt(*value, 1), jsonElementInt(*value, 2),
                     jsonElementInt(*value, 3)};
}

// An integral number n within the shorthand's range gives the inset; any
// other value is read as an array.
ScanoutRect readAdjustment(const Json::Value& object, const char* key) {
  const Json::Value* value = jsonFindMember(object, key);
  // The range check keeps -2n within 32 bits. An integer outside it, or any non-integer, falls
  // through to the array reader.
  if (value && value->isIntegral()) {
    const double n = jsonAsDouble(*value, 0.0);
    if (n >= -double(kMaxInset) && n <= double(kMaxInset)) return insetRect(static_cast<int32_t>(n));
  }
  return readRectArray(value);
}

JsonNode rectToJson(const ScanoutRect& r) {
  JsonNode node = jsonArray();
  node.append(jsonInt(r.x));
  node.append(jsonInt(r.y));
  node.append(jsonInt(r.width));
  node.append(jsonInt(r.height));
  return node;
}

void writeAdjustment(JsonNode& node, const char* key, const ScanoutRect& r) {
  if (isZero(r)) return;
  // The shorthand is used only when the rectangle is exactly the inset of its x and x is within
  // the range readAdjustment accepts, so the file reads back to the same rectangle. For example,
  // (3, 3, -6, -6) is written as 3, while (3, 3, -6, -5) is written as an array.
  if (r.x != 0 && r.x >= -kMaxInset && r.x <= kMaxInset && r == insetRect(r.x)) {
    node[key] = jsonInt(r.x);
  } else {
    node[key] = rectToJson(r);
  }
}

}  // namespace

bool operator==(const ScanoutRect& a, const ScanoutRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Only the base decides activity; adjustments on a zero base do not count.
bool isScanoutActive(const ScanoutScaling& scaling) { return !isZero(scaling.base); }

// For example, base (0, 0, 2160, 2160) with adjustment (3, 3, -6, -6) gives (3, 3, 2154, 2154). A
// width adjustment of -3000 would give width 0.
ScanoutRect effectiveScanoutRect(const ScanoutRect& base, const ScanoutRect& adjustment) {
  return ScanoutRect{saturate(int64_t(base.x) + adjustment.x), saturate(int64_t(base.y) + adjustment.y),
                     saturate(std::max<int64_t>(int64_t(base.width) + adjustment.width, 0)),
                     saturate(std::max<int64_t>(int64_t(base.height) + adjustment.height, 0))};
}

ScanoutScaling makeScanoutScaling(const ScanoutRect& base, int32_t redInset, int32_t blueInset) {
  ScanoutScaling scaling;
  scaling.base = base;
  // Only red_src and blue_dest are set; red_dest and blue_src stay zero.
  scaling.red_src = insetRect(redInset);
  scaling.blue_dest = insetRect(blueInset);
  return scaling;
}

ScanoutScaling readScanoutScaling(const Json::Value& value) {
  ScanoutScaling scaling;
  // Null gives all rectangles zero, i.e. inactive scaling.
  if (value.isNull()) return scaling;
  scaling.base = readRectArray(jsonFindMember(value, "base"));
  scaling.red_src = readAdjustment(value, "red_src");
  scaling.red_dest = readAdjustment(value, "red_dest");
  scaling.blue_src = readAdjustment(value, "blue_src");
  scaling.blue_dest = readAdjustment(value, "blue_dest");
  return scaling;
}

JsonNode scanoutScalingToJson(const ScanoutScaling& scaling) {
  JsonNode node = jsonObject();
  // The base is always written, even when it is zero, unlike the adjustments.
  node["base"] = rectToJson(scaling.base);
  writeAdjustment(node, "red_src", scaling.red_src);
  writeAdjustment(node, "red_dest", scaling.red_dest);
  writeAdjustment(node, "blue_src", scaling.blue_src);
  writeAdjustment(node, "blue_dest", scaling.blue_dest);
  return node;
}

}  // namespace tessel
