#include "calibration/undistorted_rows.h"

#include <cstdint>

namespace tessel {

namespace {

constexpr int kFractionMask = 1023;  // 5 bits of y fraction, 5 of x
constexpr int kRoundingHalf = 1 << 14;
constexpr int kWeightBits = 15;

// The weighted sum of the four pixels, rounded to a grey value: each weight
// is the product of the two axes' weights (32nds), times 32.
uint8_t interpolate(int v00, int v10, int v01, int v11, int fraction) {
  const int fx = fraction & 31;
  const int fy = (fraction >> 5) & 31;
  const int sum = ((32 - fx) * (32 - fy) * v00 + fx * (32 - fy) * v10 + (32 - fx) * fy * v01 + fx * fy * v11) * 32;
  const int value = (sum + kRoundingHalf) >> kWeightBits;
  return uint8_t(value > 255 ? 255 : value);
}

}  // namespace

void UndistortRows(const cv::Mat& capture, const UndistortMaps& maps, int top, cv::Mat& band) {
  if (capture.empty()) {
    band.setTo(0);
    return;
  }
  const int width = capture.cols;
  const int height = capture.rows;
  const size_t step = capture.step;
  const uint8_t* pixels = capture.ptr<uint8_t>();
  // A pixel of the photograph, 0 outside it.
  const auto at = [&](int x, int y) -> int {
    return x >= 0 && x < width && y >= 0 && y < height ? pixels[size_t(y) * step + size_t(x)] : 0;
  };
  for (int row = 0; row < band.rows; ++row) {
    const int16_t* xy = maps.xy.ptr<int16_t>(top + row);
    const uint16_t* fraction = maps.fraction.ptr<uint16_t>(top + row);
    uint8_t* out = band.ptr<uint8_t>(row);
    for (int u = 0; u < band.cols; ++u) {
      const int x = xy[2 * u];
      const int y = xy[2 * u + 1];
      if (unsigned(x) < unsigned(width - 1) && unsigned(y) < unsigned(height - 1)) {
        const uint8_t* p = pixels + size_t(y) * step + size_t(x);
        const int v00 = p[0], v10 = p[1], v01 = p[step], v11 = p[step + 1];
        out[u] = (v00 | v10 | v01 | v11) == 0 ? 0 : interpolate(v00, v10, v01, v11, fraction[u] & kFractionMask);
      } else if (x >= width || x + 1 < 0 || y >= height || y + 1 < 0) {
        out[u] = 0;
      } else {
        out[u] = interpolate(at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1), fraction[u] & kFractionMask);
      }
    }
  }
}

}  // namespace tessel
