/*
 * Converts between the image library's camera matrix and five distortion coefficients and
 * CameraIntrinsics, copying the focal lengths and the principal point unchanged.
 */
#include "camera_calibration/lens_from_opencv.h"

namespace tessel {

CameraIntrinsics cameraFromOpenCV(const cv::Matx33d& cameraMatrix, const double* coefficients, int count,
                                  cv::Size size) {
  CameraIntrinsics camera;
  camera.width = size.width;
  camera.height = size.height;
  camera.undist_width = size.width;
  camera.undist_height = size.height;
  camera.focal_x = cameraMatrix(0, 0);
  camera.focal_y = cameraMatrix(1, 1);
  camera.center_x = cameraMatrix(0, 2);
  camera.center_y = cameraMatrix(1, 2);
  camera.distort.type = DISTORT_POLY3_TANGENT;
  // Only the first min(count, 5) slots are written; with count 4, k3 keeps whatever the camera
  // holds by default.
  for (int i = 0; i < count && i < kLensModelOpenCVCoefficients; ++i) camera.distort.coeffs[i] = coefficients[i];
  return camera;
}

cv::Matx33d openCVCameraMatrix(const CameraIntrinsics& camera) {
  return cv::Matx33d(camera.focal_x, 0.0, distortedCenterX(camera), 0.0, camera.focal_y, distortedCenterY(camera),
                     0.0, 0.0, 1.0);
}

cv::Vec<double, 5> openCVDistortion(const CameraIntrinsics& camera) {
  const double* k = camera.distort.coeffs;
  // k3 is passed on only for a DISTORT_POLY3_TANGENT lens; any other type gives 0 in that slot.
  return cv::Vec<double, 5>(k[0], k[1], k[2], k[3], camera.distort.type == DISTORT_POLY3_TANGENT ? k[4] : 0.0);
}

}  // namespace tessel
