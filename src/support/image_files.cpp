#include "support/image_files.h"

#include "support/atomic_file.h"

#include <opencv2/imgcodecs.hpp>

#include <vector>

namespace tessel {

cv::Mat readImageFile(const std::string& path, int flags) {
  try {
    return cv::imread(path, flags);
  } catch (const cv::Exception&) {
    return cv::Mat();
  } catch (const std::exception&) {
    return cv::Mat();
  }
}

bool writeImageFile(const std::string& path, const cv::Mat& image, std::string* reason) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    if (reason) *reason = "no image file extension";
    return false;
  }
  // Each thread keeps its encoding buffer: pages already touched cost no
  // page faults the next time.
  thread_local std::vector<uchar> encoded;
  try {
    encoded.clear();
    // Encoders append as they go; room up front saves repeated regrowth.
    encoded.reserve(image.total() * image.elemSize() + 65536);
    if (image.empty() || !cv::imencode(path.substr(dot), image, encoded)) {
      if (reason) *reason = "the image cannot be encoded";
      return false;
    }
  } catch (const cv::Exception& e) {
    if (reason) *reason = e.what();
    return false;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return false;
  }
  // Images are not flushed to disk: each is made again by the command that
  // wrote it, from its inputs, and flushing one costs as much as encoding
  // it. The replacement stays atomic.
  return replaceFileAtomically(path, encoded.data(), encoded.size(), reason, FileFlush::kNone);
}

}  // namespace tessel
