// The command-line front end: parses the whole command line, runs exactly
// one operation and returns the process exit status.
#pragma once

namespace tessel {

int runCommandLine(int argc, char** argv);

}  // namespace tessel
