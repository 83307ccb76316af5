#include "camera/camera_file.h"
#include "camera/undistorted_size.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

using namespace tessel;
using tessel_test::printed;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

struct ReadResult {
  bool ok;
  std::string output;
  CameraIntrinsics camera;
};

ReadResult readCameraText(const ScratchDir& dir, const std::string& text) {
  writeBytes(dir.file("camera.json"), text);
  ReadResult result{false, "", CameraIntrinsics()};
  result.output = printed([&] { result.ok = ReadCameraIntrinsicsFile(dir.file("camera.json"), result.camera); });
  return result;
}

// A valid camera whose lens is the identity (DPOLY3 with no coefficients).
const char* const kIdentityLens = "\"distort\": { \"type\": \"DISTORT_DPOLY3\" }";

TEST(CameraFile, FailuresPrintTheirErrorAndReturnFalse) {
  ScratchDir dir;
  const std::string path = dir.file("camera.json");
  const std::string readError = "ERROR:  Could not read camera intrinsics ( " + path + " ).\n";
  const std::string parseError = "ERROR:  Could not parse camera intrinsics( " + path + " ).\n";
  const std::string nullError = "ERROR:  Camera intrinsics are null.\n";
  const std::string lens = kIdentityLens;
  const std::string valid = "\"width\": 64, \"height\": 48, \"focal_x\": 50, \"focal_y\": 51, ";
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", readError},
      {"{ \"width\": ", parseError},
      {"{ " + valid + "\"center_x\": 32, \"center_y\": 24 }", nullError},  // no lens model
      {"{ " + valid + "\"center_x\": 32, \"center_y\": 24, \"distort\": { \"type\": \"DISTORT_NONE\" } }", nullError},
      {"{ " + valid + "\"center_x\": 32, \"center_y\": 24, "
       "\"distort\": { \"type\": \"DISTORT_POLY2_TANGENT\", \"coeffs\": [0, 0, 0] } }",
       nullError},
      {"{ \"height\": 48, \"focal_x\": 50, \"focal_y\": 51, \"center_x\": 32, \"center_y\": 24, " + lens + " }",
       nullError},
      {"{ \"width\": 64, \"focal_x\": 50, \"focal_y\": 51, \"center_x\": 32, \"center_y\": 24, " + lens + " }",
       nullError},
      {"{ \"width\": 64, \"height\": 48, \"focal_y\": 51, \"center_x\": 32, \"center_y\": 24, " + lens + " }",
       nullError},
      {"{ \"width\": 64, \"height\": 48, \"focal_x\": 50, \"center_x\": 32, \"center_y\": 24, " + lens + " }",
       nullError},
      {"{ " + valid + "\"center_y\": 24, " + lens + " }", nullError},
      {"{ " + valid + "\"center_x\": 32, " + lens + " }", nullError},
      {"{ \"width\": -64, \"height\": 48, \"focal_x\": 50, \"focal_y\": 51, \"center_x\": 32, \"center_y\": 24, " +
           lens + " }",
       "ERROR:  Camera image size -64 x 48 is out of range ( " + path + " ).\n"},
      {"{ \"width\": 64, \"height\": 16383, \"focal_x\": 50, \"focal_y\": 51, \"center_x\": 32, \"center_y\": 24, " +
           lens + " }",
       "ERROR:  Camera image size 64 x 16383 is out of range ( " + path + " ).\n"},
      // Values no camera has: focal lengths from 64 / 1000 to 64 * 1000, a
      // principal point up to one image size outside the image.
      {"{ \"width\": 64, \"height\": 48, \"focal_x\": 1e-300, \"focal_y\": 51, \"center_x\": 32, \"center_y\": 24, " +
           lens + " }",
       "ERROR:  Camera \"focal_x\" of 1e-300 is outside 0.064 to 64000 ( " + path + " ).\n"},
      {"{ \"width\": 64, \"height\": 48, \"focal_x\": 50, \"focal_y\": -51, \"center_x\": 32, \"center_y\": 24, " +
           lens + " }",
       "ERROR:  Camera \"focal_y\" of -51 is outside 0.064 to 64000 ( " + path + " ).\n"},
      {"{ \"width\": 64, \"height\": 48, \"focal_x\": 64001, \"focal_y\": 51, \"center_x\": 32, \"center_y\": 24, " +
           lens + " }",
       "ERROR:  Camera \"focal_x\" of 64001 is outside 0.064 to 64000 ( " + path + " ).\n"},
      {"{ " + valid + "\"center_x\": 1e308, \"center_y\": 24, " + lens + " }",
       "ERROR:  Camera \"center_x\" of 1e+308 is outside -64 to 128 ( " + path + " ).\n"},
      {"{ " + valid + "\"center_x\": 32, \"center_y\": -48.5, " + lens + " }",
       "ERROR:  Camera \"center_y\" of -48.5 is outside -48 to 96 ( " + path + " ).\n"},
  };
  for (const Case& c : cases) {
    const ReadResult result = readCameraText(dir, c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.output, c.expected) << c.text;
  }

  CameraIntrinsics camera;
  const std::string missing = dir.file("missing.json");
  EXPECT_EQ(printed([&] { EXPECT_FALSE(ReadCameraIntrinsicsFile(missing, camera)); }),
            "ERROR:  Could not read camera intrinsics ( " + missing + " ).\n");
}

TEST(CameraFile, ValuesOfTheFileAreKept) {
  ScratchDir dir;
  const ReadResult result = readCameraText(
      dir, "{ \"interface\": \"usb 3\", \"width\": 64, \"height\": 48, \"focal_x\": 50, \"focal_y\": 51, "
           "\"center_x\": 31.5, \"center_y\": 23.25, " +
               std::string(kIdentityLens) + " }");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.output, "");
  const CameraIntrinsics& camera = result.camera;
  EXPECT_EQ(camera.interface, "usb 3");
  EXPECT_EQ(camera.width, 64);
  EXPECT_EQ(camera.height, 48);
  EXPECT_EQ(camera.focal_x, 50.0);
  EXPECT_EQ(camera.focal_y, 51.0);
  EXPECT_EQ(camera.distort.type, DISTORT_DPOLY3);
  EXPECT_TRUE(camera.distort.clampR2);
}

TEST(CameraFile, UndistortedSizeGrowsWhileTheBorderStaysInside) {
  const std::string identity = kIdentityLens;
  struct Case {
    const char* what;
    std::string text;
    int32_t width, height;
    double centerX, centerY;
  };
  const Case cases[] = {
      // Every pixel of the distorted size maps onto itself, so the first pass
      // grows both sides; in the second, pixel 0 maps to -1.
      {"identity lens grows exactly once",
       "{ \"width\": 64, \"height\": 48, \"focal_x\": 50, \"focal_y\": 51, \"center_x\": 31.5, "
       "\"center_y\": 23.25, " + identity + " }",
       66, 50, 32.5, 24.25},
      // The file's centre is relative to an image 200 pixels wider: 500 - 100
      // = 400 in distorted pixels, then one growth step.
      {"undist_width of the file moves the centre first",
       "{ \"width\": 800, \"height\": 600, \"undist_width\": 1000, \"focal_x\": 700, \"focal_y\": 700, "
       "\"center_x\": 500, \"center_y\": 300, " + identity + " }",
       802, 602, 401.0, 301.0},
      // s = 1 + k3 = 0.2: every pixel of an image up to twice the size maps
      // well inside, so both sides grow each pass until the height passes
      // 2 * 30 in pass 16 (30 + 32 = 62, kept), where the width is 72.
      {"lens pulling inward stops past twice the size",
       "{ \"width\": 40, \"height\": 30, \"focal_x\": 20, \"focal_y\": 20, \"center_x\": 20, "
       "\"center_y\": 15, \"distort\": { \"type\": \"DISTORT_DPOLY3_SCALED\", \"coeffs\": [0, 0, 0, -0.8] } }",
       72, 62, 36.0, 31.0},
      // The f-theta lens keeps every normalised radius below pi/2. Along x
      // (focal 10, half width 20) nothing ever leaves, so the width grows
      // until it passes 80 (pass 20: 82). Along y (focal 14, half height 15)
      // the middle of row 0 lies at 15 - 14 atan((15 + k) / 14) in pass k:
      // 0.16 for k = 10, -0.08 for k = 11, so the height grows 11 times (52)
      // and stops while the width goes on.
      {"width and height grow independently",
       "{ \"width\": 40, \"height\": 30, \"focal_x\": 10, \"focal_y\": 14, \"center_x\": 20, "
       "\"center_y\": 15, \"distort\": { \"type\": \"DISTORT_FTHETA\", \"r2max\": 100 } }",
       82, 52, 41.0, 26.0},
      // A single column is scanned once per pass: it grows to 3, then pixel
      // 0 maps to 0.5 - 1.5 = -1.
      {"one pixel wide camera grows once",
       "{ \"width\": 1, \"height\": 5, \"focal_x\": 4, \"focal_y\": 4, \"center_x\": 0.5, "
       "\"center_y\": 2.5, " + identity + " }",
       3, 7, 1.5, 3.5},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const ReadResult result = readCameraText(dir, c.text);
    ASSERT_TRUE(result.ok) << c.what;
    EXPECT_EQ(result.camera.undist_width, c.width) << c.what;
    EXPECT_EQ(result.camera.undist_height, c.height) << c.what;
    EXPECT_EQ(result.camera.center_x, c.centerX) << c.what;
    EXPECT_EQ(result.camera.center_y, c.centerY) << c.what;
  }
}

TEST(UndistortedSize, SetAndResetKeepBothImagesCentred) {
  CameraIntrinsics camera;
  camera.width = 100;
  camera.height = 80;
  camera.undist_width = 120;
  camera.undist_height = 90;
  camera.center_x = 60.0;
  camera.center_y = 45.0;

  SetUndistortedSize(camera, 130, 91);
  EXPECT_EQ(camera.undist_width, 130);
  EXPECT_EQ(camera.undist_height, 91);
  EXPECT_EQ(camera.center_x, 65.0);
  EXPECT_EQ(camera.center_y, 45.5);

  ResetUndistortedSize(camera);
  EXPECT_EQ(camera.undist_width, 100);
  EXPECT_EQ(camera.undist_height, 80);
  EXPECT_EQ(camera.center_x, 50.0);
  EXPECT_EQ(camera.center_y, 40.0);  // 45.5 - (91 - 80) / 2

  // An undistorted height of 0 leaves the y centre where it is.
  camera.undist_height = 0;
  SetUndistortedSize(camera, 100, 60);
  EXPECT_EQ(camera.center_y, 40.0);
  EXPECT_EQ(camera.undist_height, 60);
}

}  // namespace
