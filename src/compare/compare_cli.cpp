/*
 * Parses the tessel-compare command line into a CompareCommand and runs it. runCompareCommandLine
 * prints the usage for an empty command line; otherwise it parses with parseCompareArguments and
 * answers help, version or options, in that order, before handing over to runCompare. runCompare
 * loads the chosen eye of each configuration through loadEye and requires both displays to have
 * the same pixel size. It then computes the difference with CompareEyeCalibrations, adds the
 * reports' noise expectation when both are given, prints the table and writes the plots. A wrong
 * command line exits with 2, a failure while running with 1 and success with 0.
 */
#include "compare/compare_cli.h"

#include "compare/calibration_compare.h"
#include "distortion/distortion_model.h"
#include "headset/headset_config.h"
#include "support/version.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessel {

namespace {

// Exit statuses besides 0: kStatusUsage answers a wrong command line, and kStatusFailed follows an
// error line printed while running.
constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;

// The options with a value, and the flags.
const char* const kValueOptions[] = {"eye", "second-eye", "first-report", "second-report", "plots", "step"};
// The --options listing prints kValueOptions and then kFlags in these orders. "step" is a value
// option with no valueTarget entry, because it is converted to a number after the loop.
const char* const kFlags[] = {"help", "version", "options"};

// Maps a string-valued option to its field. It returns null for "step" and for unknown names, so
// callers must handle those first, as parseCompareArguments does.
std::string* valueTarget(CompareCommand& command, const std::string& name) {
  if (name == "eye") return &command.eye;
  if (name == "second-eye") return &command.secondEye;
  if (name == "first-report") return &command.firstReport;
  if (name == "second-report") return &command.secondReport;
  if (name == "plots") return &command.plots;
  return nullptr;
}

// Case-sensitive, so "Left" is rejected.
bool validEye(const std::string& eye) { return eye == "left" || eye == "right"; }

// Loads the eye's record and the display size of a configuration.
bool loadEye(const std::string& path, const std::string& eye, EyeConfig& record, int32_t& width, int32_t& height) {
  HeadsetConfig config;
  std::string error;
  // On failure the reason from loadHeadsetConfig is printed with the path, and the caller stops.
  if (!loadHeadsetConfig(config, error, path)) {
    std::printf("ERROR:  Could not read HMD JSON file ( %s ): %s\n", path.c_str(), error.c_str());
    return false;
  }
  // Any name other than "left" selects the right eye; callers pass only names already checked by
  // validEye.
  record = config.eyes[eye == "left" ? EYE_LEFT : EYE_RIGHT];
  // A record with a trivial distortion model counts as uncalibrated and is rejected before any
  // comparison.
  if (isTrivialModel(record.distortion)) {
    std::printf("ERROR:  The %s eye of %s holds no display calibration.\n", eye.c_str(), path.c_str());
    return false;
  }
  // The display size comes from the device section, not the eye record; runCompare requires both
  // files to agree on it.
  width = config.device.eye_target_width_in_pixels;
  height = config.device.eye_target_height_in_pixels;
  return true;
}

}  // namespace

// Arguments not starting with "--" are collected as files, in order, so a lone "-" counts as a
// file. A repeated option overwrites its earlier value.
bool parseCompareArguments(const std::vector<std::string>& args, CompareCommand& command, std::string& error) {
  std::vector<std::string> files;
  std::string stepText;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      files.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    // The name splits at the first '=', so "--plots=a=b" sets plots to "a=b". "--eye=" gives an
    // empty value, which validEye rejects later.
    const size_t equals = name.find('=');
    const bool inlineValue = equals != std::string::npos;
    if (inlineValue) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    bool flag = false;
    for (const char* f : kFlags) flag = flag || name == f;
    if (flag) {
      if (inlineValue) {
        error = "--" + name + " takes no value";
        return false;
      }
      (name == "help" ? command.help : name == "version" ? command.version : command.options) = true;
      continue;
    }
    bool known = false;
    for (const char* o : kValueOptions) known = known || name == o;
    if (!known) {
      error = "unknown option \"--" + name + "\"";
      return false;
    }
    // Without '=', the next argument is taken as the value even when it starts with "--". For
    // example, "--plots --help" sets plots to "--help".
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        error = "--" + name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    // Only the text is kept here, so the last --step given is converted once, after the loop.
    if (name == "step") {
      stepText = value;
    } else {
      *valueTarget(command, name) = value;
    }
  }
  // help, version and options skip every later check, including the file count and the step
  // conversion.
  if (command.help || command.version || command.options) return true;
  if (!stepText.empty()) {
    // errno is cleared because strtod only sets it on a range error. end must reach the
    // terminator, so "8px" fails, and isfinite rejects "inf" and "nan". The range 0.5 to the
    // larger display side is checked by CompareEyeCalibrations, so "0" passes here.
    errno = 0;
    char* end = nullptr;
    command.step = std::strtod(stepText.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(command.step)) {
      error = "--step needs a number, not \"" + stepText + "\"";
      return false;
    }
  }
  if (files.size() != 2) {
    error = "give exactly two headset configuration files";
    return false;
  }
  command.first = files[0];
  command.second = files[1];
  // Filled in after parsing, so "--eye right" alone compares the right eye of both files.
  if (command.secondEye.empty()) command.secondEye = command.eye;
  if (!validEye(command.eye) || !validEye(command.secondEye)) {
    error = "an eye is left or right";
    return false;
  }
  // Both noise figures are needed for SetExpectedDifference, so a single report is a usage error.
  if (command.firstReport.empty() != command.secondReport.empty()) {
    error = "give the reports of both runs, or of neither";
    return false;
  }
  return true;
}

int runCompare(const CompareCommand& command) {
  EyeConfig first, second;
  int32_t width = 0, height = 0, secondWidth = 0, secondHeight = 0;
  // The second file is not loaded when the first fails, so only one error line is printed.
  if (!loadEye(command.first, command.eye, first, width, height) ||
      !loadEye(command.second, command.secondEye, second, secondWidth, secondHeight)) {
    return kStatusFailed;
  }
  // One width and height are passed to the comparison for both calibrations, so they must match.
  if (width != secondWidth || height != secondHeight) {
    std::printf("ERROR:  The two configurations have eye displays of %d x %d and %d x %d pixels.\n", width, height,
                secondWidth, secondHeight);
    return kStatusFailed;
  }
  CalibrationDifference difference;
  if (!CompareEyeCalibrations(first, second, width, height, command.step, difference)) return kStatusFailed;
  // After parsing, secondReport is set whenever firstReport is.
  if (!command.firstReport.empty()) {
    double a[3], b[3];
    if (!ReadReportNoise(command.firstReport, a) || !ReadReportNoise(command.secondReport, b)) return kStatusFailed;
    SetExpectedDifference(a, b, difference);
  }
  std::printf("The %s eye of %s against the %s eye of %s\n", command.eye.c_str(), command.first.c_str(),
              command.secondEye.c_str(), command.second.c_str());
  PrintCalibrationDifference(difference);
  // Plots are written after the table, so a plot failure returns 1 with the table already printed.
  if (!command.plots.empty()) {
    std::vector<std::string> written;
    if (!WriteDifferencePlots(difference, command.plots, written)) return kStatusFailed;
    std::printf("Plots:\n");
    for (const std::string& path : written) std::printf("    %s\n", path.c_str());
  }
  return 0;
}

const char* compareUsageText() {
  return "tessel-compare: compares two calibrations of a headset eye.\n"
         "\n"
         "Usage:\n"
         "  tessel-compare FIRST.json SECOND.json [options]\n"
         "  tessel-compare --help | --version | --options\n"
         "\n"
         "Reports per colour channel how far apart the two calibrations' display\n"
         "mappings are over the area both fitted: RMS and largest difference in\n"
         "display pixels and arcminutes.\n"
         "\n"
         "  --eye left|right          the eye of FIRST (default left)\n"
         "  --second-eye left|right   the eye of SECOND (default: the same)\n"
         "  --first-report FILE       report.json of each run (report/<eye>/ in its\n"
         "  --second-report FILE      output directory): says whether the difference\n"
         "                            is within what their uncertainties predict\n"
         "  --plots DIR               write difference_<channel>.png into DIR\n"
         "  --step PX                 grid spacing, display pixels (default 8)\n"
         "\n"
         "Exit status: 0 compared, 1 failed, 2 wrong command line.\n";
}

// With no arguments the usage is printed, but the status is 2, not 0.
int runCompareCommandLine(const std::vector<std::string>& args) {
  CompareCommand command;
  std::string error;
  if (args.empty()) {
    std::fputs(compareUsageText(), stdout);
    return kStatusUsage;
  }
  if (!parseCompareArguments(args, command, error)) {
    // The parse errors carry no final full stop; it is added here before the usage.
    std::printf("ERROR:  %s.\n\n%s", error.c_str(), compareUsageText());
    return kStatusUsage;
  }
  // When several flags are given, help wins over version, and version over options.
  if (command.help) {
    std::fputs(compareUsageText(), stdout);
    return 0;
  }
  if (command.version) {
    std::printf("tessel-compare %s\n", tesselVersion());
    return 0;
  }
  if (command.options) {
    for (const char* o : kValueOptions) std::printf("--%s\n", o);
    for (const char* f : kFlags) std::printf("--%s\n", f);
    return 0;
  }
  return runCompare(command);
}

}  // namespace tessel
