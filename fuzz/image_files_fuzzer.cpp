// The image boundary: any bytes go through the header check and, when it
// passes, the image library's decoder, for each way tessel reads images.
// Whatever is read must be of the size its header states, within the
// limits, and of the kind each operation checks for before use: 8-bit grey
// for photographs read as grey, 8-bit colour for camera images, and 8- or
// 16-bit channels for pictures read unchanged. The first byte chooses the
// limits: a picture's (smaller here, so that each input decodes quickly) or
// a camera's exact size taken from the next two bytes.
#include "support/image_files.h"
#include "support/image_headers.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kLargestSideTried = 2048;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    cv::setNumThreads(1);
    return true;
  }();
  (void)quiet;
  if (size < 3) return 0;
  const bool camera = data[0] & 1;
  const tessel::ImageLimits limits =
      camera ? tessel::exactImageSize(1 + data[1] % 64, 1 + data[2] % 64)
             : tessel::imageSizeAtMost(kLargestSideTried, kLargestSideTried);
  const unsigned char* bytes = data + 3;
  const size_t length = size - 3;

  tessel::ImageHeader header;
  const bool stated = tessel::readImageHeader(bytes, length, header);
  for (int flags : {cv::IMREAD_UNCHANGED, cv::IMREAD_GRAYSCALE, cv::IMREAD_COLOR}) {
    const tessel::ImageRead read = tessel::decodeImage(bytes, length, flags, limits);
    if (read.outcome != tessel::ImageReadOutcome::kRead) {
      check(read.image.empty());
      if (read.outcome != tessel::ImageReadOutcome::kUnreadable) {
        check(stated && read.width == header.width && read.height == header.height);
        check(!tessel::imageSizeRefusal("Input image", "x", read, limits).empty());
      }
      continue;
    }
    const cv::Mat& image = read.image;
    check(stated && image.cols == header.width && image.rows == header.height);
    check(image.cols <= limits.width && image.rows <= limits.height);
    if (limits.exact) check(image.cols == limits.width && image.rows == limits.height);
    if (flags == cv::IMREAD_GRAYSCALE) check(image.type() == CV_8UC1);
    if (flags == cv::IMREAD_COLOR) check(image.type() == CV_8UC3);
    if (flags == cv::IMREAD_UNCHANGED) {
      check(image.depth() == CV_8U || image.depth() == CV_16U);
      check(image.channels() >= 1 && image.channels() <= 4);
    }
  }
  return 0;
}
