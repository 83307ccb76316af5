/*
 * Runs the whole bit-code calibration command on synthetic photographs of a 7 x 5 dot grid, seen
 * by a camera that matches the display exactly, so the true eye is known in closed form. RunSetup
 * writes every input into a scratch directory: the pattern, each channel's black frame, all-dots
 * and bit images, the camera, the parameters and the headset configuration. Its run method
 * captures what the command prints and returns its exit status. The tests check a green-only
 * calibration of the right eye, then that failing runs print their error and leave the headset
 * file as it was.
 */
#include "calibration/bitcodecal_command.h"

#include "dots/bit_code.h"
#include "dots/dot_drawing.h"
#include "dots/dot_pattern.h"
#include "support/json_read.h"
#include "support/paths.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace tessel;
using namespace tessel_test;

namespace {

// A 160 x 120 display photographed by a camera that sees it exactly: the
// camera has the display's size, focal lengths 100, its principal point at
// the centre and a lens that does not distort. Its undistorted image grows
// by one pixel on each side (162 x 122, centre (81, 61)), so the dot drawn
// at column x, row 120 - y (pattern dot (x, y)) is found at (x + 1, 121 - y)
// and its camera ray is ((x - 80) / 100, (60 - y) / 100). The display pixel
// of the dot is (x, 120 - y), so the true eye has focus (100, 100) and
// projection centre (80, 60), the display centre, and no distortion.
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

// Indexed by channel number, 0 red, 1 green, 2 blue; the same index is passed to drawDot and names
// the image files.
const char* const kChannels[3] = {"red", "green", "blue"};

// The left eye carries a calibration of its own that must survive.
const char* const kHmdText = R"({
   "device" : {
      "eye_target_height_in_pixels" : 120,
      "eye_target_width_in_pixels" : 160,
      "first_eye" : "eEYE_LEFT",
      "last_eye" : "eEYE_RIGHT",
      "num_windows" : 2
   },
   "device_class" : "hmd",
   "revision" : 7,
   "tracking_to_eye_transform" : [
      {
         "display_serial_number" : "L-1",
         "distortion" : {
            "coeffs" : [ 0.25 ],
            "type" : "DISTORT_DPOLY3"
         },
         "undistort_r2_cutoff" : 1.5
      },
      {
         "display_serial_number" : "R-1"
      }
   ]
}
)";

// 7 x 5 dots, 20 pixels apart, at whole pixels so that every blob is
// symmetric about its dot.
DotPattern GridPattern() {
  DotPattern pattern;
  pattern.width = kWidth;
  pattern.height = kHeight;
  for (int j = 0; j < 5; ++j) {
    // x runs 20..140 and y 20..100, so 35 dots; the corner dots lie 60 and 40 pixels from the
    // centre (80, 60).
    for (int i = 0; i < 7; ++i) pattern.dots.push_back({20.0 + 20.0 * i, 20.0 + 20.0 * j});
  }
  return pattern;
}

// The photographs of one channel: black frame, all dots, bit images.
void WriteCaptures(const DotPattern& pattern, int channel, const std::string& dir) {
  const std::string name = kChannels[channel];
  // Bit image b holds exactly the dots whose code has bit b set, so a dot's identity follows from
  // which bit images show it.
  const int32_t nbits = bitCodeBitCount(pattern.dots.size());
  const cv::Mat black(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  ASSERT_TRUE(cv::imwrite(dir + "/blackframe_" + name + ".png", black));
  // Image -1 is the "all" photograph with every dot; images 0 to nbits are numbered by their bit.
  for (int image = -1; image <= nbits; ++image) {
    cv::Mat shown = black.clone();
    for (size_t k = 0; k < pattern.dots.size(); ++k) {
      // Codes are made from k + 1, so dot identities start at 1, not 0.
      const uint32_t code = dotBitCode(uint32_t(k + 1), nbits);
      if (image >= 0 && !(code & (1u << image))) continue;
      // Pattern y points up and image rows point down, hence the row kHeight - y.
      drawDot(shown, channel, pattern.dots[k].x, kHeight - pattern.dots[k].y, dotRadius(9));
    }
    const std::string suffix = image < 0 ? "all" : std::to_string(image);
    ASSERT_TRUE(cv::imwrite(dir + "/darts_" + name + "_" + suffix + ".png", shown));
  }
}

// Everything a run reads, in a scratch directory.
struct RunSetup {
  // The scratch directory must be declared first: the members below are initialised in declaration
  // order and each one calls scratch.file.
  ScratchDir scratch;
  std::string images = scratch.file("images");
  std::string cameras = scratch.file("cameras");
  std::string output = scratch.file("out/calibration");  // not there yet
  std::string params = scratch.file("params.json");
  std::string hmd = scratch.file("hmd.json");

  // With greenOnly only the green photographs are drawn and green_only_calibration is set, so the
  // run must not try to read red or blue images.
  explicit RunSetup(bool greenOnly) {
    EXPECT_TRUE(ensureDirectory(images));
    EXPECT_TRUE(ensureDirectory(cameras));
    const DotPattern pattern = GridPattern();
    EXPECT_TRUE(writeDotPatternJson(pattern, images + "/dot_pattern.json"));
    for (int channel = 0; channel < 3; ++channel) {
      if (!greenOnly || channel == 1) WriteCaptures(pattern, channel, images);
    }
    // The camera equals the display: focal 100, centre (80, 60) and a DISTORT_DPOLY3 lens with no
    // coefficients.
    writeBytes(cameras + "/eyecam.json",
               R"({"width": 160, "height": 120, "focal_x": 100, "center_x": 80, "focal_y": 100, "center_y": 60,)"
               R"( "distort": {"type": "DISTORT_DPOLY3"}})");
    writeBytes(params, std::string(R"({"eyeball_camera": "eyecam", "dot_brightness_threshold": 20,)") +
                           R"( "green_only_calibration": )" + (greenOnly ? "true" : "false") + "}");
    writeBytes(hmd, kHmdText);
  }

  // The status stays -1 unless the captured callback actually runs the command.
  int run(const std::string& eye, std::string& printed) const {
    int status = -1;
    printed =
        tessel_test::printed([&] { status = runBitCodeCalibrationCommand(images, cameras, output, params, hmd, eye); });
    return status;
  }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts newline characters, so a final line without one is not counted.
int LineCount(const std::string& path) {
  const std::string text = readBytes(path);
  return int(std::count(text.begin(), text.end(), '\n'));
}

TEST(CalibrationRun, GreenOnlyRunCalibratesTheRightEyeAndKeepsTheLeft) {
  const RunSetup setup(true);  // no red or blue photographs exist
  std::string printed;
  ASSERT_EQ(setup.run("right", printed), 0) << printed;

  // 160 x 120 grows by one pixel on each side.
  EXPECT_TRUE(Contains(printed, "Undistorted image size:  162  122\n"));
  EXPECT_TRUE(Contains(printed, "Size of dot pattern:  35\n"));
  EXPECT_TRUE(Contains(printed, "CHANNEL:  green\n"));
  EXPECT_FALSE(Contains(printed, "CHANNEL:  red"));
  // Red and blue reuse the green pairs, so all three channels report 35 points.
  EXPECT_TRUE(Contains(printed, "( 35, 35, 35 ) points"));
  EXPECT_TRUE(Contains(printed, "\nSaved HMD calibration file:  " + setup.hmd + "\n\n"));
  const std::string last = "TESSEL CALIBRATION SOLVE DONE\n";
  EXPECT_EQ(printed.substr(printed.size() - last.size()), last);

  for (const char* name : kChannels) {
    // Listings are written for all three channels even though only green was photographed.
    EXPECT_EQ(LineCount(setup.output + "/solvepts/right/solve_pts_" + name + ".txt"), 35) << name;
  }

  Json::Value before;
  Json::Value after;
  ASSERT_TRUE(parseJsonText(kHmdText, before));
  ASSERT_TRUE(parseJsonText(readBytes(setup.hmd), after));
  // A saved calibration raises the revision by one, from 7 to 8.
  EXPECT_EQ(after["revision"].asInt(), 8);
  // The left eye record, with its own 0.25 coefficient, must be unchanged.
  EXPECT_EQ(after["tracking_to_eye_transform"][0], before["tracking_to_eye_transform"][0]);

  const Json::Value& right = after["tracking_to_eye_transform"][1];
  EXPECT_EQ(right["display_serial_number"].asString(), "R-1");
  // 2 fx / W = 1.25, 2 fy / H = 5/3, the centre terms 0.
  const double intrinsics[3][3] = {{1.25, 0.0, 0.0}, {0.0, 5.0 / 3, 0.0}, {0.0, 0.0, -1.0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(right["intrinsics"][i][j].asDouble(), intrinsics[i][j], 1e-5) << i << j;
    }
  }
  EXPECT_FALSE(right.isMember("eye_to_head"));
  // No distortion; the farthest dots are at (+-0.75, +-0.5) from the centre.
  const Json::Value& green = right["distortion"];
  EXPECT_EQ(green["type"].asString(), "DISTORT_DPOLY3");
  for (unsigned k = 0; k < green["coeffs"].size(); ++k) EXPECT_NEAR(green["coeffs"][k].asDouble(), 0.0, 1e-5);
  EXPECT_NEAR(green["center_x"].asDouble(), 0.0, 1e-6);
  EXPECT_NEAR(green["center_y"].asDouble(), 0.0, 1e-6);
  // Normalised by half the width, 80: the corner offset (60, 40) becomes (0.75, 0.5), and 0.75^2 +
  // 0.5^2 = 0.8125.
  EXPECT_NEAR(green["r2max"].asDouble(), 0.8125, 1e-5);
  EXPECT_NEAR(right["undistort_r2_cutoff"].asDouble(), 0.8125, 1e-5);
  // The three channel fits saw the same pairs: red and blue equal green and
  // are not written.
  EXPECT_FALSE(right.isMember("distortion_red"));
  EXPECT_FALSE(right.isMember("distortion_blue"));
  // The inverse is written as a B-spline with 16 control points, whatever form the forward model
  // has.
  EXPECT_EQ(right["inverse_distortion"]["type"].asString(), "DISTORT_BSPLINE");
  EXPECT_EQ(right["inverse_distortion"]["nSplineCtrlPts"].asInt(), 16);
}

TEST(CalibrationRun, FailedRunsLeaveTheConfigurationAlone) {
  struct Case {
    const char* name;
    std::string eye;
    std::function<void(const RunSetup&)> change;
    std::vector<std::string> printed;
    std::string notPrinted;
  };
  // Replaces the grid with `dots` copies of one dot at the display centre, to test pattern-size
  // checks.
  auto writePattern = [](const RunSetup& s, size_t dots) {
    DotPattern pattern = GridPattern();
    pattern.dots.assign(dots, PatternDot{80.0, 60.0});
    ASSERT_TRUE(writeDotPatternJson(pattern, s.images + "/dot_pattern.json"));
  };
  // In each case notPrinted is text from a stage the run must stop before reaching.
  const Case cases[] = {
      {"eye spelled with a capital", "Left", [](const RunSetup&) {},
       {"ERROR:  Eye is not \"left\" or \"right\" ( Left ).\n"}, "Reading camera intrinsics"},
      {"missing blue bit image", "left",
       [](const RunSetup& s) { std::remove((s.images + "/darts_blue_3.png").c_str()); },
       {"CHANNEL:  red\n", "CHANNEL:  green\n", "CHANNEL:  blue\n",
        "ERROR:  Could not read input image ( ", "/images/darts_blue_3.png ).\n"},
       "Could not read HMD"},
      {"pattern without dots", "left", [&](const RunSetup& s) { writePattern(s, 0); },
       {"ERROR:  Invalid dot pattern JSON file ( "}, "CHANNEL:"},
      {"pattern of 32768 dots", "left", [&](const RunSetup& s) { writePattern(s, 32768); },
       {"ERROR:  A dot pattern of 32768 dots cannot be identified by bit codes"}, "CHANNEL:"},
      // The headset configuration is judged before any photograph is read.
      {"unreadable headset configuration", "left", [](const RunSetup& s) { writeBytes(s.hmd, "{ not json"); },
       {"ERROR:  Could not read HMD JSON file ( "}, "CHANNEL:"},
      {"missing headset configuration", "left", [](const RunSetup& s) { std::remove(s.hmd.c_str()); },
       {"ERROR:  Could not read HMD JSON file ( "}, "CHANNEL:"},
      {"headset configuration {}", "left", [](const RunSetup& s) { writeBytes(s.hmd, "{}"); },
       {"ERROR:  The headset configuration is of device class \"unknown\", not \"hmd\": it cannot hold a display "
        "calibration ( "},
       "CHANNEL:"},
      {"a controller's configuration", "left",
       [](const RunSetup& s) { writeBytes(s.hmd, R"({"device_class": "controller"})"); },
       {"of device class \"controller\", not \"hmd\""}, "CHANNEL:"},
      {"the right eye in a file of the left eye alone", "right",
       [](const RunSetup& s) {
         // Changes last_eye so that the file describes the left eye alone.
         std::string text = readBytes(s.hmd);
         const std::string both = "\"last_eye\" : \"eEYE_RIGHT\"";
         text.replace(text.find(both), both.size(), "\"last_eye\" : \"eEYE_LEFT\"");
         writeBytes(s.hmd, text);
       },
       {"ERROR:  The headset configuration describes the eyes eEYE_LEFT to eEYE_LEFT: it cannot hold the right "
        "eye's calibration ( "},
       "CHANNEL:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh setup for each case, with all three channels photographed.
    const RunSetup setup(false);
    c.change(setup);
    // Taken after the change, so the missing-file case checks that a failed run does not create
    // the file.
    const bool hmdExisted = fileExists(setup.hmd);
    const std::string hmdBefore = readBytes(setup.hmd);
    std::string printed;
    EXPECT_EQ(setup.run(c.eye, printed), 1);
    for (const std::string& part : c.printed) EXPECT_TRUE(Contains(printed, part)) << part << "\n" << printed;
    EXPECT_FALSE(Contains(printed, c.notPrinted)) << printed;
    EXPECT_TRUE(Contains(printed, "ERROR:  CALIBRATION SOLVE FAILED\n"));
    EXPECT_EQ(fileExists(setup.hmd), hmdExisted);
    EXPECT_EQ(readBytes(setup.hmd), hmdBefore);
    // No point listing is written, not even in the missing-blue case, where red and green were
    // read before the blue image failed.
    EXPECT_FALSE(fileExists(setup.output + "/solvepts/left/solve_pts_red.txt"));
  }
}

TEST(CalibrationRun, InverseBeyondItsRoundTripLimitFailsTheRun) {
  // The fitted model is not exactly the identity, so its inverse cannot meet a 1e-300 limit.
  const RunSetup setup(true);
  // The fitted model is close to the identity, not exactly it: its inverse
  // misses by some tiny amount, more than this limit.
  writeBytes(setup.params, R"({"eyeball_camera": "eyecam", "dot_brightness_threshold": 20,)"
                           R"( "green_only_calibration": true, "inverse_round_trip_limit": 1e-300})");
  const std::string hmdBefore = readBytes(setup.hmd);
  std::string printed;
  EXPECT_EQ(setup.run("right", printed), 1);
  const size_t trip = printed.find("\nInverse round trip:  RMS ");
  const size_t refusal = printed.find("ERROR:  The inverse distortion model is off by up to ");
  ASSERT_NE(trip, std::string::npos) << printed;
  // The round trip is measured and printed before the refusal that follows it.
  EXPECT_GT(refusal, trip) << printed;
  EXPECT_TRUE(Contains(printed, "more than the limit of 1e-300; it is not saved."));
  const std::string last = "ERROR:  Inverse calculation failed.\nERROR:  CALIBRATION SOLVE FAILED\n";
  EXPECT_EQ(printed.substr(printed.size() - last.size()), last);
  // A refused inverse leaves the headset file untouched.
  EXPECT_EQ(readBytes(setup.hmd), hmdBefore);
}

TEST(CalibrationRun, UnreadableParametersStopBeforeTheRun) {
  const RunSetup setup(true);
  // An empty file cannot be parsed as JSON parameters.
  writeBytes(setup.params, "");
  std::string printed;
  EXPECT_EQ(setup.run("left", printed), 1);
  EXPECT_TRUE(Contains(printed, "ERROR:  Could not read calibration parameters ( " + setup.params + " ).\n"));
  // The run stops before reading the camera.
  EXPECT_FALSE(Contains(printed, "Reading camera intrinsics"));
  // Unlike failures later in the run, this early stop prints no SOLVE FAILED line.
  EXPECT_FALSE(Contains(printed, "CALIBRATION SOLVE FAILED"));
}

}  // namespace
