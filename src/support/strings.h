// String comparison tools.
#pragma once

#include <string>

namespace tessel {

// True when the strings are equal ignoring ASCII letter case.
bool equalsIgnoreCase(const std::string& a, const std::string& b);

}  // namespace tessel
