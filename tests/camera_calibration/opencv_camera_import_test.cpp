// Importing the image library's calibration files: the three storage forms
// as the library writes them, and every camera tessel cannot represent
// refused with its reason.
#include "camera_calibration/opencv_camera_import.h"

#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <opencv2/core/persistence.hpp>

#include <functional>

using namespace tessel;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// What the library's calibration sample writes, through the library.
void writeLibraryFile(const std::string& path, const cv::Mat& matrix, const cv::Mat& coefficients, int width = 1280,
                      int height = 720) {
  // cv::FileStorage picks the storage form from the path's extension (.yml or .yaml, .xml, .json),
  // so this one writer yields every form the first case table names; the file is completed when
  // storage is destroyed as the function returns.
  cv::FileStorage storage(path, cv::FileStorage::WRITE);
  // The keys around the calibration are not tessel's own, so a passing import shows the importer
  // accepts a file that also holds calibration_time and avg_reprojection_error.
  storage << "calibration_time" << "today";
  storage << "image_width" << width;
  storage << "image_height" << height;
  storage << "camera_matrix" << matrix;
  storage << "distortion_coefficients" << coefficients;
  storage << "avg_reprojection_error" << 0.21;
}

cv::Mat cameraMatrix(double skew = 0.0) {
  return (cv::Mat_<double>(3, 3) << 900.5, skew, 641.25, 0, 901.75, 359.5, 0, 0, 1);
}

// Fills the library's order k1, k2, p1, p2, k3 and leaves every later slot zero; nonZeroExtra sets
// one index to 0.004, so coefficients(8, 5) puts 0.004 in k4 and the import must refuse it naming
// "k4 = 0.004".
cv::Mat coefficients(int count, int nonZeroExtra = -1) {
  cv::Mat c = cv::Mat::zeros(count, 1, CV_64F);
  const double first[5] = {-0.31, 0.12, 0.0011, -0.0007, -0.02};
  // Stopping at count as well as at 5 lets count 4 produce a file with no k3 at all.
  for (int i = 0; i < count && i < 5; ++i) c.at<double>(i) = first[i];
  if (nonZeroExtra >= 0) c.at<double>(nonZeroExtra) = 0.004;
  return c;
}

// 4, 5, 8, 12 and 14 coefficients are all accepted, provided every value past k3 is zero.
TEST(OpenCVCameraImport, ReadsEveryStorageFormAndCoefficientCount) {
  struct Case {
    const char* name;
    int count;
  };
  // camera.xml appears twice, but each pass makes its own ScratchDir, so the files never meet.
  const Case cases[] = {{"camera.yml", 5}, {"camera.xml", 8}, {"camera.json", 14}, {"camera.yaml", 4},
                        {"camera.xml", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.count) + " coefficients");
    ScratchDir dir;
    writeLibraryFile(dir.file(c.name), cameraMatrix(), coefficients(c.count));
    CameraIntrinsics camera;
    std::string error;
    ASSERT_TRUE(importOpenCVCamera(dir.file(c.name), camera, error)) << error;
    EXPECT_EQ(camera.width, 1280);
    EXPECT_EQ(camera.height, 720);
    EXPECT_EQ(camera.focal_x, 900.5);
    EXPECT_EQ(camera.focal_y, 901.75);
    EXPECT_EQ(camera.center_x, 641.25);
    EXPECT_EQ(camera.center_y, 359.5);
    EXPECT_EQ(camera.distort.type, DISTORT_POLY3_TANGENT);
    EXPECT_EQ(camera.distort.coeffs[0], -0.31);
    EXPECT_EQ(camera.distort.coeffs[1], 0.12);
    EXPECT_EQ(camera.distort.coeffs[2], 0.0011);
    EXPECT_EQ(camera.distort.coeffs[3], -0.0007);
    // A 4-value file has no k3, so it is read as 0 rather than as -0.02.
    EXPECT_EQ(camera.distort.coeffs[4], c.count == 4 ? 0.0 : -0.02);
    // A sixth slot exists in coeffs and must stay zero for this lens type.
    EXPECT_EQ(camera.distort.coeffs[5], 0.0);
  }
}

// Each case writes one bad file; the import must fail and its error must contain the reason text,
// which for extra coefficients names the first non-zero one and its value.
TEST(OpenCVCameraImport, RefusesWhatItCannotRepresentOrRead) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> write;
    const char* reason;  // part of the error
  };
  const Case cases[] = {
      {"rational k4", [](const std::string& p) { writeLibraryFile(p, cameraMatrix(), coefficients(8, 5)); },
       "uses k4 = 0.004"},
      {"thin prism s2", [](const std::string& p) { writeLibraryFile(p, cameraMatrix(), coefficients(12, 9)); },
       "uses s2 = 0.004"},
      {"tilt ty", [](const std::string& p) { writeLibraryFile(p, cameraMatrix(), coefficients(14, 13)); },
       "uses ty = 0.004"},
      {"skew", [](const std::string& p) { writeLibraryFile(p, cameraMatrix(0.5), coefficients(5)); },
       "skew of 0.5"},
      {"six coefficients", [](const std::string& p) { writeLibraryFile(p, cameraMatrix(), coefficients(6)); },
       "holds 6 values"},
      {"2 x 3 matrix",
       [](const std::string& p) { writeLibraryFile(p, cameraMatrix().rowRange(0, 2), coefficients(5)); },
       "is 2 x 3"},
      {"zero width", [](const std::string& p) { writeLibraryFile(p, cameraMatrix(), coefficients(5), 0); },
       "\"image_width\" is not a whole number"},
      {"no matrix", [](const std::string& p) { writeBytes(p, "%YAML:1.0\n---\nimage_width: 4\nimage_height: 3\n"); },
       "holds no \"camera_matrix\""},
      {"broken YAML", [](const std::string& p) { writeBytes(p, "%YAML:1.0\n---\nimage_width: [4\n"); },
       "the image library cannot read it"},
      {"not storage at all", [](const std::string& p) { writeBytes(p, "hello"); }, "cannot read it"},
      {"empty", [](const std::string& p) { writeBytes(p, ""); }, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // Every case uses the .yml name, so the raw bytes written by writeBytes are read as YAML
    // storage.
    const std::string path = dir.file("camera.yml");
    c.write(path);
    CameraIntrinsics camera;
    std::string error;
    EXPECT_FALSE(importOpenCVCamera(path, camera, error));
    // Only a substring is required, so the error may carry more around the reason.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::string error;
  CameraIntrinsics camera;
  // A path that cannot be opened gives this exact message and nothing more.
  EXPECT_FALSE(importOpenCVCamera("/nonexistent/camera.yml", camera, error));
  EXPECT_EQ(error, "it cannot be read");
}

}  // namespace
