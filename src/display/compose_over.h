// Layer composition: a foreground image with straight alpha laid centred over
// a background image (the /over operation).
#pragma once

#include <string>

namespace tessel {

// Reads the foreground (8-bit blue, green, red, alpha) and the background
// (8-bit grey, colour, or colour with alpha), composites the foreground over
// the centre of the background with the Porter-Duff over operator and writes
// the result to outputPath, replacing any old file atomically. The output has
// the background's size; it keeps the background's alpha channel when the
// background had one and is 3-channel colour otherwise. Every failure prints
// one line on standard output and writes nothing. True when the output was
// written.
bool composeOver(const std::string& foregroundPath, const std::string& backgroundPath,
                 const std::string& outputPath);

}  // namespace tessel
