// PNG files written with their rows compressed in strips at once.
//
// The image library compresses a PNG file's rows as one stream, on one
// thread. Here the rows are cut into kPngStrips strips of about equal height,
// each compressed on its own (as the library does: each row's bytes minus
// those of the pixel to its left, the fastest compression, runs only) on the
// tool's threads, and the pieces are joined into the one stream a PNG file
// holds. The pixels read back are the image's; the bytes depend on the image
// alone, not on the number of threads, but differ from the library's.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace tessel {

constexpr int kPngStrips = 8;

// The PNG file of an 8-bit image of 1 channel (grey) or 3 (blue, green, red,
// as the image library holds colour) into `bytes`. False, with the reason,
// for another kind of image, an empty one, or when the compression fails
// (out of memory).
bool encodePngInStrips(const cv::Mat& image, std::vector<unsigned char>& bytes, std::string& reason);

}  // namespace tessel
