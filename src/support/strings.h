// String tools: comparison and printf-style formatting.
#pragma once

#include <cstddef>
#include <string>

namespace tessel {

// True when the strings are equal ignoring ASCII letter case.
bool equalsIgnoreCase(const std::string& a, const std::string& b);

// The number of single-character insertions, deletions and substitutions
// that turn a into b, ignoring ASCII letter case (Levenshtein distance).
size_t editDistanceIgnoringCase(const std::string& a, const std::string& b);

// The printf-style text of the pattern and its arguments, of any length.
std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tessel
