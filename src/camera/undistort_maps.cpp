#include "camera/undistort_maps.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace tessel {

namespace {

// Source coordinates times 32 that keep X >> 5 within 16 bits.
constexpr float kMinFixed = -32768.0f * 32.0f;
constexpr float kMaxFixed = 32767.0f * 32.0f + 31.0f;

// sx in single precision, times 32, rounded half to even (the default
// rounding mode), saturated; NaN goes to the low end.
inline int32_t toFixedPoint(double s) {
  float scaled = static_cast<float>(s) * 32.0f;
  if (!(scaled >= kMinFixed)) scaled = kMinFixed;
  if (scaled > kMaxFixed) scaled = kMaxFixed;
  return static_cast<int32_t>(std::lrint(scaled));
}

// Builds rows [begin, end) of the tables. xn holds the normalised x of
// every output column.
struct TableRows : cv::ParallelLoopBody {
  const CameraIntrinsics& camera;
  const std::vector<double>& xn;
  double oy;
  double cxd;
  double cyd;
  cv::Mat& xy;
  cv::Mat& fraction;

  TableRows(const CameraIntrinsics& c, const std::vector<double>& x, double offsetY, double centerX,
            double centerY, cv::Mat& xyTable, cv::Mat& fractionTable)
      : camera(c), xn(x), oy(offsetY), cxd(centerX), cyd(centerY), xy(xyTable), fraction(fractionTable) {}

  void operator()(const cv::Range& rows) const override {
    const int width = xy.cols;
    const double* columnX = xn.data();
    for (int v = rows.start; v < rows.end; ++v) {
      const double yn = (v + oy - camera.center_y) / camera.focal_y;
      int16_t* xyRow = xy.ptr<int16_t>(v);
      uint16_t* fractionRow = fraction.ptr<uint16_t>(v);
      for (int u = 0; u < width; ++u) {
        double sx = 0.0;
        double sy = 0.0;
        distortedPixel(camera, cxd, cyd, columnX[u], yn, sx, sy);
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
  } catch (const std::exception&) {
    return UndistortMaps();
  }

  const double ox = (camera.undist_width - width) / 2.0;
  const double oy = (camera.undist_height - height) / 2.0;
  for (int32_t u = 0; u < width; ++u) xn[size_t(u)] = (u + ox - camera.center_x) / camera.focal_x;
  const TableRows rows(camera, xn, oy, distortedCenterX(camera), distortedCenterY(camera), maps.xy, maps.fraction);
  // Every entry depends only on its own pixel, so the split into row
  // ranges cannot change the result.
  cv::parallel_for_(cv::Range(0, height), rows);
  return maps;
}

cv::Mat undistort_have_setup(const cv::Mat& source, const UndistortMaps& maps) {
  if (source.empty() || maps.empty()) return cv::Mat();
  try {
    cv::Mat output(maps.xy.size(), source.type());
    cv::remap(source, output, maps.xy, maps.fraction, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return output;
  } catch (const std::exception&) {
    return cv::Mat();
  }
}

}  // namespace tessel
