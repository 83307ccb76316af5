#include "cli/command_line.h"

#include <opencv2/core/utils/logger.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "cli/dispatch.h"
#include "cli/parse_command_line.h"
#include "cli/usage_text.h"

namespace tessel {

int runCommandLine(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // The image library's own diagnostics would interleave with the tool's
  // report; every failure it has is reported by the tool itself.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  std::printf("\n");

  std::vector<std::string> tokens;
  for (int i = 1; i < argc; ++i) tokens.emplace_back(argv[i]);

  CommandOptions options;
  std::string error;
  if (!parseCommandLine(tokens, options, error)) {
    std::printf("ERROR:  %s.\n", error.c_str());
    printUsage();
    return 1;
  }
  return runOperation(options);
}

}  // namespace tessel
