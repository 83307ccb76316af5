// The command-line front end: parses the whole command line, runs exactly
// one operation and returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace tessel {

// The whole program: prepares the process (standard output unbuffered, the
// image library's own log silenced, SIGXFSZ ignored) and runs the tokens
// after the program name with runCommandTokens.
int runCommandLine(int argc, char** argv);

// One run over the tokens, printing to standard output: an empty line; then
// for "--help", "-h" or "/help" as the first token the usage text (status 0),
// for "--version" or "/version" the version line "tessel <version>" (status
// 0); otherwise the command line is parsed and its operation run. A usage
// error prints "ERROR:  <message>." and the usage text (status 1). An
// exception escaping the operation ends it with "ERROR:  <keyword> stopped:
// <cause>." (status 1).
int runCommandTokens(const std::vector<std::string>& tokens);

}  // namespace tessel
