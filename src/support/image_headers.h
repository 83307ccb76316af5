// The size an image file states in its header, found without decoding it.
//
// Only the formats whose headers are read here are decoded by tessel at
// all: PNG, JPEG, BMP, the PBM/PGM/PPM family (P1 to P6) and WebP. Knowing
// the size first lets a reader refuse an image before the decoder allocates
// for it: a few kilobytes of compressed data can state billions of pixels.
#pragma once

#include <cstddef>

namespace tessel {

enum class ImageFormat { kUnknown, kPng, kJpeg, kBmp, kPnm, kWebp };

struct ImageHeader {
  ImageFormat format = ImageFormat::kUnknown;
  int width = 0;   // pixels, as the file states them
  int height = 0;
};

// Most scans a JPEG may hold. A progressive file needs about ten; each scan
// makes the decoder pass over the whole image again, so thousands of tiny
// scans make a small file take minutes.
constexpr int kMaxJpegScans = 100;

// Reads the format and the stated size of the image at the start of data.
// False when the format is none of the above, the header is cut short, or a
// stated side is not positive or does not fit an int.
//
// A JPEG must also be complete: its segments lie inside the file, it has a
// frame header and at most kMaxJpegScans scans, and every scan's data runs
// up to a marker, ending with the end-of-image marker. The JPEG decoder
// fills a cut file with grey and only warns, so a file cut anywhere is
// refused here instead.
bool readImageHeader(const unsigned char* data, size_t size, ImageHeader& header);

}  // namespace tessel
