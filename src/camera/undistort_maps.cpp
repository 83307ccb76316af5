#include "camera/undistort_maps.h"

#include "camera/lens_pixel.h"
#include "support/guarded_run.h"

#include <opencv2/imgproc.hpp>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <type_traits>
#include <vector>

namespace tessel {

namespace {

// Source coordinates times 32 that keep X >> 5 within 16 bits.
constexpr float kMinFixed = -32768.0f * 32.0f;
constexpr float kMaxFixed = 32767.0f * 32.0f + 31.0f;

// sx in single precision, times 32, rounded half to even (cvRound in the
// default rounding mode), saturated; NaN goes to the low end.
inline int32_t toFixedPoint(double s) {
  float scaled = static_cast<float>(s) * 32.0f;
  if (!(scaled >= kMinFixed)) scaled = kMinFixed;
  if (scaled > kMaxFixed) scaled = kMaxFixed;
  return cvRound(scaled);
}

// Asks for an image's memory to be backed by huge pages where the system
// offers them: tens of thousands of first-touch page faults become a few
// dozen. Only the whole huge pages inside the buffer are marked; nothing
// happens where the request is not supported.
void preferHugePages(const cv::Mat& image) {
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(image.datastart) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(image.dataend) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Builds rows of the tables. Rows are independent and every entry is
// computed by the same arithmetic, so any split into row ranges gives the
// same tables.
template <typename Lens>
struct TableRows : cv::ParallelLoopBody {
  Lens lens;
  const double* xn;  // normalised x of every output column
  double oy;
  double centerY;  // undistorted principal point y
  cv::Mat* xy;
  cv::Mat* fraction;

  TableRows(const Lens& l, const double* x, double offsetY, double cy, cv::Mat* xyTable, cv::Mat* fractionTable)
      : lens(l), xn(x), oy(offsetY), centerY(cy), xy(xyTable), fraction(fractionTable) {}

  void operator()(const cv::Range& rows) const override {
    const Lens pixel = lens;
    const double* columnX = xn;
    const int width = xy->cols;
    for (int v = rows.start; v < rows.end; ++v) {
      const double yn = (v + oy - centerY) / pixel.focalY;
      int16_t* xyRow = xy->ptr<int16_t>(v);
      uint16_t* fractionRow = fraction->ptr<uint16_t>(v);
      for (int u = 0; u < width; ++u) {
        double sx = 0.0;
        double sy = 0.0;
        pixel(columnX[u], yn, sx, sy);
        const int32_t X = toFixedPoint(sx);
        const int32_t Y = toFixedPoint(sy);
        xyRow[2 * u] = static_cast<int16_t>(X >> 5);
        xyRow[2 * u + 1] = static_cast<int16_t>(Y >> 5);
        fractionRow[u] = static_cast<uint16_t>((X & 31) + 32 * (Y & 31));
      }
    }
  }
};

}  // namespace

UndistortMaps undistort_setup(const CameraIntrinsics& camera, int32_t width, int32_t height) {
  if (width != camera.undist_width || height != camera.undist_height) {
    std::fprintf(stderr, "WARNING: undistort_setup width=%d height=%d doesn't match calibration w=%d h=%d.\n", width,
                 height, camera.undist_width, camera.undist_height);
  }
  UndistortMaps maps;
  if (width <= 0 || height <= 0) return maps;
  std::vector<double> xn;
  try {
    maps.xy.create(height, width, CV_16SC2);
    maps.fraction.create(height, width, CV_16UC1);
    xn.resize(static_cast<size_t>(width));
    preferHugePages(maps.xy);
    preferHugePages(maps.fraction);
  } catch (const std::exception&) {
    return UndistortMaps();
  }

  const double ox = (camera.undist_width - width) / 2.0;
  for (int32_t u = 0; u < width; ++u) xn[size_t(u)] = (u + ox - camera.center_x) / camera.focal_x;
  const double oy = (camera.undist_height - height) / 2.0;
  withLensPixel(camera, distortedCenterX(camera), distortedCenterY(camera), [&](const auto& lens) {
    using Lens = std::decay_t<decltype(lens)>;
    cv::parallel_for_(cv::Range(0, height),
                      TableRows<Lens>(lens, xn.data(), oy, camera.center_y, &maps.xy, &maps.fraction));
  });
  return maps;
}

bool undistort_have_setup(const cv::Mat& source, const UndistortMaps& maps, cv::Mat& output) {
  if (source.empty() || maps.empty()) return false;
  try {
    if (output.size() != maps.xy.size() || output.type() != source.type() || !output.isContinuous()) {
      output.create(maps.xy.size(), source.type());
      preferHugePages(output);
    }
    cv::remap(source, output, maps.xy, maps.fraction, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return true;
  } catch (const std::exception& error) {
    reportOutOfMemory(error, "undistorting an image");
    return false;
  }
}

cv::Mat undistort_have_setup(const cv::Mat& source, const UndistortMaps& maps) {
  cv::Mat output;
  if (!undistort_have_setup(source, maps, output)) return cv::Mat();
  return output;
}

}  // namespace tessel
