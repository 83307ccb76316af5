// Whole-file text input and output.
#pragma once

#include <string>

namespace tessel {

// The file's text, read in binary mode. A leading UTF-8 byte-order mark is
// dropped (only when the file is longer than 2 bytes) and every CR LF pair
// becomes LF. Empty text when the file cannot be opened, is empty or cannot
// be read.
std::string readTextFile(const std::string& path);

// Writes the text (up to its first NUL character) to the path, creating it
// or replacing it atomically: a failed write leaves the old file intact.
// True when the write reported no error.
bool writeTextFile(const std::string& path, const std::string& text);

}  // namespace tessel
