/*
 * Parses the render and compare command lines and builds their usage texts. The usage texts are
 * formatted from default-constructed commands and the built-in camera, so the defaults they print
 * follow the struct initialisers. Both parsers fill the command through option rules, return early
 * on --help, then check the required and conflicting options.
 */
#include "rig/rig_command_options.h"

#include "rig/rig_scene.h"
#include "support/long_options.h"
#include "support/strings.h"

namespace tessel {

namespace {

// "X0,Y0,X1,Y1": four numbers.
bool parseOccluder(const std::string& text, double (&edges)[4]) {
  // Walks the four comma-separated fields; `start` is where the current field begins.
  size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    const size_t comma = text.find(',', start);
    // The first three fields must end in a comma and the fourth must not: "0.1,0.2,0.3" fails at
    // the third field (no comma found), and "1,2,3,4,5" fails at the fourth (a comma found).
    if ((k < 3) != (comma != std::string::npos)) return false;
    const std::string number = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Values are written into `edges` as they parse, so a failure on a later field leaves the
    // earlier entries already changed.
    if (!parseRealText(number, edges[k])) {
      return false;
    }
    // After the fourth field `comma` is npos and this wraps, but the loop ends and `start` is not
    // read again.
    start = comma + 1;
  }
  return true;
}

std::string renderUsage() {
  // A default-constructed command supplies every default shown in the text, so changing an
  // initialiser changes the usage without editing this string.
  const RigRenderCommand d;
  const RigRenderOptions& o = d.options;
  const CameraIntrinsics camera = defaultRigCamera();
  return formatText(
      "Usage: tessel-rig render --output DIR [options]\n"
      "\n"
      "Writes into DIR the photographs /bitcodecal reads (per channel blackframe_C.png,\n"
      "darts_C_all.png, darts_C_<i>.png), dot_pattern.json, camera.json,\n"
      "calibration_params.json, headset.json and rig_truth.json. Then:\n"
      "  tessel /bitcodecal DIR DIR OUT DIR/calibration_params.json DIR/headset.json left\n"
      "\n"
      "Scene:\n"
      "  --truth FILE         ground truth of the eye (default: the built-in eye)\n"
      "  --camera FILE        camera calibration file (default: built-in %d x %d)\n"
      "  --pattern FILE       dot pattern, JSON (default: dart throwing, --dots dots)\n"
      "  --dots N             dots of the generated pattern (default %d)\n"
      "  --diameter N         dot diameter, display pixels (default %d)\n"
      "Camera:\n"
      "  --noise LEVEL        sensor noise, 1 realistic, 0 none (default %g)\n"
      "  --blur SIGMA         optics blur, camera pixels (default %g)\n"
      "  --black-level DN     grey level of black (default %g)\n"
      "  --exposure DN        grey levels of a fully lit display area (default %g)\n"
      "  --edge-cut PX        narrow the camera's view by PX on every side (default %d)\n"
      "Imperfections:\n"
      "  --hide N             N dots hidden by dust or dead pixels (default %d)\n"
      "  --displace N         N dots shown away from their place (default %d)\n"
      "  --displacement PX    how far, display pixels (default %g)\n"
      "  --defocus R          defocus: each point spreads to a disc of radius R camera\n"
      "                       pixels (default %g%s)\n"
      "  --occlude X0,Y0,X1,Y1  an occluder hides the sensor rectangle X0..X1, Y0..Y1,\n"
      "                       in fractions of its width and height (default none)\n"
      "Calibration set-up:\n"
      "  --threshold N        dot_brightness_threshold of the parameters (default %d)\n"
      "  --green-only         photograph and calibrate the green channel only\n"
      "Rendering:\n"
      "  --supersample N      cells per display pixel and axis (default %d)\n"
      "  --seed N             seed of every random choice (default %llu)\n"
      "  --threads N          worker threads, 0 all (default %d); never changes the images\n",
      camera.width, camera.height, d.dots, o.dotDiameter, o.noiseLevel, o.blur, o.blackLevel, o.exposure, d.edgeCut,
      o.hiddenDots, o.displacedDots, o.displacement, o.defocus, o.defocus == 0.0 ? ", none" : "",
      d.setup.dotBrightnessThreshold, o.supersample, static_cast<unsigned long long>(o.seed), d.threads);
}

std::string compareUsage() {
  const RigCompareCommand d;
  return formatText(
      "Usage: tessel-rig compare --config FILE [options]\n"
      "\n"
      "Compares what the calibrated eye in the headset configuration FILE predicts\n"
      "for each display position with the ground truth, per channel, over the fitted\n"
      "area: RMS and maximum error in display pixels and arcminutes, and the\n"
      "projection matrix.\n"
      "\n"
      "  --eye left|right     the eye (default %s)\n"
      "  --truth FILE         ground truth (default: the built-in eye)\n"
      "  --plots DIR          write error fields and the radial profile as PNG\n"
      "  --step PX            grid spacing, display pixels (default %g)\n",
      d.eye.c_str(), d.step);
}

}  // namespace

bool parseRigRenderArguments(const std::vector<std::string>& args, RigRenderCommand& command, std::string& error) {
  RigRenderOptions& o = command.options;
  const std::vector<OptionRule> specs = {
      {"help", OptionRule::Flag, &command.help},
      {"output", OptionRule::Text, &command.output},
      {"pattern", OptionRule::Text, &command.patternPath},
      {"dots", OptionRule::Int, &command.dots},
      {"truth", OptionRule::Text, &command.truthPath},
      {"camera", OptionRule::Text, &command.cameraPath},
      {"diameter", OptionRule::Int, &o.dotDiameter},
      {"noise", OptionRule::Real, &o.noiseLevel},
      {"blur", OptionRule::Real, &o.blur},
      {"black-level", OptionRule::Real, &o.blackLevel},
      {"exposure", OptionRule::Real, &o.exposure},
      {"supersample", OptionRule::Int, &o.supersample},
      {"hide", OptionRule::Int, &o.hiddenDots},
      {"displace", OptionRule::Int, &o.displacedDots},
      {"displacement", OptionRule::Real, &o.displacement},
      {"defocus", OptionRule::Real, &o.defocus},
      {"occlude", OptionRule::Text, &command.occluder},
      {"edge-cut", OptionRule::Int, &command.edgeCut},
      {"seed", OptionRule::UInt64, &o.seed},
      {"threshold", OptionRule::Int, &command.setup.dotBrightnessThreshold},
      {"green-only", OptionRule::Flag, &command.setup.greenOnly},
      {"threads", OptionRule::Int, &command.threads},
  };
  std::vector<std::string> given;
  if (!parseLongOptions(args, specs, given, error)) return false;
  // Help returns before the --output check, so "render --help" succeeds alone.
  if (command.help) return true;
  if (command.output.empty()) {
    error = "render needs --output DIR";
    return false;
  }
  // Checked through `given` rather than the values, since --dots has a default and its value alone
  // cannot tell whether it was typed.
  if (wasGiven(given, "pattern") && wasGiven(given, "dots")) {
    error = "--dots makes a pattern; it cannot be given with --pattern";
    return false;
  }
  // The occluder is parsed only when --occlude was given; otherwise o.occluder keeps its default.
  if (wasGiven(given, "occlude") && !parseOccluder(command.occluder, o.occluder)) {
    error = "--occlude needs four numbers X0,Y0,X1,Y1, not \"" + command.occluder + "\"";
    return false;
  }
  return true;
}

bool parseRigCompareArguments(const std::vector<std::string>& args, RigCompareCommand& command, std::string& error) {
  const std::vector<OptionRule> specs = {
      {"help", OptionRule::Flag, &command.help},   {"config", OptionRule::Text, &command.config},
      {"eye", OptionRule::Text, &command.eye},     {"truth", OptionRule::Text, &command.truthPath},
      {"plots", OptionRule::Text, &command.plots}, {"step", OptionRule::Real, &command.step},
  };
  std::vector<std::string> given;
  if (!parseLongOptions(args, specs, given, error)) return false;
  if (command.help) return true;
  if (command.config.empty()) {
    error = "compare needs --config FILE";
    return false;
  }
  // The eye must be exactly "left" or "right"; case and other spellings are refused.
  if (command.eye != "left" && command.eye != "right") {
    error = "--eye is left or right, not \"" + command.eye + "\"";
    return false;
  }
  return true;
}

const char* rigRenderUsageText() {
  // Built once on the first call; the static string keeps the returned pointer valid for the rest
  // of the program.
  static const std::string text = renderUsage();
  return text.c_str();
}

const char* rigCompareUsageText() {
  // Same once-only construction as the render usage, so the pointer stays valid after return.
  static const std::string text = compareUsage();
  return text.c_str();
}

}  // namespace tessel
