// Conversion of numeric command-line arguments. Each reads a leading number
// the way strtol (base 10), strtod or strtof does, ignoring anything after
// it, and fails when the token has no leading number or its value does not
// fit the type (any int32 for integers, any finite value for reals).
#pragma once

#include <cstdint>
#include <string>

namespace tessel {

bool parseInt32Argument(const std::string& token, int32_t& value);
bool parseDoubleArgument(const std::string& token, double& value);
bool parseFloatArgument(const std::string& token, float& value);

}  // namespace tessel
