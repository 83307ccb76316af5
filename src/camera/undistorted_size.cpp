#include "camera/undistorted_size.h"

#include "camera/lens_pixel.h"

#include <type_traits>

namespace tessel {

namespace {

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

  bool rowInside(int32_t v) const {
    for (int32_t u = 0; u < w; ++u) {
      if (!inside(u, v)) return false;
    }
    return true;
  }

  bool columnInside(int32_t u) const {
    for (int32_t v = 0; v < h; ++v) {
      if (!inside(u, v)) return false;
    }
    return true;
  }

  // A one-pixel-high (or wide) image has a single border row (column):
  // it is scanned once.
  bool rowsInside() const { return rowInside(0) && (h == 1 || rowInside(h - 1)); }
  bool columnsInside() const { return columnInside(0) && (w == 1 || columnInside(w - 1)); }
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
