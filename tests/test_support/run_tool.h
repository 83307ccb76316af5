// Runs a built tool binary with the given tokens and collects what it
// printed on standard output and how it ended.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

namespace tessel_test {

struct ToolRun {
  std::string output;  // standard output
  int exitStatus = -1;  // -1 when the process did not exit normally
  int signal = 0;  // the signal that ended it, if one did
};

// A limit on a resource of the child (setrlimit), set before the binary
// starts; resource -1 sets none.
struct ResourceLimit {
  int resource = -1;
  rlim_t bytes = 0;
};

// Runs the binary (the built tessel by default) in the working directory
// (the test's own when empty). Standard error is passed through.
ToolRun runTool(const std::vector<std::string>& tokens, const ResourceLimit& limit = {},
                const std::string& workingDirectory = "", const std::string& binary = TESSEL_BINARY);

}  // namespace tessel_test
