// Runs the built tessel binary with the given tokens and collects what it
// printed on standard output and its exit status.
#pragma once

#include <string>
#include <vector>

namespace tessel_test {

struct ToolRun {
  std::string output;  // standard output
  int exitStatus = -1;  // -1 when the process did not exit normally
};

ToolRun runTool(const std::vector<std::string>& tokens);

}  // namespace tessel_test
