#include "camera/undistort_maps.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <exception>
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

// What the table rows are built from, copied out of the camera so that
// nothing in the pixel loop is reloaded through a reference.
struct TableJob {
  Distortion_Model model;
  double focalX;
  double focalY;
  double centerY;  // undistorted principal point y
  double cxd;      // distorted-image principal point
  double cyd;
  double oy;
  const double* xn;  // normalised x of every output column
  cv::Mat* xy;
  cv::Mat* fraction;
};

// Builds rows of the tables. Kind is the model kind as a compile-time
// constant, so that the evaluation is specialised for it, or -1 to take it
// from the model. Either way every entry is computed by the same
// arithmetic, and rows are independent: any split into row ranges gives the
// same tables.
template <int Kind>
struct TableRows : cv::ParallelLoopBody {
  const TableJob& job;

  explicit TableRows(const TableJob& j) : job(j) {}

  __attribute__((flatten)) void operator()(const cv::Range& rows) const override {
    const Distortion_Model model = job.model;
    const Distortion_Type kind = Kind < 0 ? model.type : Distortion_Type(Kind);
    const double focalX = job.focalX;
    const double focalY = job.focalY;
    const double cxd = job.cxd;
    const double cyd = job.cyd;
    const double* columnX = job.xn;
    const int width = job.xy->cols;
    for (int v = rows.start; v < rows.end; ++v) {
      const double yn = (v + job.oy - job.centerY) / focalY;
      int16_t* xyRow = job.xy->ptr<int16_t>(v);
      uint16_t* fractionRow = job.fraction->ptr<uint16_t>(v);
      for (int u = 0; u < width; ++u) {
        double x = columnX[u];
        double y = yn;
        DistortPoint(kind, model.nSplineCtrlPts, model.clampR2, x, y, model.coeffs, model.center, model.r2max);
        const int32_t X = toFixedPoint(focalX * x + cxd);
        const int32_t Y = toFixedPoint(focalY * y + cyd);
        xyRow[2 * u] = static_cast<int16_t>(X >> 5);
        xyRow[2 * u + 1] = static_cast<int16_t>(Y >> 5);
        fractionRow[u] = static_cast<uint16_t>((X & 31) + 32 * (Y & 31));
      }
    }
  }
};

// Runs the rows specialised for the job's model kind.
template <int Kind>
void buildTableRows(const TableJob& job) {
  if constexpr (Kind > DISTORT_BSPLINE) {
    cv::parallel_for_(cv::Range(0, job.xy->rows), TableRows<-1>(job));
  } else {
    if (job.model.type == Kind) {
      cv::parallel_for_(cv::Range(0, job.xy->rows), TableRows<Kind>(job));
    } else {
      buildTableRows<Kind + 1>(job);
    }
  }
}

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
  for (int32_t u = 0; u < width; ++u) xn[size_t(u)] = (u + ox - camera.center_x) / camera.focal_x;
  const TableJob job{camera.distort,
                     camera.focal_x,
                     camera.focal_y,
                     camera.center_y,
                     distortedCenterX(camera),
                     distortedCenterY(camera),
                     (camera.undist_height - height) / 2.0,
                     xn.data(),
                     &maps.xy,
                     &maps.fraction};
  buildTableRows<DISTORT_POLY2_TANGENT>(job);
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
