/*
 * Carries out the command line's /undistort and /drawfov operations. Both read the camera file
 * through readOperationCamera, read the input image under size limits taken from the camera, and
 * finish through writeOutputImage, printing an ERROR line and returning false at the first step
 * that fails. Undistortion builds the fixed-point tables with undistort_setup, possibly while the
 * input decodes on another thread, then remaps the image through them. Field-of-view drawing finds
 * the principal point in whichever camera image the input's size matches and draws one labelled,
 * antialiased circle per angle.
 */
#include "camera/camera_operations.h"

#include "camera/camera_file.h"
#include "camera/undistort_maps.h"
#include "distortion/distort_point.h"
#include "support/image_files.h"
#include "support/ordered_jobs.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <limits>
#include <vector>

namespace tessel {

namespace {

// The first lines of both operations: the camera file, read into a default
// camera, and its undistorted size.
bool readOperationCamera(const std::string& cameraPath, CameraIntrinsics& camera) {
  std::printf("Reading camera intrinsics from:  %s\n", cameraPath.c_str());
  if (!ReadCameraIntrinsicsFile(cameraPath, camera)) return false;
  std::printf("Undistorted image size:  %d  %d\n", camera.undist_width, camera.undist_height);
  return true;
}

std::string unreadableInputLine(const std::string& inputPath) {
  return "ERROR:  Could not read input image ( " + inputPath + " ).";
}

bool writeOutputImage(const std::string& outputPath, const cv::Mat& image) {
  if (writeImageFile(outputPath, image)) return true;
  std::printf("ERROR:  Could not write outputimage ( %s ).\n", outputPath.c_str());
  return false;
}

// Truncation toward zero, saturated to the int range (NaN gives 0).
int truncToInt(double value) {
  // Both int limits are exactly representable as doubles, so the comparisons below are exact and
  // the final cast only sees in-range values.
  constexpr double kLow = static_cast<double>(std::numeric_limits<int>::min());
  constexpr double kHigh = static_cast<double>(std::numeric_limits<int>::max());
  // NaN is the only value unequal to itself; it is caught first because every later comparison
  // with it is false and the cast would then be undefined.
  if (!(value == value)) return 0;
  if (value <= kLow) return std::numeric_limits<int>::min();
  if (value >= kHigh) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

// Circle positions are drawn in fixed point with 4 fraction bits.
constexpr int kCircleShift = 4;
// Must equal 2 to the power kCircleShift: cx = 100.3 becomes 1604, which cv::circle reads as
// 100.25.
constexpr double kCircleScale = 16.0;

// Half of the field of view in radians, since the radius is f tan(F / 2): 90 degrees gives pi / 4,
// tan 1, and a radius of one focal length.
constexpr double kHalfAngleRadiansPerDegree = 0.008726646259971648;  // pi / 360
constexpr int kLabelFont = cv::FONT_HERSHEY_DUPLEX;
constexpr double kLabelScale = 0.5;

void drawFovCircle(cv::Mat& image, int degrees, double cx, double cy, double radius) {
  const cv::Point center(truncToInt(cx * kCircleScale), truncToInt(cy * kCircleScale));
  cv::circle(image, center, truncToInt(radius * kCircleScale), cv::Scalar(0, 255, 0, 255), 1, cv::LINE_AA,
             kCircleShift);
  char label[16];
  std::snprintf(label, sizeof(label), "%d", degrees);
  int baseline = 0;
  const int labelWidth = cv::getTextSize(label, kLabelFont, kLabelScale, 1, &baseline).width;
  // labelWidth / 2 is integer division; the label is centred under the circle, 15 pixels below its
  // lowest point, e.g. cx 320 and width 21 give x 310.
  const cv::Point origin(truncToInt(cx - labelWidth / 2), truncToInt(cy + radius + 15.0));
  cv::putText(image, label, origin, kLabelFont, kLabelScale, cv::Scalar(255, 100, 100, 255), 1, cv::LINE_AA, false);
}

}  // namespace

bool runUndistortOperation(const std::string& cameraPath, const std::string& inputPath,
                           const std::string& outputPath) {
  CameraIntrinsics camera;
  if (!readOperationCamera(cameraPath, camera)) return false;
  const ImageLimits limits = exactImageSize(camera.width, camera.height);
  // With more than one thread the input is read on a thread of its own while
  // the tables are made on the image library's: decoding is one thread's
  // work. The messages are those of making the tables first.
  const auto readInput = [&] { return readImage(inputPath, cv::IMREAD_COLOR, limits); };
  std::future<ImageRead> reading = startOnThreadOfItsOwn(readInput);
  const UndistortMaps maps = undistort_setup(camera, camera.undist_width, camera.undist_height);
  // When the future is invalid the input is read here, after the tables, and only if they were
  // made; otherwise an empty ImageRead is used, since the tables' error is the one reported.
  const ImageRead read = reading.valid() ? reading.get() : maps.empty() ? ImageRead() : readInput();
  // Tested before the read outcome so that a table failure is the message printed, as when the
  // tables are made first.
  if (maps.empty()) {
    std::printf("ERROR:  Could not allocate undistortion tables of %d x %d pixels.\n", camera.undist_width,
                camera.undist_height);
    return false;
  }
  if (read.outcome != ImageReadOutcome::kRead) {
    printImageNotRead(read, unreadableInputLine(inputPath), "Input image", inputPath, limits);
    return false;
  }
  const cv::Mat& input = read.image;
  const cv::Mat output = undistort_have_setup(input, maps);
  if (output.empty()) {
    std::printf("ERROR:  Could not undistort input image ( %s ).\n", inputPath.c_str());
    return false;
  }
  return writeOutputImage(outputPath, output);
}

bool runDrawFovOperation(int32_t degrees, const std::string& cameraPath, const std::string& inputPath,
                         const std::string& outputPath) {
  // A circle needs a non-negative radius f tan(F / 2): F in [0, 180).
  if (degrees < 0 || degrees >= 180) {
    std::printf("ERROR:  Field of view %d is out of range (0 to 179 degrees).\n", degrees);
    return false;
  }
  CameraIntrinsics camera;
  if (!readOperationCamera(cameraPath, camera)) return false;
  // Either the distorted or the undistorted image, which is the larger.
  const ImageLimits limits = imageSizeAtMost(camera.undist_width, camera.undist_height);
  ImageRead read = readImage(inputPath, cv::IMREAD_COLOR, limits);
  // Only an unreadable image stops here; any other outcome goes on to the size test below, which
  // refuses an image of neither camera size.
  if (read.outcome == ImageReadOutcome::kUnreadable) {
    printImageNotRead(read, unreadableInputLine(inputPath), "Input image", inputPath, limits);
    return false;
  }
  cv::Mat& image = read.image;

  // When both sizes are equal the image is taken as distorted, so the centre is converted and the
  // radius passes through the lens model.
  const bool distorted = image.cols == camera.width && image.rows == camera.height;
  const bool undistorted = image.cols == camera.undist_width && image.rows == camera.undist_height;
  if (!distorted && !undistorted) {
    std::printf("ERROR:  Image dimensions don't match camera distorted or undistorted dimensions.\n");
    return false;
  }
  // One focal length for a circle: the mean of the two axes.
  const double focal = (camera.focal_x + camera.focal_y) / 2.0;
  const double cx = distorted ? distortedCenterX(camera) : camera.center_x;
  const double cy = distorted ? distortedCenterY(camera) : camera.center_y;

  std::vector<int> angles;
  if (degrees == 0) {
    // Seven circles: 70, 80, ... 130 degrees.
    for (int angle = 70; angle <= 130; angle += 10) angles.push_back(angle);
  } else {
    angles.push_back(degrees);
  }
  try {
    for (int angle : angles) {
      const double t = std::tan(angle * kHalfAngleRadiansPerDegree);
      double radius = focal * t;
      if (distorted) {
        // The ray at half the angle meets the normalised plane at (t, 0); the lens model moves it
        // to (xd, yd), and focal * xd is the circle's radius in the distorted image.
        double xd = t;
        double yd = 0.0;
        DistortPoint(camera.distort, xd, yd);
        radius = focal * xd;
      }
      drawFovCircle(image, angle, cx, cy, radius);
    }
  } catch (const std::exception&) {
    // The lens model can fold back and give a negative radius.
    std::printf("ERROR:  Could not draw the field of view circles ( %s ).\n", outputPath.c_str());
    return false;
  }
  return writeOutputImage(outputPath, image);
}

}  // namespace tessel
