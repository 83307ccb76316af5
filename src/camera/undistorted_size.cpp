#include "camera/undistorted_size.h"

#include "camera/lens_pixel.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <type_traits>

namespace tessel {

namespace {

// Pixels of a border scanned together on one of the image library's threads.
constexpr int32_t kBorderStripe = 512;

// Whether inside(i) holds for every i in 0 ... count - 1, found on the image
// library's threads.
template <typename Inside>
bool allInside(int32_t count, const Inside& inside) {
  std::atomic<bool> all{true};
  const int32_t stripes = (count + kBorderStripe - 1) / kBorderStripe;
  cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
    for (int32_t stripe = range.start; stripe < range.end && all.load(std::memory_order_relaxed); ++stripe) {
      const int32_t end = std::min(count, (stripe + 1) * kBorderStripe);
      for (int32_t i = stripe * kBorderStripe; i < end; ++i) {
        if (!inside(i)) {
          all = false;
          return;
        }
      }
    }
  });
  return all;
}

// The undistorted image while it grows: the distorted-image principal point
// stays where it is (in the lens), the undistorted one (cxu, cyu) moves.
template <typename Lens>
struct GrowingImage {
  Lens lens;
  float width;  // distorted image size
  float height;
  double cxu;
  double cyu;
  int32_t w;
  int32_t h;

  bool inside(int32_t u, int32_t v) const {
    double px = 0.0;
    double py = 0.0;
    lens((u - cxu) / lens.focalX, (v - cyu) / lens.focalY, px, py);
    const float fx = static_cast<float>(px);
    const float fy = static_cast<float>(py);
    return fx >= 0.0f && fx <= width && fy >= 0.0f && fy <= height;
  }

  // The first and last rows (columns). A one-pixel-high (or wide) image
  // has a single border row (column): it is scanned once.
  bool rowsInside() const {
    return allInside(h == 1 ? w : 2 * w, [&](int32_t i) { return i < w ? inside(i, 0) : inside(i - w, h - 1); });
  }
  bool columnsInside() const {
    return allInside(w == 1 ? h : 2 * h, [&](int32_t i) { return i < h ? inside(0, i) : inside(w - 1, i - h); });
  }
};

}  // namespace

void SetUndistortedSize(CameraIntrinsics& camera, int32_t w, int32_t h) {
  if (camera.undist_width != w) camera.center_x -= (camera.undist_width - w) / 2.0;
  if (camera.undist_height != 0 && camera.undist_height != h) camera.center_y -= (camera.undist_height - h) / 2.0;
  camera.undist_width = w;
  camera.undist_height = h;
}

void ResetUndistortedSize(CameraIntrinsics& camera) {
  SetUndistortedSize(camera, camera.width, camera.height);
}

void ComputeUndistortedSize(CameraIntrinsics& camera) {
  ResetUndistortedSize(camera);
  if (camera.width <= 0 || camera.height <= 0) return;
  const int64_t maxWidth = 2 * int64_t(camera.width);
  const int64_t maxHeight = 2 * int64_t(camera.height);
  withLensPixel(camera, camera.center_x, camera.center_y, [&](const auto& lens) {
    using Lens = std::decay_t<decltype(lens)>;
    GrowingImage<Lens> image{lens,
                             static_cast<float>(camera.width),
                             static_cast<float>(camera.height),
                             camera.center_x,
                             camera.center_y,
                             camera.width,
                             camera.height};
    for (;;) {
      const bool rowsInside = image.rowsInside();
      const bool colsInside = image.columnsInside();
      if (!rowsInside && !colsInside) break;
      if (colsInside) {
        image.w += 2;
        image.cxu += 1.0;
      }
      if (rowsInside) {
        image.h += 2;
        image.cyu += 1.0;
      }
      if (image.w > maxWidth || image.h > maxHeight) break;
    }
    camera.undist_width = image.w;
    camera.undist_height = image.h;
    camera.center_x = image.cxu;
    camera.center_y = image.cyu;
  });
}

}  // namespace tessel
