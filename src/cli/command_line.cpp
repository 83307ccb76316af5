/*
 * Runs tessel's command line: help or version when the first token asks for them, otherwise the
 * tokens are parsed into CommandOptions and the chosen operation runs. Parsing and the operation
 * each run under runGuarded, and a nonzero status from the guarded parse is returned as it is.
 */
#include "cli/command_line.h"

#include <opencv2/core/utils/logger.hpp>

#include <cstdio>
#include <initializer_list>

#include "cli/command_options.h"
#include "cli/dispatch.h"
#include "cli/parse_command_line.h"
#include "cli/usage_text.h"
#include "support/guarded_run.h"
#include "support/strings.h"
#include "support/version.h"

namespace tessel {

namespace {

// Compared ignoring case, so "--HELP" and "/Help" match.
bool isAnyOf(const std::string& token, std::initializer_list<const char*> forms) {
  for (const char* form : forms) {
    if (equalsIgnoreCase(token, form)) return true;
  }
  return false;
}

void printUsageError(const std::string& message) {
  // A message that asks a question ends with its question mark.
  const bool question = !message.empty() && message.back() == '?';
  // Example: "Which operation?" is printed as it stands, while "Missing value" gets a full stop;
  // the usage follows.
  std::printf("ERROR:  %s%s\n", message.c_str(), question ? "" : ".");
  printUsage();
}

}  // namespace

int runCommandTokens(const std::vector<std::string>& tokens) {
  std::printf("\n");
  if (!tokens.empty() && isAnyOf(tokens[0], {"--help", "-h", "/help"})) {
    printUsage();
    return 0;
  }
  if (!tokens.empty() && isAnyOf(tokens[0], {"--version", "/version"})) {
    std::printf("tessel %s\n", tesselVersion());
    return 0;
  }

  CommandOptions options;
  std::string error;
  bool parsed = false;
  // The lambda itself always returns 0, so a nonzero status here can only come from runGuarded.
  const int status = runGuarded("tessel", [&] {
    parsed = parseCommandLine(tokens, options, error);
    return 0;
  });
  if (status != 0) return status;
  if (!parsed) {
    printUsageError(error);
    return 1;
  }
  return runGuarded(operationKeyword(options.operation), [&] { return runOperation(options); });
}

int runCommandLine(int argc, char** argv) {
  // Unbuffered, so each line is written out as soon as it is printed.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ignoreFileSizeLimitSignal();
  // The image library's own diagnostics would interleave with the tool's
  // report; every failure it has is reported by the tool itself.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  // argv[0], the program's name, is dropped.
  return runCommandTokens(std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace tessel
