// The version of tessel and its companion tools, set once in the build.
#pragma once

namespace tessel {

// "major.minor.patch", as the build's project version says.
const char* tesselVersion();

}  // namespace tessel
