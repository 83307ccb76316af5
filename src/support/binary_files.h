// Whole-file binary input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tessel {

// The whole file into bytes, when it is a regular file of at most maxSize
// bytes (a directory, a device or a pipe is not read). False otherwise, or
// when it cannot be read whole.
bool readBinaryFile(const std::string& path, size_t maxSize, std::vector<unsigned char>& bytes);

}  // namespace tessel
