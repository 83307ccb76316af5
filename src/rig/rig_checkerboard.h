// The rig photographs a printed checkerboard, so that the capture camera's
// own calibration can be checked against a camera of known optics.
//
// The board is a sheet of white paper with (columns + 1) x (rows + 1)
// squares, black in its corner square and alternating from there, so that
// it has columns x rows inner corners; a white margin of `margin` squares
// surrounds them. Board coordinates are millimetres in the plane z = 0 with
// inner corner (i, j) at (i * square, j * square), x along the columns and
// y along the rows. A pose carries board points into the camera's frame
// (x right, y down, z along the view): p = R b + t.
//
// Each sensor pixel (pixel centres at whole numbers) shows the mean
// reflectance of the board area it sees: its four corners are carried
// through the lens (inverted) and the board's plane, and the area of the
// quadrilateral they span is divided exactly among the squares it covers.
// The corners in the photograph therefore carry no bias from the sampling.
// The optics blur and the sensor noise are those of the rig's display
// photographs (rig_render.h); `exposure` is the grey level of white paper.
#pragma once

#include "camera/camera_intrinsics.h"
#include "rig/rig_render.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct CheckerboardLayout {
  int32_t columns = 9;   // inner corners along a row
  int32_t rows = 6;      // inner corners along a column
  double square = 30.0;  // millimetres
  int32_t margin = 1;    // white paper around the squares, in squares
};

// Reflectance of the black squares and of the scene behind the board,
// relative to white paper.
constexpr double kCheckerboardBlack = 0.06;
constexpr double kCheckerboardBackground = 0.3;

struct CheckerboardPose {
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // row-major, board to camera
  double translation[3] = {0, 0, 1000};                       // millimetres
};

// Where a view puts the board, independent of the camera: the sensor point
// (fractions of the width and height) on which the board's centre is seen,
// the share of the image width the paper spans (but never so little that a
// square spans fewer than 14 pixels), and the board's tilts about the
// camera's x and y axes and its roll about the view axis (radians).
struct CheckerboardView {
  double u = 0.5;
  double v = 0.5;
  double size = 0.5;
  double tiltX = 0.0;
  double tiltY = 0.0;
  double roll = 0.0;
};

// Twenty-four views: four large, strongly tilted ones in the middle; four
// in the corners of the sensor at a third of its width; eight along its
// edges at two fifths; and eight more in its corners and at the middles of
// its edges at half its width. Those at the corners and at the middles of
// the edges are turned away from the middle, and those along the top and
// bottom edges about the edge; those on their sides along the left and
// right edges lean back. Their corners come close to the sensor's edges
// while each board still spans enough of the image to show how the lens
// bends there. (Small boards at the edges would widen the area the corners
// cover while telling little about the lens there: their pose takes up most
// of its bending.) The tilts stay moderate: a board turned further away
// into a corner, where a strongly barrel lens squeezes it too, is no longer
// found.
std::vector<CheckerboardView> defaultCheckerboardViews();

// `count` views drawn from the seed: the centre anywhere in the middle 70 %
// of each axis, 30 to 65 % of the width, tilts up to 0.6 rad, roll up to 0.5.
std::vector<CheckerboardView> randomCheckerboardViews(int32_t count, uint64_t seed);

// The pose of a view for this camera. The whole sheet must lie on the
// sensor, one fiftieth of the width inside its edges: at the distance the
// view's size asks for, the board's centre is moved from the view's point
// towards the sensor's middle until the sheet fits; where it fits nowhere on
// that way, the board is moved away a little and the way tried again. So a
// view at the sensor's corner (u = v = 0) puts a board into that corner.
// False when no distance up to ten times the first one fits (or the lens
// cannot be inverted anywhere on the way).
bool checkerboardPoseForView(const CameraIntrinsics& camera, const CheckerboardLayout& board,
                             const CheckerboardView& view, CheckerboardPose& pose);

// The sensor pixel of a board point; false when it lies behind the camera.
bool checkerboardSensorPixel(const CameraIntrinsics& camera, const CheckerboardPose& pose, double bx, double by,
                             double& px, double& py);

// The camera ray (tx, ty) seen at sensor position (px, py), by inverting
// the lens; false where it cannot be inverted (or the lens folds over).
bool rigRayOfSensorPixel(const CameraIntrinsics& camera, double px, double py, double& tx, double& ty);

// The camera ray (tx, ty) seen at each pixel corner: (width + 1) x
// (height + 1) entries, CV_64FC2, corner (i, j) at sensor position
// (i - 0.5, j - 0.5); NaN where the lens cannot be inverted. Built once per
// camera and shared by its photographs.
cv::Mat checkerboardCornerRays(const CameraIntrinsics& camera);

// The photograph of the board in the pose: 8 bits, the sensor's size.
// `frame` keys its noise, so that every photograph of a set has its own.
cv::Mat renderCheckerboardPhoto(const CameraIntrinsics& camera, const cv::Mat& cornerRays,
                                const CheckerboardLayout& board, const CheckerboardPose& pose,
                                const RigRenderOptions& options, int32_t frame);

// The file name of photograph `index` (0-based): "checkerboard_01.png" ...
std::string checkerboardPhotoName(size_t index);
extern const char* const kCheckerboardTruthFile;  // the true camera, "camera_truth.json"
extern const char* const kCheckerboardPosesFile;  // board and poses, "board_poses.json"

// Makes the directory and writes one photograph per view that fits the
// camera (views that do not are reported with a warning and skipped), the
// true camera and the board with its poses. `written` receives the
// photographs' paths. False, with an error line, when nothing fits or a
// file cannot be written.
bool writeCheckerboardDirectory(const CameraIntrinsics& camera, const CheckerboardLayout& board,
                                const std::vector<CheckerboardView>& views, const RigRenderOptions& options,
                                const std::string& directory, std::vector<std::string>& written);

}  // namespace tessel
