#include "camera_calibration/checkerboard_calibration.h"

#include "camera_calibration/lens_from_opencv.h"

#include <opencv2/calib3d.hpp>

#include <cmath>

namespace tessel {

namespace {

// The order of the image library's intrinsic standard deviations.
enum IntrinsicSlot { kFx = 0, kFy = 1, kCx = 2, kCy = 3, kFirstCoefficient = 4 };

}  // namespace

bool calibrateFromBoardPhotos(const std::vector<BoardPhoto>& photos, const BoardGeometry& board,
                              CheckerboardCalibration& result, std::string& error) {
  std::vector<std::vector<cv::Point3f>> objectPoints;
  std::vector<std::vector<cv::Point2f>> imagePoints;
  cv::Size size;
  const std::vector<cv::Point3f> object = boardObjectPoints(board);
  for (const BoardPhoto& photo : photos) {
    if (!photo.used) continue;
    objectPoints.push_back(object);
    imagePoints.push_back(photo.corners);
    size = photo.size;
  }
  if (imagePoints.size() < kMinCalibrationPhotos) {
    error = "the board was found in " + std::to_string(imagePoints.size()) + " photograph" +
            (imagePoints.size() == 1 ? "" : "s") + "; the calibration needs at least " +
            std::to_string(kMinCalibrationPhotos);
    return false;
  }
  cv::Matx33d cameraMatrix = cv::Matx33d::eye();
  cv::Mat distortion = cv::Mat::zeros(kLensModelOpenCVCoefficients, 1, CV_64F);
  std::vector<cv::Mat> rotations, translations;
  cv::Mat sdIntrinsics, sdExtrinsics, perViewErrors;
  try {
    result.rms = cv::calibrateCamera(objectPoints, imagePoints, size, cameraMatrix, distortion, rotations,
                                     translations, sdIntrinsics, sdExtrinsics, perViewErrors, 0,
                                     cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 200,
                                                      1e-15));
  } catch (const cv::Exception& e) {
    error = "the camera calibration failed: " + e.err;
    return false;
  }
  const cv::Mat coefficients = distortion.reshape(1, 1);
  if (coefficients.total() < static_cast<size_t>(kLensModelOpenCVCoefficients) ||
      sdIntrinsics.total() < static_cast<size_t>(kFirstCoefficient + kLensModelOpenCVCoefficients)) {
    error = "the camera calibration gave fewer parameters than asked for";
    return false;
  }
  result.camera = cameraFromOpenCV(cameraMatrix, coefficients.ptr<double>(), kLensModelOpenCVCoefficients, size);
  CameraStandardDeviations& sd = result.camera.standard_deviations;
  const double* s = sdIntrinsics.ptr<double>();
  sd.present = true;
  sd.focal_x = s[kFx];
  sd.focal_y = s[kFy];
  sd.center_x = s[kCx];
  sd.center_y = s[kCy];
  sd.coeffs.assign(s + kFirstCoefficient, s + kFirstCoefficient + kLensModelOpenCVCoefficients);
  result.photoRms.assign(perViewErrors.begin<double>(), perViewErrors.end<double>());
  for (double value : {cameraMatrix(0, 0), cameraMatrix(1, 1), cameraMatrix(0, 2), cameraMatrix(1, 2), result.rms}) {
    if (!std::isfinite(value)) {
      error = "the camera calibration did not converge";
      return false;
    }
  }
  return true;
}

}  // namespace tessel
