// The command line of tessel-compare, which compares two calibrations of a
// headset eye:
//   tessel-compare FIRST.json SECOND.json [options]
//   tessel-compare --help | --version | --options
// Options are "--name value" or "--name=value"; a repeated option keeps its
// last value. Exit status: 0 compared, 1 failed, 2 the command line is wrong.
#pragma once

#include <string>
#include <vector>

namespace tessel {

struct CompareCommand {
  std::string first;   // headset configuration files
  std::string second;
  std::string eye = "left";  // of the first
  std::string secondEye;     // empty: the same as eye
  std::string firstReport;   // report.json of each run, optional
  std::string secondReport;
  std::string plots;         // empty: no plots
  double step = 8.0;
  bool help = false;
  bool version = false;
  bool options = false;
};

// False with the reason in `error` for an unknown option, a missing or
// malformed value, a wrong eye, or not exactly two files (unless help,
// version or options is asked for).
bool parseCompareArguments(const std::vector<std::string>& args, CompareCommand& command, std::string& error);

// Runs a parsed comparison; 0 done, 1 failed (after an error line).
int runCompare(const CompareCommand& command);

const char* compareUsageText();

// The whole program: usage, version, options list, dispatch and exit status.
int runCompareCommandLine(const std::vector<std::string>& args);

}  // namespace tessel
