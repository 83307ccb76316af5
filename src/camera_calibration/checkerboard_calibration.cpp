#include "camera_calibration/checkerboard_calibration.h"

#include "camera_calibration/lens_from_opencv.h"

#include <opencv2/calib3d.hpp>

#include <cmath>

namespace tessel {

namespace {

// The order of the image library's intrinsic standard deviations.
enum IntrinsicSlot { kFx = 0, kFy = 1, kCx = 2, kCy = 3, kFirstCoefficient = 4 };
constexpr int kK3Slot = 4;

// Starting focal lengths beside the library's own guess, as shares of the
// image diagonal: a wide, strongly distorting lens is reached from below.
constexpr double kStartFocalShares[] = {0.25, 0.35};

// A fit is started again from its result (the library then places every
// board anew with the better camera) while that lowers the error by more
// than this share, at most kMaxRestarts times.
constexpr double kRestartGain = 0.01;
constexpr int kMaxRestarts = 4;

// The library's iterations stop after this many or once the parameters
// change by less than this share.
constexpr int kMaxIterations = 200;
constexpr double kParameterChange = 1e-10;

struct CornerSets {
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  cv::Size size;
  size_t corners = 0;
};

struct LibraryFit {
  cv::Matx33d cameraMatrix = cv::Matx33d::eye();
  cv::Mat distortion = cv::Mat::zeros(kLensModelOpenCVCoefficients, 1, CV_64F);
  cv::Mat sdIntrinsics;
  cv::Mat perViewErrors;
  double rms = 0.0;
  bool ok = false;
};

// One run of the library's calibration from `fit` (its camera is the start
// when `flags` asks for the intrinsic guess); false with the reason when it
// throws or ends anywhere but at finite numbers.
bool runLibraryFit(const CornerSets& sets, int flags, LibraryFit& fit, std::string& error) {
  std::vector<cv::Mat> rotations, translations;
  cv::Mat sdExtrinsics;
  try {
    fit.rms = cv::calibrateCamera(sets.object, sets.image, sets.size, fit.cameraMatrix, fit.distortion, rotations,
                                  translations, fit.sdIntrinsics, sdExtrinsics, fit.perViewErrors, flags,
                                  cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, kMaxIterations,
                                                   kParameterChange));
  } catch (const cv::Exception& e) {
    error = "the camera calibration failed: " + e.err;
    return fit.ok = false;
  }
  fit.ok = std::isfinite(fit.rms);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) fit.ok = fit.ok && std::isfinite(fit.cameraMatrix(i, j));
  }
  for (int k = 0; k < kLensModelOpenCVCoefficients; ++k) fit.ok = fit.ok && std::isfinite(fit.distortion.at<double>(k));
  if (!fit.ok) error = "the camera calibration did not converge";
  return fit.ok;
}

// The fit with k3 held at 0 from the best of the starting points.
bool fitWithoutK3(const CornerSets& sets, LibraryFit& best, std::string& error) {
  const double diagonal = std::hypot(sets.size.width, sets.size.height);
  std::vector<cv::Matx33d> starts;
  starts.push_back(cv::Matx33d::zeros());  // the library's own guess
  for (double share : kStartFocalShares) {
    const double f = share * diagonal;
    starts.emplace_back(f, 0, 0.5 * (sets.size.width - 1), 0, f, 0.5 * (sets.size.height - 1), 0, 0, 1);
  }
  best = LibraryFit();
  for (const cv::Matx33d& start : starts) {
    LibraryFit fit;
    const bool ownGuess = start(2, 2) == 0.0;
    if (!ownGuess) fit.cameraMatrix = start;
    const int flags = cv::CALIB_FIX_K3 | (ownGuess ? 0 : cv::CALIB_USE_INTRINSIC_GUESS);
    if (!runLibraryFit(sets, flags, fit, error)) continue;
    for (int restart = 0; restart < kMaxRestarts; ++restart) {
      LibraryFit again = fit;
      again.distortion = fit.distortion.clone();
      if (!runLibraryFit(sets, cv::CALIB_FIX_K3 | cv::CALIB_USE_INTRINSIC_GUESS, again, error)) break;
      const bool gained = again.rms < (1.0 - kRestartGain) * fit.rms;
      if (again.rms < fit.rms) fit = again;
      if (!gained) break;
    }
    if (!best.ok || fit.rms < best.rms) best = fit;
  }
  return best.ok;
}

}  // namespace

bool calibrateFromBoardPhotos(const std::vector<BoardPhoto>& photos, const BoardGeometry& board,
                              CheckerboardCalibration& result, std::string& error) {
  CornerSets sets;
  const std::vector<cv::Point3f> object = boardObjectPoints(board);
  for (const BoardPhoto& photo : photos) {
    if (!photo.used) continue;
    sets.object.push_back(object);
    sets.image.push_back(photo.corners);
    sets.size = photo.size;
    sets.corners += photo.corners.size();
  }
  if (sets.image.size() < kMinCalibrationPhotos) {
    error = "the board was found in " + std::to_string(sets.image.size()) + " photograph" +
            (sets.image.size() == 1 ? "" : "s") + "; the calibration needs at least " +
            std::to_string(kMinCalibrationPhotos);
    return false;
  }
  LibraryFit withoutK3;
  if (!fitWithoutK3(sets, withoutK3, error)) return false;
  LibraryFit withK3 = withoutK3;
  withK3.distortion = withoutK3.distortion.clone();
  if (!runLibraryFit(sets, cv::CALIB_USE_INTRINSIC_GUESS, withK3, error)) return false;

  // The F-test of the one added parameter on the corners' residuals: two
  // per corner, less the intrinsics and six per photograph.
  const double residuals = 2.0 * static_cast<double>(sets.corners);
  const double parameters = 4.0 + kLensModelOpenCVCoefficients + 6.0 * static_cast<double>(sets.image.size());
  const double freedom = residuals - parameters;
  const double sumWithout = withoutK3.rms * withoutK3.rms * static_cast<double>(sets.corners);
  const double sumWith = withK3.rms * withK3.rms * static_cast<double>(sets.corners);
  LensOrderChoice& order = result.lensOrder;
  order.rmsWithoutK3 = withoutK3.rms;
  order.rmsWithK3 = withK3.rms;
  order.fStatistic = freedom > 0.0 && sumWith > 0.0 ? (sumWithout - sumWith) / (sumWith / freedom) : 0.0;
  order.k3Fitted = order.fStatistic > kK3CriticalF;
  const LibraryFit& chosen = order.k3Fitted ? withK3 : withoutK3;

  const cv::Mat coefficients = chosen.distortion.reshape(1, 1);
  if (coefficients.total() < static_cast<size_t>(kLensModelOpenCVCoefficients) ||
      chosen.sdIntrinsics.total() < static_cast<size_t>(kFirstCoefficient + kLensModelOpenCVCoefficients)) {
    error = "the camera calibration gave fewer parameters than asked for";
    return false;
  }
  result.rms = chosen.rms;
  result.camera =
      cameraFromOpenCV(chosen.cameraMatrix, coefficients.ptr<double>(), kLensModelOpenCVCoefficients, sets.size);
  CameraStandardDeviations& sd = result.camera.standard_deviations;
  const double* s = chosen.sdIntrinsics.ptr<double>();
  sd.present = true;
  sd.focal_x = s[kFx];
  sd.focal_y = s[kFy];
  sd.center_x = s[kCx];
  sd.center_y = s[kCy];
  sd.coeffs.assign(s + kFirstCoefficient, s + kFirstCoefficient + kLensModelOpenCVCoefficients);
  if (!order.k3Fitted) sd.coeffs[kK3Slot] = 0.0;
  result.photoRms.assign(chosen.perViewErrors.begin<double>(), chosen.perViewErrors.end<double>());
  return true;
}

}  // namespace tessel
