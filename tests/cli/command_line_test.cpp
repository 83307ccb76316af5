// The command line over its table of cases, run in-process through the front
// end with standard output captured; then the few behaviours that need the
// real binary (what reaches the shell) run as processes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "test_support/captured_output.h"
#include "test_support/child_process.h"
#include "dots/dot_pattern.h"
#include "test_support/test_files.h"

namespace {

using tessel_test::runTool;
using tessel_test::ChildRun;

// The usage text as printed, from its golden file (which keeps the text's
// trailing blanks and unmatched brackets).
const std::string kUsage = tessel_test::readBytes(TESSEL_TEST_DATA "/cli/usage.txt");

// Every run starts with an empty line.
std::string usageError(const std::string& message) { return "\nERROR:  " + message + ".\n" + kUsage; }
// Same as usageError but without the added period, because these messages already end in their own
// question mark.
std::string questionError(const std::string& message) { return "\nERROR:  " + message + "\n" + kUsage; }
// Output that is not a usage error still starts with the empty line every run prints first.
std::string printed(const std::string& lines) { return "\n" + lines; }
// /predistort runs as soon as its arguments are read; with a missing headset
// configuration it stops at the first file it reads.
const std::string predistortReached =
    printed("Reading HMD configuration from:  hmd\nERROR:  Could not read HMD JSON file ( hmd ).\n");

// Shared by the cases with only options, or with no tokens.
const char kNoOperation[] = "no basic operation specified";
// Expected whenever a second operation keyword follows one already read, except the replacing
// keywords covered further down.
const char kMultiple[] = "multiple basic operations specified";
const char kInvalid[] = "invalid usage";  // a token after the last of /predistort
const char kPredistortMessage[] =
    "/predistort requires hmd config, input image, and output image filename, and either source image focal "
    "length in pixels or /withimagepose followed by the values of the pose matrix and the image width";
// Given when /withimagepose after /predistort is followed by fewer than the 13 values it needs.
const char kPoseShortMessage[] =
    "/predistort ... /withimagepose requires 12 values for the pose matrix and the image width, and optionally the "
    "IPD";
// Copied verbatim, so any change to the program's message has to be made here too.
const char kIpdMessage[] =
    "IPD and /donotrotate are incompatible arguments, you should only one of those (or none)";

// Tokens followed by the twelve pose values 1 ... 12 and the image width 0.5.
std::vector<std::string> withPose(std::vector<std::string> tokens) {
  // Appends exactly 13 values, pose then width, and no IPD; cases needing the IPD add it with
  // plus, giving 14.
  for (int i = 1; i <= 12; ++i) tokens.push_back(std::to_string(i));
  tokens.push_back("0.5");
  return tokens;
}
// Copies tokens and appends more in order, so several pieces of a command line can be joined in
// one expression.
std::vector<std::string> plus(std::vector<std::string> tokens, const std::vector<std::string>& more) {
  tokens.insert(tokens.end(), more.begin(), more.end());
  return tokens;
}

// One row of the table: tokens are what follow the program name, expected is the whole captured
// standard output, exitStatus the returned status.
struct CommandCase {
  const char* what;
  std::vector<std::string> tokens;
  std::string expected;
  // 0 for help and version, 2 only for the /maketerminal run that stops without an image pose, 1
  // for everything else here.
  int exitStatus;
};

// Rows run in-process through runCommandTokens, so parsing and the first messages of each
// operation are checked without starting a process per case.
TEST(CommandLine, PrintsAndExitsAsExpected) {
  // Rows worth reading closely: /bgcolor takes its next three tokens whatever they are, so
  // "/convertjson" becomes its third value; a second operation is refused before its own argument
  // count is checked; /maketerminal and /over replace an earlier operation instead of conflicting
  // with it.
  const std::vector<CommandCase> cases = {
      {"no tokens", {}, usageError(kNoOperation), 1},
      {"options only, mixed case and /v2",
       {"/bgcolor", "1", "2", "3", "/V2", "/DoNotRotate", "/hmdconfig-sorreldefaults", "/terminalfontdebug",
        "/terminalimages", "u", "d"},
       usageError(kNoOperation), 1},

      // Fewer tokens than the keyword needs.
      {"convertdots short",
       {"/convertdots", "in", "out", "640"},
       usageError("/convertdots requires two filename arguments (input, output) and two resolution (w, h) arguments"),
       1},
      {"convertjson short", {"/convertjson", "in"},
       usageError("/convertjson requires two filename arguments (input, output)"), 1},
      {"makedotpattern short", {"/makedotpattern", "640", "480", "100", "5"},
       usageError("/makedotpattern requires resolution (w, h), dot count, dot diameter, and output filename arguments"),
       1},
      {"bitcodeimages short", {"/bitcodeimages", "in", "dir"},
       usageError("/bitcodeimages requires input filename, output directory, and dot diameter arguments"), 1},
      {"bitcodecal short", {"/bitcodecal", "img", "cam", "out", "params", "hmd"},
       usageError("/bitcodecal requires:  image input directory, camera calibration input directory, result output "
                  "directory,parameters input file, hmd input/output file, and eye (left/right) arguments"),
       1},
      {"undistort short", {"/undistort", "cam", "in"},
       usageError("/undistort requires camera, input image, and output image filename arguments"), 1},
      {"drawfov short", {"/drawfov", "10", "cam", "in"},
       usageError("/drawfov requires FOV degrees (or 0 for all), camera, input image, and image filename arguments"),
       1},
      {"addinverses short", {"/addinverses"},
       usageError("/addinverses requires an input/output HMD config file argument"), 1},
      {"over short, upper case", {"/OVER", "fg", "bg"}, usageError("/over <fg> <bg> <output>"), 1},
      {"predistort short", {"/predistort", "hmd", "in", "out"}, usageError(kPredistortMessage), 1},
      {"bgcolor short", {"/bgcolor", "1", "2"}, usageError("/bgcolor requires r g b args"), 1},
      {"bgcolorpixel short", {"/bgcolorpixel", "1"}, usageError("/bgcolorpixel requires x y args"), 1},
      {"interpolation short", {"/interpolation"}, usageError("/interpolation requires int args"), 1},
      {"withimagepose without IPD", withPose({"/withimagepose"}),
       usageError("/withimagepose requires 12 values for the pose matrix, 1 for the image width, and 1 for IPD"), 1},
      {"hmdconfig short", {"/hmdconfig"}, usageError("/hmdconfig device_config.json"), 1},
      {"terminalsize short", {"/terminalsize", "80"}, usageError("/terminalsize requires nx ny"), 1},
      {"terminalfont short", {"/terminalfont"}, usageError("/terminalfont ttfpath"), 1},
      {"terminaloutput short", {"/terminaloutput"}, usageError("/terminaloutput output"), 1},
      {"terminalfontoutput short", {"/terminalfontoutput"}, usageError("/terminalfontoutput output.vrfont"), 1},
      {"terminalimages short", {"/terminalimages", "u"}, usageError("/terminalimages requires <undistort> <distort>"),
       1},
      // Every following token counts, so the keyword is taken as a number.
      {"count includes later keywords", {"/bgcolor", "1", "2", "/convertjson", "a", "b"},
       usageError("/bgcolor argument is not a number: /convertjson"), 1},

      // An unknown keyword is named, with the nearest keyword when it is at
      // most two edits away (the message then ends with its question mark).
      {"unknown keyword", {"/bogus"}, usageError("unknown keyword /bogus"), 1},
      {"misspelt keyword", {"/bitcodecall", "img", "cam", "out", "params", "hmd", "left"},
       questionError("unknown keyword /bitcodecall; did you mean /bitcodecal?"), 1},
      {"two letters swapped, upper case", {"/UNDISTROT", "cam", "in", "out"},
       questionError("unknown keyword /UNDISTROT; did you mean /undistort?"), 1},
      {"three edits away", {"/bitcode", "in", "dir", "5"}, usageError("unknown keyword /bitcode"), 1},
      {"keyword without slash", {"over", "fg", "bg", "out"},
       questionError("unknown keyword over; did you mean /over?"), 1},
      {"stray token after an operation", {"/convertjson", "in", "out", "extra"},
       usageError("unknown keyword extra"), 1},

      // Help and version, as the first token.
      {"help", {"--help"}, printed(kUsage), 0},
      {"short help", {"-h", "/over"}, printed(kUsage), 0},
      {"help keyword", {"/Help"}, printed(kUsage), 0},
      {"version", {"--version"}, printed("tessel " TESSEL_VERSION "\n"), 0},
      {"version keyword", {"/VERSION"}, printed("tessel " TESSEL_VERSION "\n"), 0},
      {"help after an operation is a keyword", {"/convertjson", "in", "out", "--help"},
       usageError("unknown keyword --help"), 1},

      // One operation per run.
      {"two operations", {"/convertdots", "in", "out", "1", "2", "/convertjson", "a", "b"}, usageError(kMultiple), 1},
      {"second operation checked before its count", {"/convertdots", "in", "out", "1", "2", "/convertjson"},
       usageError(kMultiple), 1},
      {"operation after maketerminal", {"/maketerminal", "/convertdots", "in", "out", "1", "2"},
       usageError(kMultiple), 1},
      {"predistort after an operation", {"/over", "fg", "bg", "out", "/predistort", "hmd", "in", "out", "500"},
       usageError(kMultiple), 1},
      {"maketerminal replaces an earlier operation", {"/convertdots", "in", "out", "1", "2", "/maketerminal"},
       printed("ERROR: must specify /hmdconfig\n"), 1},
      {"over replaces an earlier operation", {"/convertjson", "in", "out", "/Over", "fg", "bg", "out"},
       printed("Failed to load foreground image: fg\n"), 1},
      {"maketerminal with a headset path", {"/over", "fg", "bg", "out", "/MakeTerminal", "/hmdconfig", "hmd.json"},
       printed("Make terminal image 80 x 24 chars\nERROR:  /maketerminal needs /withimagepose: the image pose, the "
               "image width and the IPD.\n"),
       2},
      {"makedotpattern reaches its entry",
       {"/makedotpattern", "640", "480", "0", "5", "out.json"},
       printed("ERROR:  Dot count must be positive, not 0 ( out.json ).\n"), 1},
      {"bitcodeimages reaches its entry", {"/bitcodeimages", "no-such-dots.json", "dir", "5"},
       printed("ERROR:  Could not parse dot pattern JSON file ( no-such-dots.json ).\n"), 1},
      {"bitcodecal entry", {"/bitcodecal", "img", "cam", "out", "params", "hmd", "left"},
       printed("ERROR:  Could not parse calibration params JSON file params.\n"
               "ERROR:  Could not read calibration parameters ( params ).\n"),
       1},
      {"undistort entry", {"/undistort", "cam", "in", "out"},
       printed("Reading camera intrinsics from:  cam\nERROR:  Could not read camera intrinsics ( cam ).\n"), 1},
      {"drawfov entry", {"/drawfov", "0", "cam", "in", "out"},
       printed("Reading camera intrinsics from:  cam\nERROR:  Could not read camera intrinsics ( cam ).\n"), 1},
      {"addinverses entry", {"/addinverses", "hmd"},
       printed("Reading HMD configuration from:  hmd\nERROR:  Could not read HMD JSON file ( hmd ).\n"
               "ERROR: add inverses failed.\n"),
       1},

      // The forms of /predistort.
      {"predistort with a focal length", {"/bgcolor", "1", "2", "3", "/predistort", "hmd", "in", "out", "500"},
       predistortReached, 1},
      {"predistort with only donotrotate", {"/predistort", "hmd", "in", "out", "/DONOTROTATE"},
       predistortReached, 1},
      {"predistort pose without IPD", withPose({"/predistort", "hmd", "in", "out", "/donotrotate", "/withimagepose"}),
       predistortReached, 1},
      {"predistort pose with IPD", plus(withPose({"/predistort", "hmd", "in", "out", "/WithImagePose"}), {"0.064"}),
       predistortReached, 1},
      {"predistort IPD with donotrotate",
       plus(withPose({"/predistort", "hmd", "in", "out", "/donotrotate", "/withimagepose"}), {"0.064"}),
       usageError(kIpdMessage), 1},
      {"predistort IPD with earlier donotrotate",
       plus(withPose({"/donotrotate", "/predistort", "hmd", "in", "out", "/withimagepose"}), {"0.064"}),
       usageError(kIpdMessage), 1},
      {"predistort with more than 19 following",
       plus(withPose({"/predistort", "hmd", "in", "out", "/donotrotate", "/withimagepose"}), {"0.064", "x"}),
       usageError(kPredistortMessage), 1},
      {"predistort short pose", {"/predistort", "hmd", "in", "out", "/withimagepose", "1", "2", "3"},
       usageError(kPoseShortMessage), 1},
      {"option after predistort", {"/predistort", "hmd", "in", "out", "500", "/bgcolor", "1", "2", "3"},
       usageError(kInvalid), 1},
      {"token after the IPD", plus(withPose({"/predistort", "hmd", "in", "out", "/withimagepose"}), {"0.064", "x"}),
       usageError(kInvalid), 1},

      // Arguments that are not numbers.
      {"integer that is a word", {"/convertdots", "in", "out", "640", "tall"},
       usageError("/convertdots argument is not a number: tall"), 1},
      {"integer beyond int32", {"/interpolation", "2147483648", "/over", "fg", "bg", "out"},
       usageError("/interpolation argument is not a number: 2147483648"), 1},
      {"integer below int32", {"/terminalsize", "-2147483649", "24"},
       usageError("/terminalsize argument is not a number: -2147483649"), 1},
      {"pose value that overflows", plus({"/withimagepose", "1", "1e999"}, withPose({})),
       usageError("/withimagepose argument is not a number: 1e999"), 1},
      {"focal length that is a word", {"/predistort", "hmd", "in", "out", "wide"},
       usageError("/predistort argument is not a number: wide"), 1},
      {"predistort IPD not a number",
       plus(withPose({"/predistort", "hmd", "in", "out", "/withimagepose"}), {"nan"}),
       usageError("/predistort argument is not a number: nan"), 1},
  };

  // rfind with start position 0 can only match at the beginning, so this checks the golden text
  // starts with its heading; without it an empty or wrong file would make every usage row fail for
  // the same unclear reason.
  ASSERT_EQ(kUsage.rfind("\ntessel usage (non-public):\n", 0), 0u) << "the golden usage text is missing";
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    // runCommand calls the front end with these tokens and returns what it wrote to standard
    // output together with its status.
    const tessel_test::CommandRun run = tessel_test::runCommand(tessel::runCommandTokens, c.tokens);
    // The whole output is compared, so the leading empty line, double spaces and trailing blanks
    // of the usage text all count.
    EXPECT_EQ(run.output, c.expected);
    EXPECT_EQ(run.status, c.exitStatus);
  }
}

// What reaches the shell from the real binary: the empty first line, the
// usage text and status 1 without tokens, the version line with status 0.
TEST(CommandLineProcess, UsageAndVersionReachTheShell) {
  // runTool starts the built binary as a child process; an empty list means no arguments at all.
  ChildRun run = runTool({});
  EXPECT_EQ(run.output, usageError(kNoOperation));
  EXPECT_EQ(run.exitStatus, 1);
  // run is reused, so the second check reads only the version run's output and status.
  run = runTool({"--version"});
  EXPECT_EQ(run.output, printed("tessel " TESSEL_VERSION "\n"));
  EXPECT_EQ(run.exitStatus, 0);
}

// The conversions get their paths and resolution in command-line order; a
// conversion that writes nothing exits with status 1.
TEST(CommandLineProcess, ConversionsRunWithTheirArguments) {
  // Every path used below lies in this scratch directory, so nothing outside it is written.
  const tessel_test::ScratchDir dir;
  const std::string jsonIn = dir.file("in.json");
  const std::string binary = dir.file("pattern.bin");
  const std::string jsonOut = dir.file("out.json");
  // The JSON's own resolution, 100 x 50, is later overridden by the resolution given on the
  // command line.
  tessel_test::writeBytes(jsonIn, R"({ "resolution" : [ 100, 50 ], "dots" : [ [ 1.5, 2.5 ], [ 3.5, 4.5 ] ] })");

  // The mixed-case keyword must still select the conversion; success prints only the empty first
  // line.
  ChildRun run = runTool({"/ConvertJson", jsonIn, binary});
  EXPECT_EQ(run.output, "\n");
  EXPECT_EQ(run.exitStatus, 0);
  // 36 bytes: 4 leading bytes plus 16 for each of the two dots.
  EXPECT_EQ(tessel_test::readBytes(binary).size(), 4u + 16u * 2u);

  // Back to JSON with the command-line resolution; /v2 after the operation's arguments is taken as
  // an option, not as a stray token.
  run = runTool({"/convertdots", binary, jsonOut, "640", "480", "/v2"});
  EXPECT_EQ(run.output, "\n");
  EXPECT_EQ(run.exitStatus, 0);
  tessel::DotPattern pattern;
  ASSERT_TRUE(tessel::readDotPatternJson(jsonOut, pattern));
  // 640 and 480 rather than 100 and 50 shows the width and height arguments were used, and in that
  // order.
  EXPECT_EQ(pattern.width, 640);
  EXPECT_EQ(pattern.height, 480);
  ASSERT_EQ(pattern.dots.size(), 2u);
  // 3.5 and 4.5 are exact in binary, so the round trip can be compared with plain equality.
  EXPECT_EQ(pattern.dots[1].x, 3.5);
  EXPECT_EQ(pattern.dots[1].y, 4.5);

  // A missing input makes the conversion write nothing, which must give status 1 and the error
  // naming the path.
  const std::string missing = dir.file("missing.bin");
  run = runTool({"/convertdots", missing, jsonOut, "640", "480"});
  EXPECT_EQ(run.output, printed("ERROR:  Could not open dot pattern file ( " + missing + " ).\n"));
  EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
