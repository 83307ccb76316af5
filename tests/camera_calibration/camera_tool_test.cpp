// tessel-camera's command line: exit statuses, and the files a calibration
// and an import leave behind.
#include "camera_calibration/camera_tool.h"

#include "camera/camera_file.h"
#include "rig/rig_checkerboard.h"
#include "support/json_read.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <opencv2/core/persistence.hpp>
#include <opencv2/imgcodecs.hpp>

using namespace tessel;
using tessel_test::silently;
using tessel_test::readBytes;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// Runs the tool's entry point through the test harness and returns its exit status, copying the
// captured output to the caller only when a string is passed.
int run(const std::vector<std::string>& args, std::string* output = nullptr) {
  const tessel_test::CommandRun run = tessel_test::runCommand(runCameraCommandLine, args);
  if (output) *output = run.output;
  return run.status;
}

// Each case must exit with status 2 and print the usage: missing or malformed options, an unknown
// option, a subcommand without its file or output, and a misspelled subcommand ("calibrat").
TEST(CameraTool, WrongCommandLinesExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"calibrate"},
      {"calibrate", "--square", "30", "--output", "c.json", "a.png"},                      // no board
      {"calibrate", "--board", "9", "--square", "30", "--output", "c.json", "a.png"},      // no rows
      {"calibrate", "--board", "9x1", "--square", "30", "--output", "c.json", "a.png"},    // one row
      {"calibrate", "--board", "9x6", "--square", "-3", "--output", "c.json", "a.png"},    // negative square
      {"calibrate", "--board", "9x6", "--output", "c.json", "a.png"},                      // no square
      {"calibrate", "--board", "9x6", "--square", "30", "a.png"},                          // no output
      {"calibrate", "--board", "9x6", "--square", "30", "--output", "c.json"},             // no photographs
      {"calibrate", "--board", "9x6", "--square", "30", "--output", "c.json", "--bogus", "a.png"},
      {"import", "--output", "c.json"},
      {"import", "a.yml", "b.yml", "--output", "c.json"},
      {"import", "a.yml"},
      {"calibrat"},
  };
  for (const auto& args : cases) {
    std::string output;
    EXPECT_EQ(run(args, &output), 2) << testing::PrintToString(args);
    // Searching for "sage" matches the usage text whether it begins with "Usage" or "usage".
    EXPECT_NE(output.find("sage"), std::string::npos) << output;  // the usage follows
  }
}

TEST(CameraTool, HelpVersionAndOptionsExitWithZero) {
  std::string output;
  // --options prints one name per line: the subcommands and global flags at the top level, and
  // each subcommand's own flags after it.
  EXPECT_EQ(run({"--options"}, &output), 0);
  EXPECT_EQ(output, "calibrate\nimport\n--help\n--version\n--options\n");
  EXPECT_EQ(run({"calibrate", "--options"}, &output), 0);
  EXPECT_EQ(output, "--board\n--square\n--output\n--report\n--plot\n--help\n--options\n");
  EXPECT_EQ(run({"import", "--options"}, &output), 0);
  EXPECT_EQ(output, "--output\n--help\n--options\n");
  EXPECT_EQ(run({"--help"}, &output), 0);
  EXPECT_NE(output.find("tessel-camera calibrate --board COLSxROWS"), std::string::npos);
  EXPECT_EQ(run({"calibrate", "--help"}, &output), 0);
  EXPECT_NE(output.find("--square MM"), std::string::npos);
  EXPECT_EQ(run({"import", "--help"}, &output), 0);
  EXPECT_EQ(run({"--version"}, &output), 0);
  // rfind with position 0 returning 0 means the output begins with the tool's name.
  EXPECT_EQ(output.rfind("tessel-camera ", 0), 0u);
}

// A calibration from boards rendered through a known camera, plus one unreadable file, must still
// succeed and leave a camera file, a report and a coverage plot.
TEST(CameraTool, CalibrateWritesCameraReportAndPlot) {
  ScratchDir dir;
  CameraIntrinsics truth;
  truth.width = truth.undist_width = 640;
  truth.height = truth.undist_height = 480;
  truth.focal_x = truth.focal_y = 420.0;
  truth.center_x = 321.0;
  truth.center_y = 238.5;
  truth.distort.type = DISTORT_POLY3_TANGENT;
  truth.distort.coeffs[0] = -0.2;
  truth.distort.coeffs[1] = 0.05;
  std::vector<std::string> written;
  silently([&] {
    ASSERT_TRUE(writeCheckerboardDirectory(truth, CheckerboardLayout(), defaultCheckerboardViews(), RigRenderOptions(),
                                           dir.file("boards"), written));
  });
  // The unreadable file goes last, so its report entry sits at index written.size().
  writeBytes(dir.file("blank.png"), "not an image");
  std::vector<std::string> args = {"calibrate", "--board", "9x6", "--square", "30", "--output", dir.file("cam.json")};
  args.insert(args.end(), written.begin(), written.end());
  args.push_back(dir.file("blank.png"));
  std::string output;
  // One unreadable photograph only warns; the exit status stays 0 while the rendered boards are
  // enough.
  ASSERT_EQ(run(args, &output), 0) << output;
  EXPECT_NE(output.find("WARNING:  Not using " + dir.file("blank.png") + ": the image could not be read."),
            std::string::npos);

  CameraIntrinsics camera;
  silently([&] { ASSERT_TRUE(ReadCameraIntrinsicsFile(dir.file("cam.json"), camera)); });
  EXPECT_EQ(camera.distort.type, DISTORT_POLY3_TANGENT);
  // The found distorted centre must lie within 1.5 pixels of the true 321.
  EXPECT_NEAR(distortedCenterX(camera), 321.0, 1.5);
  EXPECT_TRUE(camera.standard_deviations.present);

  Json::Value report;
  ASSERT_TRUE(parseJsonText(readBytes(dir.file("cam_report.json")), report));
  // The report holds one entry per photograph argument, the unreadable one included.
  ASSERT_EQ(report["photographs"].size(), written.size() + 1);
  EXPECT_TRUE(report["photographs"][0]["used"].asBool());
  EXPECT_GT(report["photographs"][0]["rms"].asDouble(), 0.0);
  // A 9x6 board gives 9 * 6 = 54 corners.
  EXPECT_EQ(report["photographs"][0]["corners"].asInt(), 54);
  EXPECT_FALSE(report["photographs"][static_cast<unsigned>(written.size())]["used"].asBool());
  EXPECT_EQ(report["photographs"][static_cast<unsigned>(written.size())]["reason"].asString(),
            "the image could not be read");
  EXPECT_LT(report["rms"].asDouble(), 0.2);
  EXPECT_EQ(report["standard_deviations"]["coeffs"].size(), 5u);
  // The report and plot names come from the output name: cam.json gives cam_report.json and
  // cam_coverage.png.
  EXPECT_EQ(report["coverage"]["plot"].asString(), dir.file("cam_coverage.png"));
  EXPECT_FALSE(cv::imread(dir.file("cam_coverage.png")).empty());
}

// A single file that is not an image leaves the board found in 0 photographs, below the 3
// required, so the tool exits with 1 and writes no camera file.
TEST(CameraTool, CalibrateFailsWithTooFewBoards) {
  ScratchDir dir;
  writeBytes(dir.file("a.png"), "x");
  std::string output;
  EXPECT_EQ(run({"calibrate", "--board", "9x6", "--square", "30", "--output", dir.file("cam.json"), dir.file("a.png")},
                &output),
            1);
  EXPECT_NE(output.find("ERROR:  The camera cannot be calibrated: the board was found in 0 photographs; the "
                        "calibration needs at least 3."),
            std::string::npos)
      << output;
  EXPECT_FALSE(tessel_test::fileExists(dir.file("cam.json")));
}

// Import reads a camera saved by the image library's file storage and carries its values across
// exactly; a malformed file exits with 1 and leaves no output file.
TEST(CameraTool, ImportWritesACameraFileOrSaysWhyNot) {
  ScratchDir dir;
  {
    // The storage lives in its own scope so that its destructor finishes the file before the
    // import reads it.
    cv::FileStorage storage(dir.file("in.xml"), cv::FileStorage::WRITE);
    storage << "image_width" << 640 << "image_height" << 480;
    storage << "camera_matrix" << (cv::Mat_<double>(3, 3) << 500, 0, 319.5, 0, 501, 239.5, 0, 0, 1);
    storage << "distortion_coefficients" << (cv::Mat_<double>(1, 5) << -0.1, 0.01, 0.001, 0.002, 0.0005);
  }
  std::string output;
  ASSERT_EQ(run({"import", dir.file("in.xml"), "--output", dir.file("cam.json")}, &output), 0) << output;
  CameraIntrinsics camera;
  silently([&] { ASSERT_TRUE(ReadCameraIntrinsicsFile(dir.file("cam.json"), camera)); });
  EXPECT_EQ(camera.focal_y, 501.0);
  // The library's principal point is expected to come through unchanged as the distorted centre.
  EXPECT_EQ(distortedCenterY(camera), 239.5);
  EXPECT_EQ(camera.distort.coeffs[4], 0.0005);

  // An unclosed bracket makes the YAML unparseable.
  writeBytes(dir.file("bad.yml"), "%YAML:1.0\n---\nimage_width: [\n");
  EXPECT_EQ(run({"import", dir.file("bad.yml"), "--output", dir.file("bad.json")}, &output), 1);
  // The error must begin the output and name the file between spaced parentheses, followed by the
  // parser's reason.
  EXPECT_EQ(output.rfind("ERROR:  Cannot import the camera ( " + dir.file("bad.yml") + " ): ", 0), 0u) << output;
  EXPECT_FALSE(tessel_test::fileExists(dir.file("bad.json")));
}

}  // namespace
