// Running the operation selected on the command line.
#pragma once

#include "cli/command_options.h"

namespace tessel {

// Runs options.operation and returns the process exit status: 0 when it did
// everything it was asked to, 1 when it failed or wrote nothing of what it
// was asked to write (a warning alone keeps 0). /maketerminal gives 2 when
// its distortion maps could not be made.
int runOperation(const CommandOptions& options);

// The keyword that selects the operation ("/over"), for messages; "tessel"
// for none.
const char* operationKeyword(BasicOperation operation);

}  // namespace tessel
