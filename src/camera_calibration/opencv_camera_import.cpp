/*
 * Reads a camera calibration in the image library's file-storage form and turns it into a
 * CameraIntrinsics, refusing what the lens model cannot hold. importOpenCVCamera checks that the
 * path is a regular file no larger than kMaxImportFileBytes, reads it into memory and opens it as
 * storage. importFromStorage then reads the sizes, the matrix and the coefficients in that order,
 * validates each, and hands them to cameraFromOpenCV. Each refusal puts a reason about the file
 * into `error`.
 */
#include "camera_calibration/opencv_camera_import.h"

#include "camera/camera_file.h"
#include "camera_calibration/lens_from_opencv.h"
#include "support/text_files.h"

#include <opencv2/core/persistence.hpp>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace tessel {

namespace {

// Names of coefficients six to fourteen in the library's order, indexed from k4 as i -
// kLensModelOpenCVCoefficients.
const char* const kExtraCoefficientNames[9] = {"k4", "k5", "k6", "s1", "s2", "s3", "s4", "tx", "ty"};

bool readMatrix(const cv::FileStorage& storage, const char* key, cv::Mat& matrix, std::string& error) {
  const cv::FileNode node = storage[key];
  if (node.empty() || node.isNone()) {
    error = std::string("it holds no \"") + key + "\"";
    return false;
  }
  cv::Mat read;
  node >> read;
  // Multi-channel data is refused so that the element-wise reads later see one number per element.
  if (read.empty() || read.channels() != 1) {
    error = std::string("\"") + key + "\" is not a matrix of numbers";
    return false;
  }
  // Converted to double so that the later ptr<double>() reads hold whatever numeric type the file
  // stored.
  read.convertTo(matrix, CV_64F);
  return true;
}

bool readSide(const cv::FileStorage& storage, const char* key, int32_t& side, std::string& error) {
  const cv::FileNode node = storage[key];
  if (!node.isInt() && !node.isReal()) {
    error = std::string("it holds no number \"") + key + "\"";
    return false;
  }
  const double value = static_cast<double>(node);
  // The negated range test also refuses NaN; a value of 640.5 fails the whole-number test.
  if (!(value >= 1.0 && value <= kMaxCameraImageSide) || value != std::floor(value)) {
    error = std::string("\"") + key + "\" is not a whole number of 1 to " + std::to_string(kMaxCameraImageSide);
    return false;
  }
  side = static_cast<int32_t>(value);
  return true;
}

std::string number(double value) {
  char text[32];
  // %.6g keeps messages short: 0.000123456789 prints as 0.000123457.
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

bool importFromStorage(const cv::FileStorage& storage, CameraIntrinsics& camera, std::string& error) {
  int32_t width = 0, height = 0;
  if (!readSide(storage, "image_width", width, error) || !readSide(storage, "image_height", height, error)) {
    return false;
  }
  cv::Mat matrix, coefficients;
  if (!readMatrix(storage, "camera_matrix", matrix, error) ||
      !readMatrix(storage, "distortion_coefficients", coefficients, error)) {
    return false;
  }
  if (matrix.rows != 3 || matrix.cols != 3) {
    error = "\"camera_matrix\" is " + std::to_string(matrix.rows) + " x " + std::to_string(matrix.cols) +
            ", not 3 x 3";
    return false;
  }
  // Built from the nine doubles row by row, which the freshly converted matrix holds contiguously.
  const cv::Matx33d k(matrix.ptr<double>());
  for (int i = 0; i < 9; ++i) {
    if (!std::isfinite(k.val[i])) {
      error = "\"camera_matrix\" holds a value that is not a number";
      return false;
    }
  }
  // The skew is tested apart from the other zeros so that its value can be reported.
  if (k(0, 1) != 0.0) {
    error = "the camera matrix has a skew of " + number(k(0, 1)) + "; tessel's camera has none";
    return false;
  }
  if (k(1, 0) != 0.0 || k(2, 0) != 0.0 || k(2, 1) != 0.0 || k(2, 2) != 1.0) {
    error = "the camera matrix is not of the form (fx 0 cx; 0 fy cy; 0 0 1)";
    return false;
  }
  if (!(k(0, 0) > 0.0) || !(k(1, 1) > 0.0)) {
    error = "the camera matrix has a focal length that is not positive";
    return false;
  }
  // A row or column of 4, 5, 8, 12 or 14 values; a 2 x 2 matrix of four values fails the shape
  // test.
  const int count = static_cast<int>(coefficients.total());
  if ((coefficients.rows != 1 && coefficients.cols != 1) ||
      (count != 4 && count != 5 && count != 8 && count != 12 && count != 14)) {
    error = "\"distortion_coefficients\" holds " + std::to_string(count) +
            " values; the image library's models have 4, 5, 8, 12 or 14";
    return false;
  }
  const double* c = coefficients.ptr<double>();
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(c[i])) {
      error = "\"distortion_coefficients\" holds a value that is not a number";
      return false;
    }
  }
  std::string extras;
  // Every coefficient after k3 must be zero; a 4- or 5-value file skips this loop. Example: 8
  // values with k4 = 0.1 give "k4 = 0.1".
  for (int i = kLensModelOpenCVCoefficients; i < count; ++i) {
    if (c[i] != 0.0) {
      extras += (extras.empty() ? "" : ", ") + std::string(kExtraCoefficientNames[i - kLensModelOpenCVCoefficients]) +
                " = " + number(c[i]);
    }
  }
  if (!extras.empty()) {
    error = "its " + std::to_string(count) + "-coefficient lens model uses " + extras +
            "; tessel's lens model holds k1, k2, p1, p2 and k3 only, so it cannot represent this camera";
    return false;
  }
  // count may be 4; cameraFromOpenCV writes only the slots it is given.
  camera = cameraFromOpenCV(k, c, count, cv::Size(width, height));
  // Only an exact 0 in either coordinate is tested here.
  if (camera.center_x == 0.0 || camera.center_y == 0.0) {
    error = "its principal point lies on the image's edge, which tessel's camera file cannot hold";
    return false;
  }
  return true;
}

}  // namespace

bool importOpenCVCamera(const std::string& path, CameraIntrinsics& camera, std::string& error) {
  struct stat status;
  // stat refuses missing paths and anything but a regular file before any read, and gives the size
  // for the limit check.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "it cannot be read";
    return false;
  }
  if (static_cast<uint64_t>(status.st_size) > kMaxImportFileBytes) {
    error = "it is larger than " + std::to_string(kMaxImportFileBytes) + " bytes";
    return false;
  }
  // An empty result covers both an empty file and a failed read, as the message says.
  const std::string text = readTextFile(path);
  if (text.empty()) {
    error = "it is empty or cannot be read";
    return false;
  }
  try {
    // With MEMORY the library parses `text` itself as the contents, so the format is recognised
    // from the text, not from a file name.
    cv::FileStorage storage(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    if (!storage.isOpened()) {
      error = "it is not YAML, XML or JSON of the image library's file storage";
      return false;
    }
    return importFromStorage(storage, camera, error);
  } catch (const cv::Exception& e) {
    error = "the image library cannot read it: " + e.err;
    return false;
  }
}

}  // namespace tessel
