#include "support/strings.h"

#include <strings.h>

namespace tessel {

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace tessel
