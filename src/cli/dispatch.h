// Running the operation selected on the command line.
#pragma once

#include "cli/command_options.h"

namespace tessel {

// Runs options.operation and returns the process exit status.
int runOperation(const CommandOptions& options);

}  // namespace tessel
