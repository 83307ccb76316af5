// Finding the inner corners of a planar checkerboard in photographs.
#pragma once

#include "camera/camera_intrinsics.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// The board: `columns` x `rows` inner corners, `square` millimetres apart.
struct BoardGeometry {
  int32_t columns = 0;
  int32_t rows = 0;
  double square = 0.0;
};

// The board's inner corners in its own plane (z = 0), row by row: corner
// (i, j) at (i * square, j * square, 0), in the order the detector reports
// image corners.
std::vector<cv::Point3f> boardObjectPoints(const BoardGeometry& board);

// One photograph and what became of it.
struct BoardPhoto {
  std::string path;
  cv::Size size;                     // empty when it could not be read
  std::vector<cv::Point2f> corners;  // sub-pixel, pixel centres at whole numbers
  bool used = false;
  std::string reason;  // why it is not used
};

// Reads the photograph as grey, finds the board's corners with the image
// library's robust checkerboard detector and refines them to sub-pixel
// accuracy: first with the library's saddle-point search, then with a
// gradient fit over as much of each corner's surroundings as holds no other
// corner. Not used, with the reason, when the file does not exist or cannot
// be read as an image, or the board is not found whole.
BoardPhoto findBoardInPhoto(const std::string& path, const BoardGeometry& board);

// The same for an 8-bit grey image in memory (the path stays empty).
BoardPhoto findBoardInImage(const cv::Mat& grey, const BoardGeometry& board);

// The corners refined once more through a calibrated camera's lens (of the
// tangential kinds): the gradient fit is made in undistorted pixels, where
// the board's edges are straight, so their bending no longer pulls the
// corners (by up to a few hundredths of a pixel where the lens bends
// strongly). A corner the fit cannot place, or moves by more than a pixel,
// stays where it was.
void refineCornersThroughLens(const cv::Mat& grey, const BoardGeometry& board, const CameraIntrinsics& camera,
                              std::vector<cv::Point2f>& corners);

// The same for the used photographs, read again from their paths, in
// parallel; a photograph that cannot be read again keeps its corners.
void refineBoardPhotosThroughLens(std::vector<BoardPhoto>& photos, const BoardGeometry& board,
                                  const CameraIntrinsics& camera);

// Every photograph, in parallel; the results keep the order of the paths.
// Photographs of another size than the first usable one are not used.
std::vector<BoardPhoto> findBoardInPhotos(const std::vector<std::string>& paths, const BoardGeometry& board);

}  // namespace tessel
