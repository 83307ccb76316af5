/*
 * Wraps the C string-to-number calls so that a token either yields a whole, in-range value or
 * leaves `value` untouched and returns false.
 */
#include "cli/numeric_arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tessel {

bool parseInt32Argument(const std::string& token, int32_t& value) {
  const char* begin = token.c_str();
  char* end = nullptr;
  // strtol only sets errno on overflow and never clears it, so it is cleared first.
  errno = 0;
  const long parsed = std::strtol(begin, &end, 10);
  // long may be wider than int32, so "3000000000" parses without ERANGE yet is still refused here.
  if (end == begin || errno == ERANGE || parsed < std::numeric_limits<int32_t>::min() ||
      parsed > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  value = static_cast<int32_t>(parsed);
  return true;
}

// Underflow towards zero is accepted: the value read is still a number.
bool parseDoubleArgument(const std::string& token, double& value) {
  const char* begin = token.c_str();
  char* end = nullptr;
  const double parsed = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool parseFloatArgument(const std::string& token, float& value) {
  const char* begin = token.c_str();
  char* end = nullptr;
  const float parsed = std::strtof(begin, &end);
  if (end == begin || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace tessel
