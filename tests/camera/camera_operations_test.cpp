/*
 * Runs the undistort and field-of-view operations end to end on files in a scratch directory: each
 * test writes a camera JSON and a PNG, calls the operation with its printed output captured, then
 * reads the written image back. Expected images are rebuilt directly with OpenCV (a black border,
 * or anti-aliased circles and labels) and must match to the last channel value. Every failure case
 * must print exactly one error after the camera lines it reached, return false, and leave no
 * output file behind.
 */
#include "camera/camera_operations.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace tessel;
using tessel_test::printed;
using tessel_test::fileExists;
using tessel_test::readBytes;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// cv::randu takes an exclusive upper bound, so 256 fills each channel with any value from 0 to
// 255, and any misplaced or altered pixel shows in the comparison.
cv::Mat randomColourImage(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  cv::randu(image, 0, 256);
  return image;
}

// A failed ASSERT here returns only from this helper, so the calling test goes on and fails later
// on the missing or wrong image.
void writePng(const std::string& path, const cv::Mat& image) { ASSERT_TRUE(cv::imwrite(path, image)); }

// These are the two lines printed once the camera file has been read; the size is the undistorted
// one, 42 32 for the identity camera.
std::string cameraLines(const std::string& cameraPath, int undistWidth, int undistHeight) {
  return "Reading camera intrinsics from:  " + cameraPath + "\nUndistorted image size:  " +
         std::to_string(undistWidth) + "  " + std::to_string(undistHeight) + "\n";
}

// 40 x 30 with the identity lens: undistorted 42 x 32, principal point
// (21, 16) there and (20, 15) in the distorted image.
const char* const kIdentityCamera =
    "{ \"width\": 40, \"height\": 30, \"focal_x\": 30, \"focal_y\": 30, \"center_x\": 20, \"center_y\": 15, "
    "\"distort\": { \"type\": \"DISTORT_DPOLY3\" } }";

TEST(UndistortOperation, IdentityLensFramesTheImageInBlack) {
  ScratchDir dir;
  writeBytes(dir.file("camera.json"), kIdentityCamera);
  const cv::Mat input = randomColourImage(40, 30);
  writePng(dir.file("in.png"), input);
  bool written = false;
  const std::string out = printed(
      [&] { written = runUndistortOperation(dir.file("camera.json"), dir.file("in.png"), dir.file("out.png")); });
  EXPECT_TRUE(written);
  EXPECT_EQ(out, cameraLines(dir.file("camera.json"), 42, 32));
  const cv::Mat output = cv::imread(dir.file("out.png"), cv::IMREAD_UNCHANGED);
  cv::Mat expected;
  // With the identity lens each pixel keeps its place and the undistorted image is one pixel
  // larger on every side, so the expected image is the input framed in a single black pixel.
  cv::copyMakeBorder(input, expected, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  ASSERT_EQ(output.type(), CV_8UC3);
  ASSERT_EQ(output.size(), cv::Size(42, 32));
  EXPECT_EQ(cv::norm(output, expected, cv::NORM_INF), 0.0);
}

TEST(UndistortOperation, FailuresPrintTheirErrorAndWriteNothing) {
  ScratchDir dir;
  const std::string camera = dir.file("camera.json");
  writeBytes(camera, kIdentityCamera);
  writePng(dir.file("in.png"), randomColourImage(40, 30));
  // The first 200 bytes of a valid PNG keep the file's start but cut off its data, so the image
  // cannot be decoded.
  writeBytes(dir.file("truncated.png"), readBytes(dir.file("in.png")).substr(0, 200));
  // This decodes fine but is 1 x 1, so only the size check can refuse it.
  writePng(dir.file("dot.png"), cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(7)));
  const std::string lines = cameraLines(camera, 42, 32);
  struct Case {
    std::string camera, input, output, expected;
  };
  // The first case prints only the reading line, because the undistorted size line comes after the
  // camera file has been read successfully.
  const Case cases[] = {
      {dir.file("none.json"), dir.file("in.png"), dir.file("out.png"),
       "Reading camera intrinsics from:  " + dir.file("none.json") + "\nERROR:  Could not read camera intrinsics ( " +
           dir.file("none.json") + " ).\n"},
      {camera, dir.file("none.png"), dir.file("out.png"),
       lines + "ERROR:  Could not read input image ( " + dir.file("none.png") + " ).\n"},
      {camera, dir.file("truncated.png"), dir.file("out.png"),
       lines + "ERROR:  Could not read input image ( " + dir.file("truncated.png") + " ).\n"},
      // Not of the camera's size: refused before it is decoded.
      {camera, dir.file("dot.png"), dir.file("out.png"),
       lines + "ERROR:  Input image ( " + dir.file("dot.png") + " ) is 1 x 1 pixels, not the camera's 40 x 30.\n"},
      {camera, dir.file("in.png"), dir.file("out.unknown"),
       lines + "ERROR:  Could not write outputimage ( " + dir.file("out.unknown") + " ).\n"},
      {camera, dir.file("in.png"), dir.file("missing/out.png"),
       lines + "ERROR:  Could not write outputimage ( " + dir.file("missing/out.png") + " ).\n"},
  };
  for (const Case& c : cases) {
    // Starting at true means a call that returns without ever assigning the result would not pass
    // as a refusal.
    bool written = true;
    const std::string out = printed([&] { written = runUndistortOperation(c.camera, c.input, c.output); });
    EXPECT_FALSE(written) << c.expected;
    EXPECT_EQ(out, c.expected);
    EXPECT_FALSE(fileExists(c.output)) << c.output;
  }
}

// 40 x 30, mean focal (20.6 + 20) / 2 = 20.3, a lens scaling by 0.2: the
// undistorted image grows to 72 x 62 with its principal point at (36, 31);
// the distorted one stays at (20, 15).
const char* const kShrinkingCamera =
    "{ \"width\": 40, \"height\": 30, \"focal_x\": 20.6, \"focal_y\": 20, \"center_x\": 20, \"center_y\": 15, "
    "\"distort\": { \"type\": \"DISTORT_DPOLY3_SCALED\", \"coeffs\": [0, 0, 0, -0.8] } }";
// This is the mean of focal_x and focal_y, (20.6 + 20) / 2, and it scales every expected circle
// radius.
constexpr double kMeanFocal = 20.3;

// The picture /drawfov must give: circles in fixed point with 4 fraction
// bits, each labelled below itself.
void drawExpectedCircle(cv::Mat& image, int degrees, cv::Point centre16, int radius16, cv::Point labelOrigin) {
  // A shift of 4 puts the centre and radius in sixteenths of a pixel, which is why the callers
  // multiply by 16 and truncate.
  cv::circle(image, centre16, radius16, cv::Scalar(0, 255, 0, 255), 1, cv::LINE_AA, 4);
  cv::putText(image, std::to_string(degrees), labelOrigin, cv::FONT_HERSHEY_DUPLEX, 0.5,
              cv::Scalar(255, 100, 100, 255), 1, cv::LINE_AA, false);
}

// Half the rendered width of the label text, used to centre the label under its circle; the
// baseline is not needed.
int labelHalfWidth(int degrees) {
  int baseline = 0;
  return cv::getTextSize(std::to_string(degrees), cv::FONT_HERSHEY_DUPLEX, 0.5, 1, &baseline).width / 2;
}

struct DrawRun {
  bool written;
  std::string output;
  cv::Mat image;
};

// The output image is read back even when the run failed, in which case it is empty and the size
// assertions fail.
DrawRun drawFov(const ScratchDir& dir, int degrees, const cv::Mat& input) {
  writeBytes(dir.file("camera.json"), kShrinkingCamera);
  writePng(dir.file("in.png"), input);
  DrawRun run{false, "", cv::Mat()};
  run.output = printed([&] {
    run.written = runDrawFovOperation(degrees, dir.file("camera.json"), dir.file("in.png"), dir.file("out.png"));
  });
  run.image = cv::imread(dir.file("out.png"), cv::IMREAD_UNCHANGED);
  return run;
}

TEST(DrawFovOperation, ZeroDrawsSevenLabelledCirclesOnAnUndistortedImage) {
  ScratchDir dir;
  const cv::Mat input = randomColourImage(72, 62);
  const DrawRun run = drawFov(dir, 0, input);
  EXPECT_TRUE(run.written);
  EXPECT_EQ(run.output, cameraLines(dir.file("camera.json"), 72, 62));
  cv::Mat expected = input.clone();
  // Seven circles, 70 to 130 in steps of 10; degrees * pi / 360 is the half angle in radians, so
  // 90 gives 20.3 * tan 45 = 20.3, drawn as int(324.8) = 324 with its label at y = int(31 + 20.3 +
  // 15) = 66.
  for (int degrees = 70; degrees <= 130; degrees += 10) {
    const double radius = kMeanFocal * std::tan(degrees * M_PI / 360.0);
    drawExpectedCircle(expected, degrees, cv::Point(36 * 16, 31 * 16), int(radius * 16),
                       cv::Point(36 - labelHalfWidth(degrees), int(31 + radius + 15)));
  }
  ASSERT_EQ(run.image.size(), input.size());
  EXPECT_EQ(cv::norm(run.image, expected, cv::NORM_INF), 0.0);
  // Guards against a run that wrote the input back untouched.
  EXPECT_GT(cv::norm(run.image, input, cv::NORM_L1), 0.0);
}

// f tan 45 = 20.3 around the undistorted principal point; through the lens
// 0.2 * 20.3 = 4.06 around the distorted one.
TEST(DrawFovOperation, NinetyDrawsOneCircleOnEitherImageSize) {
  struct Case {
    int width, height;
    cv::Point centre16;
    int radius16;
    cv::Point labelBelow;  // circle centre y + radius + 15, truncated
  };
  // This is the half width of the "90" label, the same for both image sizes.
  const int half = labelHalfWidth(90);
  const Case cases[] = {
      {72, 62, cv::Point(576, 496), 324, cv::Point(36 - half, 66)},  // 20.3 * 16 = 324.8
      {40, 30, cv::Point(320, 240), 64, cv::Point(20 - half, 34)},   // 4.06 * 16 = 64.96
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const cv::Mat input = randomColourImage(c.width, c.height);
    const DrawRun run = drawFov(dir, 90, input);
    EXPECT_TRUE(run.written);
    // The printed size is the camera's undistorted 72 x 62 whichever of the two image sizes is
    // drawn on.
    EXPECT_EQ(run.output, cameraLines(dir.file("camera.json"), 72, 62));
    cv::Mat expected = input.clone();
    drawExpectedCircle(expected, 90, c.centre16, c.radius16, c.labelBelow);
    ASSERT_EQ(run.image.size(), input.size());
    EXPECT_EQ(cv::norm(run.image, expected, cv::NORM_INF), 0.0) << c.width << " x " << c.height;
  }
}

TEST(DrawFovOperation, RefusalsWriteNothing) {
  ScratchDir dir;
  writeBytes(dir.file("camera.json"), kShrinkingCamera);
  // 41 x 30 matches neither the distorted 40 x 30 nor the undistorted 72 x 62, so it is refused.
  writePng(dir.file("in.png"), randomColourImage(41, 30));
  writePng(dir.file("fits.png"), randomColourImage(40, 30));
  // With a coefficient of -2 the scale is 1 - 2 = -1, and the camera still reads, with an
  // undistorted size of 42 x 32.
  writeBytes(dir.file("folding.json"),
             "{ \"width\": 40, \"height\": 30, \"focal_x\": 20, \"focal_y\": 20, \"center_x\": 20, \"center_y\": 15, "
             "\"distort\": { \"type\": \"DISTORT_DPOLY3_SCALED\", \"coeffs\": [0, 0, 0, -2] } }");
  const std::string lines = cameraLines(dir.file("camera.json"), 72, 62);
  struct Case {
    int degrees;
    std::string camera, input, output, expected;
  };
  // The two angle refusals print no camera lines, so the range of 0 to 179 degrees is checked
  // before the camera file is read.
  const Case cases[] = {
      {-10, dir.file("camera.json"), dir.file("fits.png"), dir.file("out.png"),
       "ERROR:  Field of view -10 is out of range (0 to 179 degrees).\n"},
      {180, dir.file("camera.json"), dir.file("fits.png"), dir.file("out.png"),
       "ERROR:  Field of view 180 is out of range (0 to 179 degrees).\n"},
      {90, dir.file("camera.json"), dir.file("in.png"), dir.file("out.png"),
       lines + "ERROR:  Image dimensions don't match camera distorted or undistorted dimensions.\n"},
      {90, dir.file("camera.json"), dir.file("none.png"), dir.file("out.png"),
       lines + "ERROR:  Could not read input image ( " + dir.file("none.png") + " ).\n"},
      {0, dir.file("camera.json"), dir.file("fits.png"), dir.file("out.unknown"),
       lines + "ERROR:  Could not write outputimage ( " + dir.file("out.unknown") + " ).\n"},
      // A lens scaling by -1 turns the radius negative.
      {90, dir.file("folding.json"), dir.file("fits.png"), dir.file("out.png"),
       cameraLines(dir.file("folding.json"), 42, 32) + "ERROR:  Could not draw the field of view circles ( " +
           dir.file("out.png") + " ).\n"},
  };
  for (const Case& c : cases) {
    bool written = true;
    const std::string out = printed([&] { written = runDrawFovOperation(c.degrees, c.camera, c.input, c.output); });
    EXPECT_FALSE(written) << c.expected;
    EXPECT_EQ(out, c.expected);
    // Each refusal, including the one found only while drawing, must leave no output file behind.
    EXPECT_FALSE(fileExists(c.output)) << c.output;
  }
}

}  // namespace
