#include "camera_calibration/board_corners.h"

#include "camera_calibration/lens_from_opencv.h"
#include "support/image_files.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// The library's refinement runs first, over a window reaching almost to the
// next corner: it brings the detector's corners to within a few hundredths
// of a pixel.
constexpr double kRefineWindowShare = 0.45;
// The largest side the detector is given; larger photographs are brought
// down to it for the detection alone.
constexpr int kDetectionSide = 1280;
constexpr int kMinRefineHalfWindow = 2;
constexpr int kMaxRefineHalfWindow = 15;

// The final refinement weighs each pixel by a Gaussian of its distance from
// the corner, cut off at three standard deviations; the cut-off stays this
// many pixels short of the nearest line of the grid that does not pass
// through the corner, and is at most kMaxSaddleRadius.
constexpr double kSaddleClearance = 3.0;
constexpr double kMinSaddleRadius = 2.0;
constexpr double kMaxSaddleRadius = 36.0;
constexpr int kSaddleIterations = 50;
// A fit that lands farther than this from the library's corner has been led
// astray (by clutter beside the board, say), and the library's corner stays.
constexpr double kMaxSaddleShift = 1.0;
constexpr double kSaddleConvergence = 1e-6;

double shortestCornerSpacing(const std::vector<cv::Point2f>& corners, const BoardGeometry& board) {
  double shortest = 1e30;
  for (int32_t j = 0; j < board.rows; ++j) {
    for (int32_t i = 0; i < board.columns; ++i) {
      const size_t k = static_cast<size_t>(j) * board.columns + i;
      if (i + 1 < board.columns) shortest = std::min(shortest, cv::norm(corners[k] - corners[k + 1]));
      if (j + 1 < board.rows) shortest = std::min(shortest, cv::norm(corners[k] - corners[k + board.columns]));
    }
  }
  return shortest;
}

// How far from corner (i, j) the nearest grid line lies that does not pass
// through it: a neighbour along one grid direction lies on a line of the
// other direction, at the neighbour's distance from the corner's own line
// of that direction.
double clearRadius(const std::vector<cv::Point2f>& corners, const BoardGeometry& board, int32_t i, int32_t j) {
  const auto at = [&](int32_t a, int32_t b) {
    return cv::Point2d(corners[static_cast<size_t>(b) * board.columns + a]);
  };
  const cv::Point2d c = at(i, j);
  const cv::Point2d along = i + 1 < board.columns ? at(i + 1, j) - c : c - at(i - 1, j);
  const cv::Point2d down = j + 1 < board.rows ? at(i, j + 1) - c : c - at(i, j - 1);
  const double alongLength = cv::norm(along), downLength = cv::norm(down);
  double clear = 1e30;
  for (int32_t d = -1; d <= 1; d += 2) {
    if (i + d >= 0 && i + d < board.columns) {
      const cv::Point2d e = at(i + d, j) - c;
      clear = std::min(clear, std::abs(e.x * down.y - e.y * down.x) / downLength);
    }
    if (j + d >= 0 && j + d < board.rows) {
      const cv::Point2d e = at(i, j + d) - c;
      clear = std::min(clear, std::abs(e.x * along.y - e.y * along.x) / alongLength);
    }
  }
  return clear;
}

// The point where the lines along the image gradients in the window meet,
// in the least-squares sense: sum w g g^T (p - q) = 0 over the pixels q,
// with the gradients g taken at the pixels themselves. Unlike the library's
// refinement it never resamples the image, whose bilinear interpolation
// pulls corners towards pixel centres by a few hundredths of a pixel; the
// window follows the estimate until it settles. False when the gradients do
// not pin a point down or the window leaves the image.
// The pixels and gradients around a corner, allocated once for the largest
// window and shared by the corners of a photograph.
struct SaddleScratch {
  static constexpr int kSide = 2 * (static_cast<int>(kMaxSaddleRadius) + 3) + 3;
  cv::Mat pixels = cv::Mat(kSide, kSide, CV_32F);
  cv::Mat gx = cv::Mat(kSide, kSide, CV_32F);
  cv::Mat gy = cv::Mat(kSide, kSide, CV_32F);
  // Through a lens: each pixel's undistorted position.
  cv::Mat ux = cv::Mat(kSide, kSide, CV_64F);
  cv::Mat uy = cv::Mat(kSide, kSide, CV_64F);
};

// The lens of a calibrated camera (the image library's five coefficients)
// as a map between sensor pixels and undistorted pixels, which share the
// focal lengths and the principal point: in undistorted pixels the board's
// edges are straight.
struct LensMap {
  double fx, fy, cx, cy;
  double k1, k2, p1, p2, k3;

  // The sensor pixel of undistorted pixel (ux, uy), with the Jacobian
  // d(sensor) / d(undistorted).
  void distort(double ux, double uy, double& sx, double& sy, double jacobian[4]) const {
    const double x = (ux - cx) / fx, y = (uy - cy) / fy;
    const double r2 = x * x + y * y;
    const double radial = 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3));
    const double dRadial = k1 + r2 * (2.0 * k2 + 3.0 * k3 * r2);  // d radial / d r2
    const double xd = x * radial + 2.0 * p1 * x * y + p2 * (r2 + 2.0 * x * x);
    const double yd = y * radial + p1 * (r2 + 2.0 * y * y) + 2.0 * p2 * x * y;
    const double dxdx = radial + 2.0 * x * x * dRadial + 2.0 * p1 * y + 6.0 * p2 * x;
    const double dxdy = 2.0 * x * y * dRadial + 2.0 * p1 * x + 2.0 * p2 * y;
    const double dydx = 2.0 * x * y * dRadial + 2.0 * p1 * x + 2.0 * p2 * y;
    const double dydy = radial + 2.0 * y * y * dRadial + 6.0 * p1 * y + 2.0 * p2 * x;
    sx = cx + fx * xd;
    sy = cy + fy * yd;
    jacobian[0] = dxdx;
    jacobian[1] = dxdy * fx / fy;
    jacobian[2] = dydx * fy / fx;
    jacobian[3] = dydy;
  }

  // The undistorted pixel of sensor pixel (sx, sy) by Newton's method from
  // (ux, uy), and the Jacobian there; false when it does not converge.
  bool undistort(double sx, double sy, double& ux, double& uy, double jacobian[4]) const {
    for (int i = 0; i < kLensIterations; ++i) {
      double px, py;
      distort(ux, uy, px, py, jacobian);
      const double ex = px - sx, ey = py - sy;
      const double det = jacobian[0] * jacobian[3] - jacobian[1] * jacobian[2];
      if (!(det > 0.0)) return false;
      if (std::abs(ex) + std::abs(ey) < kLensTolerance) return true;
      ux -= (jacobian[3] * ex - jacobian[1] * ey) / det;
      uy -= (jacobian[0] * ey - jacobian[2] * ex) / det;
    }
    return false;
  }

  static constexpr int kLensIterations = 50;
  static constexpr double kLensTolerance = 1e-9;
};

// Carries the patch's pixels (origin at `origin`) and their gradients into
// undistorted pixels: the gradient with respect to the undistorted position
// is J^T g, J = d(sensor) / d(undistorted). False where the lens cannot be
// undone.
bool undistortPatch(const LensMap& lens, cv::Point origin, SaddleScratch& scratch, cv::Size size) {
  double ux = origin.x, uy = origin.y;
  for (int y = 0; y < size.height; ++y) {
    float* rowX = scratch.gx.ptr<float>(y);
    float* rowY = scratch.gy.ptr<float>(y);
    double* rowUx = scratch.ux.ptr<double>(y);
    double* rowUy = scratch.uy.ptr<double>(y);
    for (int x = 0; x < size.width; ++x) {
      double jacobian[4];
      if (!lens.undistort(origin.x + x, origin.y + y, ux, uy, jacobian)) return false;
      rowUx[x] = ux;
      rowUy[x] = uy;
      const double g0 = rowX[x], g1 = rowY[x];
      rowX[x] = static_cast<float>(jacobian[0] * g0 + jacobian[2] * g1);
      rowY[x] = static_cast<float>(jacobian[1] * g0 + jacobian[3] * g1);
    }
    ux = rowUx[0];
    uy = rowUy[0];
  }
  return true;
}

// The gradient fit of refineSaddle, through `lens` when one is given: the
// pixels' positions and gradients are carried into undistorted pixels,
// where the lines of the board are straight, the corner is fitted there and
// carried back to the sensor.
bool refineSaddle(const cv::Mat& grey, double radius, const LensMap* lens, SaddleScratch& scratch,
                  cv::Point2f& corner) {
  const double sigma = radius / 3.0;
  const double inverseTwoSigma2 = 1.0 / (2.0 * sigma * sigma);
  const double radius2 = radius * radius;
  const int reach = static_cast<int>(std::ceil(radius)) + 2;
  const cv::Rect window(0, 0, 2 * reach + 3, 2 * reach + 3);
  if (window.width > SaddleScratch::kSide) return false;
  // Views into the scratch buffers: the library writes into them in place.
  cv::Mat patch = scratch.pixels(window), gx = scratch.gx(window), gy = scratch.gy(window);
  cv::Point origin(-1, -1);
  double px = corner.x, py = corner.y;
  for (int iteration = 0; iteration < kSaddleIterations; ++iteration) {
    const cv::Point centre(cvRound(px), cvRound(py));
    if (origin.x < 0 || std::abs(centre.x - origin.x - reach - 1) > 1 ||
        std::abs(centre.y - origin.y - reach - 1) > 1) {
      // Gradients of the pixels around the estimate, one pixel to spare.
      const cv::Rect area(centre.x - reach - 1, centre.y - reach - 1, 2 * reach + 3, 2 * reach + 3);
      if (area.x < 0 || area.y < 0 || area.br().x > grey.cols || area.br().y > grey.rows) return false;
      grey(area).convertTo(patch, CV_32F);
      cv::Sobel(patch, gx, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
      cv::Sobel(patch, gy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
      origin = area.tl();
      if (lens != nullptr && !undistortPatch(*lens, origin, scratch, patch.size())) return false;
    }
    double a = 0.0, b = 0.0, d = 0.0, bx = 0.0, by = 0.0;
    for (int y = 1; y + 1 < patch.rows; ++y) {
      const double dy = origin.y + y - py;
      if (dy * dy > radius2) continue;
      const float* rowX = gx.ptr<float>(y);
      const float* rowY = gy.ptr<float>(y);
      const double* rowUx = lens != nullptr ? scratch.ux.ptr<double>(y) : nullptr;
      const double* rowUy = lens != nullptr ? scratch.uy.ptr<double>(y) : nullptr;
      for (int x = 1; x + 1 < patch.cols; ++x) {
        const double dx = origin.x + x - px;
        const double r2 = dx * dx + dy * dy;
        if (r2 > radius2) continue;
        const double w = std::exp(-r2 * inverseTwoSigma2);
        const double qx = rowUx != nullptr ? rowUx[x] : origin.x + x;
        const double qy = rowUy != nullptr ? rowUy[x] : origin.y + y;
        const double g0 = rowX[x], g1 = rowY[x];
        const double wa = w * g0 * g0, wb = w * g0 * g1, wd = w * g1 * g1;
        a += wa;
        b += wb;
        d += wd;
        bx += wa * qx + wb * qy;
        by += wb * qx + wd * qy;
      }
    }
    const double det = a * d - b * b;
    if (!(det > 1e-12 * (a * d))) return false;
    double nx = (d * bx - b * by) / det;
    double ny = (a * by - b * bx) / det;
    if (lens != nullptr) {
      double jacobian[4];
      lens->distort(nx, ny, nx, ny, jacobian);
    }
    const double step = std::hypot(nx - px, ny - py);
    px = nx;
    py = ny;
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    if (step < kSaddleConvergence) break;
  }
  corner = cv::Point2f(static_cast<float>(px), static_cast<float>(py));
  return true;
}

// The detector works on the photograph brought down to at most
// kDetectionSide pixels a side (its time grows with the pixels, and the
// refinement that follows works on the full photograph anyway); the corners
// are carried back to the full photograph's pixels.
bool detectBoard(const cv::Mat& grey, const BoardGeometry& board, std::vector<cv::Point2f>& corners) {
  const cv::Size pattern(board.columns, board.rows);
  const double scale = static_cast<double>(kDetectionSide) / std::max(grey.cols, grey.rows);
  if (scale >= 1.0) return cv::findChessboardCornersSB(grey, pattern, corners, cv::CALIB_CB_NORMALIZE_IMAGE);
  cv::Mat small;
  cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
  if (!cv::findChessboardCornersSB(small, pattern, corners, cv::CALIB_CB_NORMALIZE_IMAGE)) return false;
  // Pixel centres lie at whole numbers in both images.
  const double fx = static_cast<double>(grey.cols) / small.cols;
  const double fy = static_cast<double>(grey.rows) / small.rows;
  for (cv::Point2f& c : corners) {
    c = cv::Point2f(static_cast<float>((c.x + 0.5) * fx - 0.5), static_cast<float>((c.y + 0.5) * fy - 0.5));
  }
  return true;
}

// The detector finds and orders the corners robustly; the library's
// saddle-point search over a window scaled to the squares brings them to a
// few hundredths of a pixel, and the gradient fit over a window as large as
// each corner's surroundings allow removes most of what remains (on
// rendered boards of known corners, half of it). A corner the fit cannot
// place, or moves by more than kMaxSaddleShift, keeps the library's position.
// The gradient fit of every corner from where it is, through the lens when
// one is given.
void fitSaddles(const cv::Mat& grey, const BoardGeometry& board, const LensMap* lens,
                std::vector<cv::Point2f>& corners) {
  const std::vector<cv::Point2f> start = corners;
  SaddleScratch scratch;
  for (int32_t j = 0; j < board.rows; ++j) {
    for (int32_t i = 0; i < board.columns; ++i) {
      const double radius = std::min(kMaxSaddleRadius, clearRadius(start, board, i, j) - kSaddleClearance);
      if (radius < kMinSaddleRadius) continue;
      cv::Point2f& corner = corners[static_cast<size_t>(j) * board.columns + i];
      cv::Point2f refined = corner;
      if (refineSaddle(grey, radius, lens, scratch, refined) && cv::norm(refined - corner) <= kMaxSaddleShift) {
        corner = refined;
      }
    }
  }
}

void refineCorners(const cv::Mat& grey, const BoardGeometry& board, std::vector<cv::Point2f>& corners) {
  const int half = std::clamp(static_cast<int>(kRefineWindowShare * shortestCornerSpacing(corners, board)),
                              kMinRefineHalfWindow, kMaxRefineHalfWindow);
  cv::cornerSubPix(grey, corners, cv::Size(half, half), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-4));
  fitSaddles(grey, board, nullptr, corners);
}

LensMap lensMapOf(const CameraIntrinsics& camera) {
  const cv::Vec<double, 5> k = openCVDistortion(camera);
  return LensMap{camera.focal_x, camera.focal_y, distortedCenterX(camera), distortedCenterY(camera),
                 k[0], k[1], k[2], k[3], k[4]};
}

}  // namespace

std::vector<cv::Point3f> boardObjectPoints(const BoardGeometry& board) {
  std::vector<cv::Point3f> points;
  points.reserve(static_cast<size_t>(board.columns) * static_cast<size_t>(board.rows));
  for (int32_t j = 0; j < board.rows; ++j) {
    for (int32_t i = 0; i < board.columns; ++i) {
      points.emplace_back(static_cast<float>(i * board.square), static_cast<float>(j * board.square), 0.0f);
    }
  }
  return points;
}

BoardPhoto findBoardInPhoto(const std::string& path, const BoardGeometry& board) {
  const cv::Mat grey = readImageFile(path, cv::IMREAD_GRAYSCALE);
  if (grey.empty()) {
    BoardPhoto photo;
    photo.path = path;
    struct stat status;
    photo.reason = ::stat(path.c_str(), &status) != 0 ? "there is no such file" : "the image could not be read";
    return photo;
  }
  BoardPhoto photo = findBoardInImage(grey, board);
  photo.path = path;
  return photo;
}

BoardPhoto findBoardInImage(const cv::Mat& grey, const BoardGeometry& board) {
  BoardPhoto photo;
  photo.size = grey.size();
  std::vector<cv::Point2f> corners;
  bool found = false;
  try {
    found = detectBoard(grey, board, corners);
    if (found && corners.size() == static_cast<size_t>(board.columns) * static_cast<size_t>(board.rows)) {
      refineCorners(grey, board, corners);
    }
  } catch (const cv::Exception& error) {
    photo.reason = "the board detector failed: " + error.err;
    return photo;
  }
  if (!found || corners.size() != static_cast<size_t>(board.columns) * static_cast<size_t>(board.rows)) {
    photo.reason = "the " + std::to_string(board.columns) + " x " + std::to_string(board.rows) +
                   " board was not found whole";
    return photo;
  }
  photo.corners = std::move(corners);
  photo.used = true;
  return photo;
}

void refineCornersThroughLens(const cv::Mat& grey, const BoardGeometry& board, const CameraIntrinsics& camera,
                              std::vector<cv::Point2f>& corners) {
  if (corners.size() != static_cast<size_t>(board.columns) * static_cast<size_t>(board.rows)) return;
  const LensMap lens = lensMapOf(camera);
  fitSaddles(grey, board, &lens, corners);
}

void refineBoardPhotosThroughLens(std::vector<BoardPhoto>& photos, const BoardGeometry& board,
                                  const CameraIntrinsics& camera) {
  cv::parallel_for_(cv::Range(0, static_cast<int>(photos.size())), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      BoardPhoto& photo = photos[i];
      if (!photo.used) continue;
      const cv::Mat grey = readImageFile(photo.path, cv::IMREAD_GRAYSCALE);
      if (grey.size() != photo.size) continue;
      try {
        refineCornersThroughLens(grey, board, camera, photo.corners);
      } catch (const cv::Exception&) {
        // The corners of the first refinement stay.
      }
    }
  });
}

std::vector<BoardPhoto> findBoardInPhotos(const std::vector<std::string>& paths, const BoardGeometry& board) {
  std::vector<BoardPhoto> photos(paths.size());
  cv::parallel_for_(cv::Range(0, static_cast<int>(paths.size())), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) photos[i] = findBoardInPhoto(paths[i], board);
  });
  cv::Size size;
  for (BoardPhoto& photo : photos) {
    if (!photo.used) continue;
    if (size.empty()) size = photo.size;
    if (photo.size == size) continue;
    photo.used = false;
    photo.corners.clear();
    photo.reason = "it is " + std::to_string(photo.size.width) + " x " + std::to_string(photo.size.height) +
                   ", the first usable photograph " + std::to_string(size.width) + " x " + std::to_string(size.height);
  }
  return photos;
}

}  // namespace tessel
