// Reading and writing image files without letting the image library's
// exceptions escape.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace tessel {

// cv::imread with the given flags. An unreadable, truncated or oversized
// image, or an exception inside the image library, gives an empty image.
cv::Mat readImageFile(const std::string& path, int flags);

// Encodes the image for the path's extension (the library's default
// settings) and replaces the file atomically, without flushing it to disk
// (see FileFlush::kNone). False, with the library's
// reason in *reason when it gives one, when the image cannot be encoded or
// the file cannot be written; the old file is then untouched.
bool writeImageFile(const std::string& path, const cv::Mat& image, std::string* reason = nullptr);

}  // namespace tessel
