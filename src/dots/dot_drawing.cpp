#include "dots/dot_drawing.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// The largest radius a dot diameter can give, and a bound on centres beyond
// which such a dot cannot reach any image; both keep the offsets integral.
constexpr double kMaxRadius = 1073741824.0;  // 2^30
constexpr double kMaxCentre = 4294967296.0;  // 2^32

}  // namespace

float dotRadius(int32_t diameter) { return static_cast<float>(diameter | 1) * 0.5f; }

void drawDot(cv::Mat& image, int c, double cx, double cy, double r) {
  if (image.type() != CV_8UC3 || c < 0 || c > 2) return;
  const double e = std::ceil(r);
  if (!(e >= 0.0 && e <= kMaxRadius) || !(std::fabs(cx) <= kMaxCentre) || !(std::fabs(cy) <= kMaxCentre)) return;

  // Offsets that can land inside the image; the per-pixel test below still
  // decides each pixel.
  const double columns = image.cols;
  const double rows = image.rows;
  const double iLow = std::max(-e, std::floor(-cx) - 1.0);
  const double iHigh = std::min(e, std::ceil(columns - cx) + 1.0);
  const double kLow = std::max(-e, std::floor(-cy) - 1.0);
  const double kHigh = std::min(e, std::ceil(rows - cy) + 1.0);
  if (iLow > iHigh || kLow > kHigh) return;

  const int component = 2 - c;  // blue-green-red storage
  const double scale = 3.0303030303030307 / r;  // 1 / (0.33 r)
  for (int64_t k = static_cast<int64_t>(kLow); k <= static_cast<int64_t>(kHigh); ++k) {
    const double row = std::floor(cy + static_cast<double>(k));
    if (!(row >= 0.0 && row < rows)) continue;
    uchar* line = image.ptr<uchar>(static_cast<int>(row));
    const double kk = static_cast<double>(k) * static_cast<double>(k);
    for (int64_t i = static_cast<int64_t>(iLow); i <= static_cast<int64_t>(iHigh); ++i) {
      const double d = std::sqrt(static_cast<double>(i) * static_cast<double>(i) + kk);
      if (d > r) continue;
      const double column = std::floor(cx + static_cast<double>(i));
      if (!(column >= 0.0 && column < columns)) continue;
      double v = (r - d) * scale;
      v = v > 0.0 ? std::min(v, 1.0) : 0.0;
      const float level = std::nearbyint(static_cast<float>(255.0 * v));
      uchar* pixel = line + 3 * static_cast<int>(column);
      pixel[0] = 0;
      pixel[1] = 0;
      pixel[2] = 0;
      pixel[component] = static_cast<uchar>(std::min(std::max(level, 0.0f), 255.0f));
    }
  }
}

}  // namespace tessel
