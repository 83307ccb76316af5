// The command-line parser: the input is split at NUL bytes into tokens.
// Parsing runs no operation, so any token list is safe to try.
#include "cli/command_options.h"
#include "cli/parse_command_line.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> tokens(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      tokens.emplace_back();
    } else {
      tokens.back() += static_cast<char>(data[i]);
    }
  }
  tessel::CommandOptions options;
  std::string error;
  tessel::parseCommandLine(tokens, options, error);
  return 0;
}
