// Reading the command line into CommandOptions. Parsing runs no operation.
#pragma once

#include <string>
#include <vector>

#include "cli/command_options.h"

namespace tessel {

// Reads the tokens that follow the program name, left to right. On success
// an operation is selected in `options`. On a usage error returns false with
// `error` holding the message (without the "ERROR:  " prefix and the full
// stop, which a message ending in "?" does not take); `options` then holds
// whatever was read before the offending token. A token that is no keyword
// where a keyword belongs gives "unknown keyword <token>", followed by
// "; did you mean <keyword>?" when a keyword is within two edits of it.
bool parseCommandLine(const std::vector<std::string>& tokens, CommandOptions& options, std::string& error);

}  // namespace tessel
