/*
 * Checks what parseCommandLine stores in CommandOptions without running any operation: the
 * starting values, later options overwriting earlier ones, each operation's positional arguments
 * in order, and the three forms of /predistort. The numeric readers parseInt32Argument,
 * parseDoubleArgument and parseFloatArgument are then checked alone: each reads a leading number,
 * ignores what follows it, and on failure leaves the output variable as it was. parseOk is the
 * shared way in and reports the parser's error text when a parse fails.
 */
#include "cli/parse_command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli/numeric_arguments.h"

namespace {

using tessel::BasicOperation;
using tessel::CommandOptions;

// A failed parse is recorded but the options are still returned, so the caller's later
// expectations run against whatever the parser left behind.
CommandOptions parseOk(const std::vector<std::string>& tokens) {
  CommandOptions options;
  std::string error;
  EXPECT_TRUE(tessel::parseCommandLine(tokens, options, error)) << error;
  return options;
}

// A single operation with no options shows the starting values: rotate on, background pixel -1,
// -1, interpolation 1, terminal 80 x 24.
TEST(ParseCommandLine, OptionsKeepTheirStartingValuesUntilSet) {
  const CommandOptions o = parseOk({"/over", "fg.png", "bg.png", "out.png"});
  EXPECT_EQ(o.operation, BasicOperation::Over);
  EXPECT_EQ(o.over.foregroundPath, "fg.png");
  EXPECT_EQ(o.over.backgroundPath, "bg.png");
  EXPECT_EQ(o.over.outputPath, "out.png");
  EXPECT_TRUE(o.view.rotate);
  EXPECT_FALSE(o.view.headsetDefaults);
  EXPECT_EQ(o.predistort.backgroundColor, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(o.predistort.backgroundPixel, (std::array<int32_t, 2>{-1, -1}));
  EXPECT_EQ(o.predistort.interpolation, 1);
  EXPECT_EQ(o.view.imageWidth, 0.0);
  EXPECT_EQ(o.view.ipd, 0.0);
  EXPECT_EQ(o.predistort.focalLength, 0.0f);
  EXPECT_EQ(o.view.headsetConfigPath, "");
  EXPECT_EQ(o.terminal.columns, 80);
  EXPECT_EQ(o.terminal.rows, 24);
  EXPECT_FALSE(o.terminal.fontDebug);
}

TEST(ParseCommandLine, OptionsStoreTheirArgumentsAndLaterOnesWin) {
  // /hmdconfig takes the next token as its path even though it looks like a keyword, so "/over" is
  // stored as the headset path and is not an operation; the second /BGCOLOR, in upper case,
  // overwrites the first; the final /maketerminal sets the operation.
  const CommandOptions o = parseOk(
      {"/hmdconfig", "/over", "/bgcolor", "1", "2", "3", "/BGCOLOR", "4", "5", "6", "/bgcolorpixel", "7", "8",
       "/interpolation", "2", "/terminalsize", "100", "30", "/terminalfont", "f.ttf", "/terminaloutput", "t.txt",
       "/terminalfontoutput", "a.vrfont", "/terminalfontdebug", "/hmdconfig-sorreldefaults", "/donotrotate",
       "/terminalimages", "u.png", "d.png", "/withimagepose", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
       "11", "12", "0.25", "0.064", "/maketerminal"});
  EXPECT_EQ(o.operation, BasicOperation::MakeTerminal);
  EXPECT_EQ(o.view.headsetConfigPath, "/over");
  EXPECT_EQ(o.predistort.backgroundColor, (std::array<int32_t, 3>{4, 5, 6}));
  EXPECT_EQ(o.predistort.backgroundPixel, (std::array<int32_t, 2>{7, 8}));
  EXPECT_EQ(o.predistort.interpolation, 2);
  EXPECT_EQ(o.terminal.columns, 100);
  EXPECT_EQ(o.terminal.rows, 30);
  EXPECT_EQ(o.terminal.fontPath, "f.ttf");
  EXPECT_EQ(o.terminal.terminalPath, "t.txt");
  EXPECT_EQ(o.terminal.atlasPath, "a.vrfont");
  EXPECT_TRUE(o.terminal.fontDebug);
  EXPECT_TRUE(o.view.headsetDefaults);
  EXPECT_FALSE(o.view.rotate);
  EXPECT_EQ(o.terminalUndistortImage, "u.png");
  EXPECT_EQ(o.terminalDistortImage, "d.png");
  // The 14 values after /withimagepose split as 12 pose entries, then width 0.25, then IPD 0.064.
  EXPECT_EQ(o.view.imagePose, (std::array<double, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(o.view.imageWidth, 0.25);
  EXPECT_EQ(o.view.ipd, 0.064);
}

TEST(ParseCommandLine, OperationsStoreTheirArgumentsInOrder) {
  CommandOptions o = parseOk({"/convertdots", "in.bin", "out.json", "1920", "1080"});
  EXPECT_EQ(o.operation, BasicOperation::ConvertDots);
  EXPECT_EQ(o.convertDots.inputPath, "in.bin");
  EXPECT_EQ(o.convertDots.outputPath, "out.json");
  EXPECT_EQ(o.convertDots.width, 1920);
  EXPECT_EQ(o.convertDots.height, 1080);

  o = parseOk({"/convertjson", "in.json", "out.bin"});
  EXPECT_EQ(o.operation, BasicOperation::ConvertJson);
  EXPECT_EQ(o.convertJson.inputPath, "in.json");
  EXPECT_EQ(o.convertJson.outputPath, "out.bin");

  o = parseOk({"/makedotpattern", "1440", "1600", "2000", "7", "pattern.json"});
  EXPECT_EQ(o.operation, BasicOperation::MakeDotPattern);
  EXPECT_EQ(o.makeDotPattern.width, 1440);
  EXPECT_EQ(o.makeDotPattern.height, 1600);
  EXPECT_EQ(o.makeDotPattern.dotCount, 2000);
  EXPECT_EQ(o.makeDotPattern.dotDiameter, 7);
  EXPECT_EQ(o.makeDotPattern.outputPath, "pattern.json");

  o = parseOk({"/bitcodeimages", "pattern.json", "images", "9"});
  EXPECT_EQ(o.operation, BasicOperation::BitCodeImages);
  EXPECT_EQ(o.bitCodeImages.inputPath, "pattern.json");
  EXPECT_EQ(o.bitCodeImages.outputDirectory, "images");
  EXPECT_EQ(o.bitCodeImages.dotDiameter, 9);

  o = parseOk({"/bitcodecal", "img", "cam", "out", "params.json", "hmd.json", "left"});
  EXPECT_EQ(o.operation, BasicOperation::BitCodeCal);
  EXPECT_EQ(o.bitCodeCal.imageDirectory, "img");
  EXPECT_EQ(o.bitCodeCal.cameraDirectory, "cam");
  EXPECT_EQ(o.bitCodeCal.outputDirectory, "out");
  EXPECT_EQ(o.bitCodeCal.parametersPath, "params.json");
  EXPECT_EQ(o.bitCodeCal.headsetPath, "hmd.json");
  EXPECT_EQ(o.bitCodeCal.eye, "left");

  o = parseOk({"/undistort", "cam.json", "in.png", "out.png"});
  EXPECT_EQ(o.operation, BasicOperation::Undistort);
  EXPECT_EQ(o.undistort.cameraPath, "cam.json");
  EXPECT_EQ(o.undistort.inputPath, "in.png");
  EXPECT_EQ(o.undistort.outputPath, "out.png");

  o = parseOk({"/drawfov", "40", "cam.json", "in.png", "out.png"});
  EXPECT_EQ(o.operation, BasicOperation::DrawFov);
  EXPECT_EQ(o.drawFov.degrees, 40);
  EXPECT_EQ(o.drawFov.cameraPath, "cam.json");
  EXPECT_EQ(o.drawFov.inputPath, "in.png");
  EXPECT_EQ(o.drawFov.outputPath, "out.png");

  o = parseOk({"/addinverses", "hmd.json"});
  EXPECT_EQ(o.operation, BasicOperation::AddInverses);
  EXPECT_EQ(o.addInverses.headsetPath, "hmd.json");
}

TEST(ParseCommandLine, PredistortForms) {
  // A single trailing number is the focal length; the "px" after 512.5 is ignored, as in the float
  // cases at the end.
  CommandOptions o = parseOk({"/predistort", "hmd.json", "in.png", "out.png", "512.5px"});
  EXPECT_EQ(o.operation, BasicOperation::Predistort);
  EXPECT_EQ(o.view.headsetConfigPath, "hmd.json");
  EXPECT_EQ(o.predistort.inputPath, "in.png");
  EXPECT_EQ(o.predistort.outputPath, "out.png");
  EXPECT_EQ(o.predistort.focalLength, 512.5f);
  EXPECT_TRUE(o.view.rotate);
  EXPECT_EQ(o.view.imageWidth, 0.0);

  // 13 values here, so there is no IPD and it stays 0; "3e-1" is read in exponent form as 0.3, and
  // the focal length stays 0 because a pose was given.
  o = parseOk({"/predistort", "hmd.json", "in.png", "out.png", "/donotrotate", "/withimagepose", "1", "0", "0",
               "0.5", "0", "1", "0", "-2", "0", "0", "1", "3e-1", "1.25"});
  EXPECT_EQ(o.operation, BasicOperation::Predistort);
  EXPECT_FALSE(o.view.rotate);
  EXPECT_EQ(o.view.imagePose, (std::array<double, 12>{1, 0, 0, 0.5, 0, 1, 0, -2, 0, 0, 1, 0.3}));
  EXPECT_EQ(o.view.imageWidth, 1.25);
  EXPECT_EQ(o.view.ipd, 0.0);
  EXPECT_EQ(o.predistort.focalLength, 0.0f);

  // The 14th value is the IPD; rotate stays on, which is required, since the command-line table
  // refuses an IPD together with /donotrotate.
  o = parseOk({"/predistort", "hmd.json", "in.png", "out.png", "/withimagepose", "1", "2", "3", "4", "5", "6", "7",
               "8", "9", "10", "11", "12", "2", "0.0625"});
  EXPECT_TRUE(o.view.rotate);
  EXPECT_EQ(o.view.imageWidth, 2.0);
  EXPECT_EQ(o.view.ipd, 0.0625);
}

// Reading stops at the first character that cannot continue a decimal integer: "0x10" gives 0,
// "4.9" gives 4, and "12px" gives 12; leading blanks and a sign are allowed, and values outside
// int32 fail rather than being clamped.
TEST(NumericArguments, IntegersReadALeadingDecimalInt32) {
  struct Case {
    const char* token;
    bool ok;
    int32_t value;
  };
  // The lowest value is written as -2147483647 - 1 because 2147483648 on its own does not fit an
  // int literal.
  const Case cases[] = {
      {"12px", true, 12},       {"0x10", true, 0},          {" \t-7", true, -7},
      {"+3", true, 3},          {"4.9", true, 4},           {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"", false, 0},           {"px", false, 0},           {"-", false, 0},
      {"2147483648", false, 0}, {"-2147483649", false, 0},  {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    // Starting from 55 shows a failed read leaves value untouched and a successful one replaces
    // it.
    int32_t value = 55;
    EXPECT_EQ(tessel::parseInt32Argument(c.token, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 55);
  }
}

// Only finite results are accepted: "1e-400" underflows to 0 and passes, while "1e400", "inf" and
// "nan" fail; "e5" fails because no digit comes before the exponent.
TEST(NumericArguments, RealsReadALeadingFiniteNumber) {
  struct Case {
    const char* token;
    bool ok;
    double value;
  };
  const Case doubles[] = {
      {"1.5e3", true, 1500.0}, {"  -0.25m", true, -0.25}, {".5", true, 0.5}, {"1e-400", true, 0.0},
      {"", false, 0},          {"e5", false, 0},          {"1e400", false, 0}, {"-1e999", false, 0},
      {"inf", false, 0},       {"nan", false, 0},
  };
  for (const Case& c : doubles) {
    SCOPED_TRACE(c.token);
    double value = 55.0;
    EXPECT_EQ(tessel::parseDoubleArgument(c.token, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 55.0);
  }

  // 3e38 fits in a float, but 1e39 fails even though a double could hold it, so the range checked
  // is that of float.
  const Case floats[] = {
      {"512.5px", true, 512.5}, {"3e38", true, 3e38f}, {"1e39", false, 0}, {"f", false, 0}, {"-inf", false, 0},
  };
  for (const Case& c : floats) {
    SCOPED_TRACE(c.token);
    float value = 55.0f;
    EXPECT_EQ(tessel::parseFloatArgument(c.token, value), c.ok);
    // c.value is a double, so it is cast to float before comparing; for 3e38 the double and the
    // float differ.
    EXPECT_EQ(value, c.ok ? static_cast<float>(c.value) : 55.0f);
  }
}

}  // namespace
