// The capture image set of a dot pattern (/bitcodeimages).
//
// For each colour (red, green, blue) and each eye: one image with every dot
// lit, then one image per bit of the dots' code words (see bit_code.h), the
// parity bit last. Images are full frames of both eyes side by side
// (height rows x 2 * width columns, blue-green-red, 8 bits); an eye's images
// light dots only in its half: dot (x, y) is drawn at (x, height - y) for
// the left eye and at (x + width, height - y) for the right.
//
// Files, written as PNG in this order per colour:
//   D/left/bb_darts_<colour>_all.png, D/right/bb_darts_<colour>_all.png,
//   then for j = 0 ... nbits: D/left/bb_darts_<colour>_<j>.png,
//   D/right/bb_darts_<colour>_<j>.png.
#pragma once

#include <cstdint>
#include <string>

#include "dots/dot_pattern.h"

namespace tessel {

// The largest per-eye width and height rendered; a frame is then at most
// 16384 x 8192 pixels (about 400 MB).
constexpr int32_t kMaxCaptureEyeSide = 8192;

// Writes the image set of the pattern under outputDir with dots of the given
// diameter. Refused with an error line, before any directory is made: more
// than 32767 dots (the code words hold no more), or a width or height
// outside 1 ... kMaxCaptureEyeSide. Fails with "Could not write bit code dot
// images" when the eye directories cannot be made. An image that cannot be
// written gets its own error line and rendering goes on. True when every
// image was written.
bool renderBitCodeImages(const DotPattern& pattern, const std::string& outputDir, int32_t diameter);

// /bitcodeimages: reads the JSON dot file and renders its image set. True
// when every image was written.
bool makeBitCodeImages(const std::string& inputPath, const std::string& outputDir, int32_t diameter);

}  // namespace tessel
