/*
 * Returns the version string the build defines as TESSEL_VERSION; compiling fails without it.
 */
#include "support/version.h"

#ifndef TESSEL_VERSION
#error "TESSEL_VERSION is defined by the build"
#endif

namespace tessel {

const char* tesselVersion() { return TESSEL_VERSION; }

}  // namespace tessel
