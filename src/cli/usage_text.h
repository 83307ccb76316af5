// The usage text shown after every usage error.
#pragma once

namespace tessel {

// Prints the whole usage text to standard output, line by line.
void printUsage();

}  // namespace tessel
