// Capture preparation on small photographs: black-frame subtraction,
// thresholding and undistortion, then dot finding, bit-code decoding and
// pairing with the pattern. The input gives the photograph size (4 to 48
// pixels a side), the brightness threshold, the dot count (1 to 15), the
// camera's lens coefficient and then the pixels of the black frame, the
// all-dots photograph and the bit photographs in turn (missing pixels are
// 0). Every prepared capture must be of the camera's undistorted size, every
// dot inside it, every decoded id a pattern index or unidentified, and every
// pair a pattern dot.
#include "calibration/capture_loading.h"
#include "calibration/dot_decoding.h"
#include "calibration/dot_extraction.h"
#include "camera/undistort_maps.h"
#include "camera/undistorted_size.h"
#include "dots/bit_code.h"
#include "dots/dot_pattern.h"

#include "fuzz_input_file.h"

#include <opencv2/core/utility.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr size_t kHeaderBytes = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    cv::setNumThreads(1);
    tessel_fuzz::silenceStandardOutput();
    return true;
  }();
  (void)quiet;
  if (size < kHeaderBytes) return 0;
  const int width = 4 + data[0] % 45;
  const int height = 4 + data[1] % 45;
  const double threshold = data[2] % 245;
  const size_t dotCount = 1 + data[3] % 15;
  const int32_t nbits = tessel::bitCodeBitCount(dotCount);

  tessel::CameraIntrinsics camera;
  camera.width = camera.undist_width = width;
  camera.height = camera.undist_height = height;
  camera.focal_x = camera.focal_y = width;
  camera.center_x = 0.5 * width;
  camera.center_y = 0.5 * height;
  camera.distort.type = tessel::DISTORT_DPOLY3;
  camera.distort.coeffs[0] = static_cast<int8_t>(data[4]) / 256.0;
  tessel::ComputeUndistortedSize(camera);
  const tessel::UndistortMaps maps = tessel::undistort_setup(camera, camera.undist_width, camera.undist_height);

  // The black frame, the all-dots photograph and bit photographs 0 ... nbits.
  const size_t pixels = static_cast<size_t>(width) * height;
  std::vector<cv::Mat> photos;
  for (int32_t k = 0; k < nbits + 3; ++k) {
    cv::Mat photo(height, width, CV_8UC1, cv::Scalar(0));
    const size_t start = kHeaderBytes + k * pixels;
    for (size_t i = 0; i < pixels && start + i < size; ++i) photo.data[i] = data[start + i];
    photos.push_back(photo);
  }

  std::vector<cv::Mat> prepared;
  for (size_t k = 1; k < photos.size(); ++k) {
    cv::Mat capture = tessel::PrepareCapture(photos[k], photos[0], k == 1 ? threshold + 10 : threshold, maps);
    check(capture.type() == CV_8UC1 && capture.cols == camera.undist_width && capture.rows == camera.undist_height);
    prepared.push_back(capture);
  }
  const std::vector<std::vector<tessel::ImageDot>> dotLists = tessel::ExtractImageDots(prepared, false);
  check(dotLists.size() == prepared.size());
  for (const std::vector<tessel::ImageDot>& dots : dotLists) {
    for (const tessel::ImageDot& dot : dots) {
      check(std::isfinite(dot.x) && std::isfinite(dot.y));
      check(dot.x >= 0 && dot.x <= camera.undist_width - 1 && dot.y >= 0 && dot.y <= camera.undist_height - 1);
    }
  }

  const std::vector<int32_t> ids = tessel::DecodeDotIds(dotLists);
  check(ids.size() == dotLists.front().size());
  for (int32_t id : ids) check(id == tessel::kUnidentifiedDot || (id >= 0 && id < (1 << nbits)));

  tessel::DotPattern pattern;
  pattern.width = 64;
  pattern.height = 48;
  for (size_t i = 0; i < dotCount; ++i) pattern.dots.push_back({4.5 + 3.0 * i, 40.5 - 2.0 * i});
  std::vector<cv::Point2d> displayPoints, cameraPoints;
  std::vector<int32_t> pairIds;
  tessel::PairChannelDots(pattern, dotLists.front(), ids, displayPoints, cameraPoints, &pairIds);
  check(displayPoints.size() == cameraPoints.size() && pairIds.size() == displayPoints.size());
  for (size_t i = 0; i < pairIds.size(); ++i) {
    check(pairIds[i] >= 1 && static_cast<size_t>(pairIds[i]) <= dotCount);
    check(displayPoints[i].x == pattern.dots[pairIds[i] - 1].x);
  }
  return 0;
}
