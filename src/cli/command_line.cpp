#include "cli/command_line.h"

namespace tessel {

int runCommandLine(int, char**) { return 1; }

}  // namespace tessel
