#include "camera_calibration/board_corners.h"

#include "support/image_files.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace tessel {

namespace {

// The refinement window's half side, as a share of the shortest distance
// between neighbouring corners: the window reaches almost to the next
// corner, which averages the most pixels without seeing a second corner.
constexpr double kRefineWindowShare = 0.45;
constexpr int kMinRefineHalfWindow = 2;
constexpr int kMaxRefineHalfWindow = 15;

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

// The detector finds and orders the corners robustly; the saddle-point
// refinement over a window scaled to the squares then removes most of its
// remaining error (on rendered boards of known corners, a third of it).
void refineCorners(const cv::Mat& grey, const BoardGeometry& board, std::vector<cv::Point2f>& corners) {
  const int half = std::clamp(static_cast<int>(kRefineWindowShare * shortestCornerSpacing(corners, board)),
                              kMinRefineHalfWindow, kMaxRefineHalfWindow);
  cv::cornerSubPix(grey, corners, cv::Size(half, half), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-4));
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
    photo.reason = "the image could not be read";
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
    found = cv::findChessboardCornersSB(grey, cv::Size(board.columns, board.rows), corners,
                                        cv::CALIB_CB_NORMALIZE_IMAGE);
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
