/*
 * Top-level dispatch of tessel-rig. Global help, version and option listing are answered first;
 * otherwise the first argument selects one of four commands, whose parser and runner get the
 * remaining arguments through runToolSubcommand. Exceptions from any command become status 1 with
 * a report naming the command, and an unknown command word is status 2 with the usage.
 */
#include "rig/rig_cli.h"

#include "rig/rig_checkerboard_cli.h"
#include "support/guarded_run.h"
#include "support/long_options.h"
#include "support/version.h"

#include <cstdio>
#include <exception>

namespace tessel {

namespace {

constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;

// A rig command run from its arguments; --options (listed by the parser)
// runs nothing.
template <typename Command, typename Parse, typename Run>
int runRigCommand(const std::vector<std::string>& args, Parse parse, Run run, const char* usage) {
  // The lambda runs the command only when --options was not given; the parser has already listed
  // the option names, so this returns 0.
  return runToolSubcommand<Command>(
      args, parse, [&](const Command& command) { return command.listOptions ? 0 : run(command); }, usage);
}

}  // namespace

const char* rigUsageText() {
  return "tessel-rig: a virtual capture rig for tessel's display calibration.\n"
         "\n"
         "It photographs a headset eye of known optics the way the calibration bench\n"
         "does, and measures a calibration against that truth.\n"
         "\n"
         "Usage:\n"
         "  tessel-rig render --output DIR [options]    photographs, camera, parameters, headset\n"
         "  tessel-rig compare --config FILE [options]  a calibrated eye against the truth\n"
         "  tessel-rig checkerboards --output DIR       checkerboard photographs, true camera\n"
         "  tessel-rig camera-compare --camera FILE --truth FILE [--poses FILE]\n"
         "                                              a calibrated camera against the truth\n"
         "  tessel-rig --help | tessel-rig <command> --help | tessel-rig --version\n"
         "  tessel-rig --options | tessel-rig <command> --options   the commands or the\n"
         "                                              options, one a line\n"
         "\n"
         "Exit status: 0 done, 1 failed, 2 wrong command line.\n";
}

int runRigCommandLine(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(rigUsageText(), stdout);
    // No arguments at all counts as a wrong command line (status 2), while asking for help
    // explicitly succeeds with 0.
    return args.empty() ? kStatusUsage : 0;
  }
  if (args[0] == "--version") {
    std::printf("tessel-rig %s\n", tesselVersion());
    return 0;
  }
  if (args[0] == "--options") {
    std::printf("render\ncompare\ncheckerboards\ncamera-compare\n--help\n--version\n--options\n");
    return 0;
  }
  // The command word is dropped, so every parser sees only the arguments after it.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Only std::exception is caught; it is turned into status 1 with a report that names the
  // command, e.g. "tessel-rig render".
  try {
    if (args[0] == "render") {
      return runRigCommand<RigRenderCommand>(rest, parseRigRenderArguments, runRigRender,
                                                 rigRenderUsageText());
    }
    if (args[0] == "compare") {
      return runRigCommand<RigCompareCommand>(rest, parseRigCompareArguments, runRigCompare,
                                                  rigCompareUsageText());
    }
    if (args[0] == "checkerboards") {
      return runRigCommand<RigCheckerboardCommand>(rest, parseRigCheckerboardArguments, runRigCheckerboards,
                                                       rigCheckerboardUsageText());
    }
    if (args[0] == "camera-compare") {
      return runRigCommand<RigCameraCompareCommand>(rest, parseRigCameraCompareArguments, runRigCameraCompare,
                                                        rigCameraCompareUsageText());
    }
  } catch (const std::exception& e) {
    reportStopped(("tessel-rig " + args[0]).c_str(), &e);
    return kStatusFailed;
  }
  // Reached only when no command word above matched.
  std::printf("ERROR:  Unknown command \"%s\".\n\n%s", args[0].c_str(), rigUsageText());
  return kStatusUsage;
}

}  // namespace tessel
