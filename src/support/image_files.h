// Reading and writing image files without letting the image library's
// exceptions escape.
//
// Images are read only in the formats whose headers image_headers.h reads
// (PNG, JPEG, BMP, PBM/PGM/PPM, WebP), and only at a size the operation
// accepts: the size the header states is checked before anything is
// decoded, so a small file that states billions of pixels is refused at
// once. EXIF orientation is never applied: pixels are taken as stored.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// The largest picture read where no camera fixes the size: /over,
// /predistort.
constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;  // 8192 x 8192

// The sizes of image an operation accepts.
struct ImageLimits {
  int width = kMaxPictureSide;  // the largest width; when exact, the only one
  int height = kMaxPictureSide;
  int64_t pixels = kMaxPicturePixels;  // the largest width x height
  bool exact = false;                  // the camera's size: width x height exactly
};

// A camera's photographs: exactly width x height pixels.
ImageLimits exactImageSize(int width, int height);

// At most width x height pixels.
ImageLimits imageSizeAtMost(int width, int height);

enum class ImageReadOutcome {
  kRead,
  kUnreadable,  // missing, not a regular file, not a format read, damaged or cut short
  kTooLarge,    // beyond the limits
  kWrongSize,   // not the exact size asked for
};

struct ImageRead {
  cv::Mat image;  // empty unless the outcome is kRead
  ImageReadOutcome outcome = ImageReadOutcome::kUnreadable;
  int width = 0;  // the size the file states; 0 when its header cannot be read
  int height = 0;
};

// Reads and decodes the image file with the image library's flags
// (cv::IMREAD_UNCHANGED, cv::IMREAD_GRAYSCALE or cv::IMREAD_COLOR) when its
// header states a size within the limits. A decoded image of another size
// than the header states counts as unreadable.
ImageRead readImage(const std::string& path, int flags, const ImageLimits& limits);

// What readImage may reuse from one image to the next: the file's bytes and
// the decoded pixels. Images of one size read through the same buffers
// allocate (and touch fresh memory) only for the first.
struct ImageReadBuffers {
  std::vector<unsigned char> bytes;
  cv::Mat image;
};

// readImage through buffers: the image read shares buffers.image's pixels,
// which the next read through them overwrites.
ImageRead readImage(const std::string& path, int flags, const ImageLimits& limits, ImageReadBuffers& buffers);

// The same for the bytes of an image file held in memory; decoded into
// *into (its pixels reused when it has the image's size and type) when
// given.
ImageRead decodeImage(const unsigned char* data, size_t size, int flags, const ImageLimits& limits,
                      cv::Mat* into = nullptr);

// readImage's image alone: empty unless it was read.
cv::Mat readImageFile(const std::string& path, int flags, const ImageLimits& limits = ImageLimits());

// The sentence that refuses an image for its size (outcome kTooLarge or
// kWrongSize), naming it as what (for example "Input image") with its path,
// the size it states and the size accepted.
std::string imageSizeRefusal(const std::string& what, const std::string& path, const ImageRead& read,
                             const ImageLimits& limits);

// Prints why an image was not read, as a line: unreadableLine for an
// unreadable file, otherwise "ERROR:  " and the size refusal.
void printImageNotRead(const ImageRead& read, const std::string& unreadableLine, const std::string& what,
                       const std::string& path, const ImageLimits& limits);

// Encodes the image for the path's extension (the library's default
// settings) and replaces the file atomically, without flushing it to disk
// (see FileFlush::kNone). False, with the library's
// reason in *reason when it gives one, when the image cannot be encoded or
// the file cannot be written; the old file is then untouched.
bool writeImageFile(const std::string& path, const cv::Mat& image, std::string* reason = nullptr);

}  // namespace tessel
