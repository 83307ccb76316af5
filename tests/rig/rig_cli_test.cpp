// tessel-rig's command line: option parsing, dispatch and exit statuses, and
// whole runs of render and compare.
#include "rig/rig_cli.h"

#include "headset/headset_config.h"
#include "rig_test_scenes.h"
#include "support/image_files.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

using namespace tessel;
using tessel_test::fileExists;
using tessel_test::ScratchDir;

namespace {

using tessel_test::CommandRun;

// Runs the rig's command line through tessel_test::runCommand and hands back the CommandRun, whose
// status and printed output the tests below check.
CommandRun run(const std::vector<std::string>& args) { return tessel_test::runCommand(runRigCommandLine, args); }

// Every render option is given once, some as "--name value" and some as "--name=value", and each
// must land in its own field of command, command.options or command.setup. The seed
// 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value, so the seed must be read
// across the whole unsigned range.
TEST(RigCli, ParsesRenderOptions) {
  RigRenderCommand command;
  std::string error;
  ASSERT_TRUE(parseRigRenderArguments({"--output", "out", "--dots=250", "--noise", "0.5", "--blur=1.25", "--hide",
                                       "3", "--displace", "4", "--displacement", "7.5", "--edge-cut", "20", "--seed",
                                       "18446744073709551615", "--threshold", "12", "--green-only", "--diameter",
                                       "12", "--supersample", "2", "--black-level", "5", "--exposure", "200",
                                       "--threads", "2", "--truth", "t.json", "--camera", "c.json", "--defocus",
                                       "2.5", "--occlude", "0,0.7,1,0.95"},
                                      command, error))
      << error;
  EXPECT_EQ(command.output, "out");
  EXPECT_EQ(command.dots, 250);
  EXPECT_EQ(command.options.noiseLevel, 0.5);
  EXPECT_EQ(command.options.blur, 1.25);
  EXPECT_EQ(command.options.hiddenDots, 3);
  EXPECT_EQ(command.options.displacedDots, 4);
  EXPECT_EQ(command.options.displacement, 7.5);
  EXPECT_EQ(command.edgeCut, 20);
  EXPECT_EQ(command.options.seed, 18446744073709551615ull);
  EXPECT_EQ(command.setup.dotBrightnessThreshold, 12);
  EXPECT_TRUE(command.setup.greenOnly);
  EXPECT_EQ(command.options.dotDiameter, 12);
  EXPECT_EQ(command.options.supersample, 2);
  EXPECT_EQ(command.options.blackLevel, 5.0);
  EXPECT_EQ(command.options.exposure, 200.0);
  EXPECT_EQ(command.threads, 2);
  EXPECT_EQ(command.truthPath, "t.json");
  EXPECT_EQ(command.cameraPath, "c.json");
  // No --pattern was given, so the pattern path stays empty and --dots may be used.
  EXPECT_TRUE(command.patternPath.empty());
  EXPECT_EQ(command.options.defocus, 2.5);
  // The four comma-separated numbers of --occlude are kept in the order given, X0, Y0, X1, Y1.
  EXPECT_EQ(command.options.occluder[0], 0.0);
  EXPECT_EQ(command.options.occluder[1], 0.7);
  EXPECT_EQ(command.options.occluder[2], 1.0);
  EXPECT_EQ(command.options.occluder[3], 0.95);
}

// Each case must be refused. The error only has to contain the fragment, because most messages go
// on past it, for example with the quoted value.
TEST(RigCli, RefusesMalformedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The cases cover a missing or empty value, a non-integer or out-of-range integer (99999999999
  // is too large for --dots), "nan" as a number, and a negative seed. They also cover an unknown
  // option, a stray argument, a value given to a flag, --dots together with --pattern, and
  // --occlude with three, five or non-numeric fields.
  const Case renderCases[] = {
      {{}, "render needs --output DIR"},
      {{"--output"}, "--output needs a value"},
      {{"--output", "o", "--dots", "1.5"}, "--dots needs an integer, not \"1.5\""},
      {{"--output", "o", "--dots", "99999999999"}, "--dots needs an integer"},
      {{"--output", "o", "--noise", "abc"}, "--noise needs a number, not \"abc\""},
      {{"--output", "o", "--blur", "nan"}, "--blur needs a number"},
      {{"--output", "o", "--seed", "-1"}, "--seed needs a whole number"},
      {{"--output", "o", "--colour", "red"}, "unknown option --colour"},
      {{"--output", "o", "extra"}, "unexpected argument \"extra\""},
      {{"--output", "o", "--green-only=yes"}, "--green-only takes no value"},
      {{"--output", "o", "--pattern", "p.json", "--dots", "5"}, "cannot be given with --pattern"},
      {{"--output="}, "--output needs a value, not \"\""},
      {{"--output", "o", "--occlude", "0,0.5,1"}, "--occlude needs four numbers X0,Y0,X1,Y1, not \"0,0.5,1\""},
      {{"--output", "o", "--occlude", "0,0.5,1,1,1"}, "--occlude needs four numbers"},
      {{"--output", "o", "--occlude", "0,a,1,1"}, "--occlude needs four numbers"},
  };
  for (const Case& c : renderCases) {
    RigRenderCommand command;
    std::string error;
    EXPECT_FALSE(parseRigRenderArguments(c.args, command, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The compare parser needs --config. It takes --eye only as lowercase "left" or "right", so
  // "Left" is refused.
  const Case compareCases[] = {
      {{}, "compare needs --config FILE"},
      {{"--config", "h.json", "--eye", "Left"}, "--eye is left or right, not \"Left\""},
      {{"--config", "h.json", "--step"}, "--step needs a value"},
  };
  for (const Case& c : compareCases) {
    RigCompareCommand command;
    std::string error;
    EXPECT_FALSE(parseRigCompareArguments(c.args, command, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Usage problems end with status 2: no arguments, an unknown command, or an option that does not
// parse. Help and version requests end with 0.
TEST(RigCli, DispatchAndExitStatus) {
  CommandRun r = run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Usage:"), std::string::npos);
  r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("tessel-rig render --output DIR"), std::string::npos);
  r = run({"render", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("--displacement PX"), std::string::npos);
  r = run({"compare", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("--plots DIR"), std::string::npos);
  r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  // The version line is exactly the program name, the built-in TESSEL_VERSION and a newline.
  EXPECT_EQ(r.output, "tessel-rig " + std::string(TESSEL_VERSION) + "\n");
  r = run({"calibrate"});
  EXPECT_EQ(r.status, 2);
  // rfind from position 0 matches only at the start, so the output must begin with the error
  // before anything else.
  EXPECT_EQ(r.output.rfind("ERROR:  Unknown command \"calibrate\".", 0), 0u) << r.output;
  r = run({"render", "--output", "o", "--noise", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output.rfind("ERROR:  --noise needs a number, not \"x\".", 0), 0u) << r.output;
  // After a parse error, the render command's own usage text follows the error.
  EXPECT_NE(r.output.find("Usage: tessel-rig render"), std::string::npos);
}

// Problems found after parsing end with status 1, not 2: an unreadable file, or a value out of its
// allowed range. Examples are 0 dots, hiding 11 of 10 dots, and a threshold of 246 when 0 to 245
// is allowed.
TEST(RigCli, FailuresEndWithStatusOne) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"render", "--output", dir.file("a"), "--truth", dir.file("missing.json")}, "Could not read rig ground truth"},
      {{"render", "--output", dir.file("a"), "--camera", dir.file("missing.json")},
       "The rig cannot use the camera"},
      {{"render", "--output", dir.file("a"), "--dots", "0"}, "patterns of 1 to 32767 dots"},
      {{"render", "--output", dir.file("a"), "--edge-cut", "1020"}, "An edge cut of 1020 pixels"},
      {{"render", "--output", dir.file("a"), "--dots", "10", "--hide", "11"}, "no more hidden and displaced dots"},
      {{"render", "--output", dir.file("a"), "--threshold", "246"}, "--threshold needs 0 to 245"},
      {{"compare", "--config", dir.file("missing.json")}, "Could not read HMD JSON file"},
  };
  for (const Case& c : cases) {
    const CommandRun r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // None of the failing renders may leave a dot pattern in the output directory "a".
  EXPECT_FALSE(fileExists(dir.file("a/dot_pattern.json")));
}

// A whole render of a few dots, then the comparison of an exact calibration
// of the truth written into the rendered headset configuration.
TEST(RigCli, RenderThenCompare) {
  ScratchDir dir;
  const std::string out = dir.file("rig");
  // Twelve dots in green only, rendered on two threads. The report must count all 12 on the sensor
  // and print the tessel /bitcodecal command for this directory, with "solve" beneath it as the
  // output.
  CommandRun r = run({"render", "--output", out, "--dots", "12", "--green-only", "--threads", "2"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("green  12 dots on the sensor, 0 cut by its edge, 0 off it"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("tessel /bitcodecal " + out + " " + out + " " + out + "/solve"), std::string::npos);
  const cv::Mat photo = readImageFile(out + "/darts_green_all.png", cv::IMREAD_UNCHANGED);
  // No --camera was given, so the photograph has the built-in camera's 2448-pixel width and is
  // 8-bit single-channel.
  EXPECT_EQ(photo.cols, 2448);
  EXPECT_EQ(photo.type(), CV_8UC1);

  // The freshly written headset.json holds no calibration yet, and compare without --eye checks
  // the left eye, so it fails with status 1.
  r = run({"compare", "--config", out + "/headset.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("The left eye of " + out + "/headset.json holds no display calibration"), std::string::npos);

  HeadsetConfig config;
  std::string error;
  ASSERT_TRUE(loadHeadsetConfig(config, error, out + "/headset.json")) << error;
  // The right eye is built from the truth itself, making an exact calibration. Compare on a
  // 16-pixel grid must then show 9000 green points with zero error in every column shown.
  config.eyes[EYE_RIGHT] = tessel_test::rigTestEyeFromTruth(defaultRigTruth());
  ASSERT_TRUE(saveHeadsetConfig(config, out + "/headset.json"));
  r = run({"compare", "--config", out + "/headset.json", "--eye", "right", "--truth", out + "/rig_truth.json",
           "--step", "16", "--plots", dir.file("plots")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("    green       9000    0.0000    0.0000"), std::string::npos) << r.output;
  // The headset configuration given as the truth is refused, not read as the
  // built-in eye.
  const CommandRun wrongTruth =
      run({"compare", "--config", out + "/headset.json", "--eye", "right", "--truth", out + "/headset.json"});
  // A headset file given as --truth is refused with status 1 instead of being read as a ground
  // truth.
  EXPECT_EQ(wrongTruth.status, 1);
  EXPECT_NE(wrongTruth.output.find("Not a rig ground truth"), std::string::npos) << wrongTruth.output;
  // --plots writes one error map per channel and a radial profile. Each must load as a colour
  // image.
  for (const char* name : {"rig_errors_red.png", "rig_errors_green.png", "rig_errors_blue.png",
                           "rig_radial_profile.png"}) {
    EXPECT_FALSE(readImageFile(dir.file(std::string("plots/") + name), cv::IMREAD_COLOR).empty()) << name;
  }
}

}  // namespace
