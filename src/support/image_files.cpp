/*
 * Reads images from files or memory within size limits, and writes them by extension through an
 * atomic replacement. The header is parsed first, so an image of the wrong or too large size is
 * refused before cv::imdecode allocates for it. readImage bounds the file by largestImageFile,
 * reads it into reusable buffers, then decodes; ImageRead carries the header's width and height
 * for imageSizeRefusal and printImageNotRead.
 */
#include "support/image_files.h"

#include "support/atomic_file.h"
#include "support/binary_files.h"
#include "support/image_headers.h"

#include <opencv2/imgcodecs.hpp>

#include <climits>
#include <cstdio>
#include <exception>
#include <vector>

namespace tessel {

namespace {

// Exact limits demand that very size; otherwise each side and the product are bounded, the product
// in 64 bits so that large sides cannot overflow int.
bool withinLimits(const ImageLimits& limits, int width, int height) {
  if (limits.exact) return width == limits.width && height == limits.height;
  return width <= limits.width && height <= limits.height && int64_t(width) * height <= limits.pixels;
}

// Room for any file that holds an image within the limits, the widest form
// included (text PNM of 16-bit colour: up to 18 bytes a pixel), and its
// metadata.
size_t largestImageFile(const ImageLimits& limits) {
  const int64_t pixels = limits.exact ? int64_t(limits.width) * limits.height : limits.pixels;
  // Example: limits of 1000 x 1000 pixels give 1,000,000 * 24 + 64 MiB = 91,108,864 bytes; 24 a
  // pixel leaves room above the 18 of the widest form.
  const uint64_t bytes = uint64_t(pixels > 0 ? pixels : 0) * 24 + (uint64_t(64) << 20);
  // Clamped to INT_MAX, the largest size decodeImage accepts.
  return bytes < uint64_t(INT_MAX) ? static_cast<size_t>(bytes) : static_cast<size_t>(INT_MAX);
}

}  // namespace

ImageLimits exactImageSize(int width, int height) {
  ImageLimits limits;
  limits.width = width;
  limits.height = height;
  limits.pixels = int64_t(width) * height;
  limits.exact = true;
  return limits;
}

ImageLimits imageSizeAtMost(int width, int height) {
  ImageLimits limits;
  limits.width = width;
  limits.height = height;
  limits.pixels = int64_t(width) * height;
  return limits;
}

ImageRead decodeImage(const unsigned char* data, size_t size, int flags, const ImageLimits& limits, cv::Mat* into) {
  ImageRead read;
  ImageHeader header;
  // A size above INT_MAX cannot be wrapped in a one-row cv::Mat, and a header that is not
  // recognised is refused without decoding.
  if (size > size_t(INT_MAX) || !readImageHeader(data, size, header)) return read;
  read.width = header.width;
  read.height = header.height;
  if (!withinLimits(limits, header.width, header.height)) {
    read.outcome = limits.exact ? ImageReadOutcome::kWrongSize : ImageReadOutcome::kTooLarge;
    return read;
  }
  cv::Mat image;
  try {
    // Wraps the caller's bytes without copying them; imdecode only reads its input.
    const cv::Mat bytes(1, static_cast<int>(size), CV_8UC1, const_cast<unsigned char*>(data));
    // Orientation tags are ignored so the decoded size can match the header's; a given Mat lets
    // imdecode decode into its storage.
    image = into ? cv::imdecode(bytes, flags | cv::IMREAD_IGNORE_ORIENTATION, into)
                 : cv::imdecode(bytes, flags | cv::IMREAD_IGNORE_ORIENTATION);
  } catch (const cv::Exception&) {
    return read;
  } catch (const std::exception&) {
    return read;
  }
  // A decoded size that differs from the header is refused, so the limits checked on the header
  // hold for the image.
  if (image.empty() || image.cols != header.width || image.rows != header.height) return read;
  read.image = image;
  read.outcome = ImageReadOutcome::kRead;
  return read;
}

ImageRead readImage(const std::string& path, int flags, const ImageLimits& limits) {
  ImageReadBuffers buffers;
  return readImage(path, flags, limits, buffers);
}

// buffers keeps the file bytes and the decoded Mat between calls, so repeated reads can reuse that
// memory.
ImageRead readImage(const std::string& path, int flags, const ImageLimits& limits, ImageReadBuffers& buffers) {
  try {
    if (!readBinaryFile(path, largestImageFile(limits), buffers.bytes)) return ImageRead();
  } catch (const std::exception&) {
    return ImageRead();
  }
  return decodeImage(buffers.bytes.data(), buffers.bytes.size(), flags, limits, &buffers.image);
}

cv::Mat readImageFile(const std::string& path, int flags, const ImageLimits& limits) {
  return readImage(path, flags, limits).image;
}

std::string imageSizeRefusal(const std::string& what, const std::string& path, const ImageRead& read,
                             const ImageLimits& limits) {
  char sizes[160];
  if (limits.exact) {
    std::snprintf(sizes, sizeof(sizes), "is %d x %d pixels, not the camera's %d x %d.", read.width, read.height,
                  limits.width, limits.height);
  } else {
    std::snprintf(sizes, sizeof(sizes), "is %d x %d pixels; at most %d x %d pixels and %lld in all are read.",
                  read.width, read.height, limits.width, limits.height, static_cast<long long>(limits.pixels));
  }
  // Example: a 4000 x 3000 file against exact limits of 1920 x 1080 gives what, then ( path ),
  // then is 4000 x 3000 pixels, not the camera's 1920 x 1080.
  return what + " ( " + path + " ) " + sizes;
}

void printImageNotRead(const ImageRead& read, const std::string& unreadableLine, const std::string& what,
                       const std::string& path, const ImageLimits& limits) {
  if (read.outcome == ImageReadOutcome::kUnreadable) {
    std::printf("%s\n", unreadableLine.c_str());
  } else {
    std::printf("ERROR:  %s\n", imageSizeRefusal(what, path, read, limits).c_str());
  }
}

bool writeImageFile(const std::string& path, const cv::Mat& image, std::string* reason) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot inside a directory name, as in out.d/image, is no extension.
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
    // The extension with its dot, such as .png, picks the encoder.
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
