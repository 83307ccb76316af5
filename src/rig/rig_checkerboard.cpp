/*
 * Synthesises checkerboard calibration photographs with known poses. writeCheckerboardDirectory
 * drives it: it first inverts the camera's lens once for every pixel corner. For each view it then
 * searches for a pose whose whole sheet lands inside the sensor. Each photograph is rendered by
 * mapping every pixel's four corner rays onto the board plane and averaging the reflectance of the
 * cells that footprint covers, then exposing the result with noise. Finally it writes the images,
 * the true camera and the poses as JSON. invertLens, Newton's method on the lens model, turns
 * sensor pixels back into rays for both the pose search and the corner grid.
 */
#include "rig/rig_checkerboard.h"

#include "camera/camera_json.h"
#include "camera/lens_pixel.h"
#include "rig/rig_random.h"
#include "support/image_files.h"
#include "support/json_write.h"
#include "support/paths.h"
#include "support/text_files.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace tessel {

const char* const kCheckerboardTruthFile = "camera_truth.json";
const char* const kCheckerboardPosesFile = "board_poses.json";

namespace {

// Noise keys of the checkerboard photographs, beyond those of the display
// frames (rig_render.h).
constexpr uint64_t kCheckerboardFrameKeyBase = 3u * 65536u;
// Passed with the seed to rigKey to key the random stream of randomCheckerboardViews.
constexpr uint64_t kViewKey = 3;

// Convergence of the lens inversion, sensor pixels.
constexpr double kInversionTolerance = 1e-9;
// The number of Newton steps invertLens takes before it gives up.
constexpr int kInversionIterations = 60;

// A pixel whose footprint spans more squares than this is given the
// reflectance at its centre: it sees the board too small to be of use.
constexpr int kMaxExactCells = 64;

// A view's board is never asked to be so small that its squares span fewer
// pixels than this: the detector needs about as many.
constexpr double kMinSquarePixels = 14.0;

// Candidate places of a board's centre between the view's point and the
// sensor's middle.
constexpr int kPlacementSteps = 64;

LensPixel<-1> lensOf(const CameraIntrinsics& camera) {
  // Built with the distorted centre, as in every other projection here.
  return LensPixel<-1>{camera.distort, camera.focal_x, camera.focal_y, distortedCenterX(camera),
                       distortedCenterY(camera)};
}

// Newton's method on the lens from the ray (tx, ty) given as the start.
// False when it does not converge or lands where the lens folds over.
bool invertLens(const LensPixel<-1>& lens, double px, double py, double& tx, double& ty) {
  // Forward-difference step, in ray units, for the numerical Jacobian.
  const double h = 1e-7;
  for (int i = 0; i < kInversionIterations; ++i) {
    double sx, sy, ax, ay, bx, by;
    lens(tx, ty, sx, sy);
    lens(tx + h, ty, ax, ay);
    lens(tx, ty + h, bx, by);
    const double j00 = (ax - sx) / h, j10 = (ay - sy) / h, j01 = (bx - sx) / h, j11 = (by - sy) / h;
    const double det = j00 * j11 - j01 * j10;
    // A determinant that is not positive (NaN included) means the lens is flat or folding here, so
    // the method fails rather than step onto another branch.
    if (!(det > 0.0)) return false;
    const double ex = sx - px;
    const double ey = sy - py;
    // Convergence is tested before stepping, so a start already within the 1e-9 pixel L1 error
    // returns unchanged.
    if (std::abs(ex) + std::abs(ey) < kInversionTolerance) return true;
    // Newton step: (tx, ty) minus the inverse Jacobian times the pixel error, with the 2 × 2
    // inverse written out through det.
    tx -= (j11 * ex - j01 * ey) / det;
    ty -= (j00 * ey - j10 * ex) / det;
    if (!std::isfinite(tx) || !std::isfinite(ty)) return false;
  }
  return false;
}

// Rotations about the camera's axes, composed as Rz(roll) Ry(tiltY) Rx(tiltX).
void viewRotation(const CheckerboardView& view, double r[3][3]) {
  // Because of the product order, tiltX acts on the board first, then tiltY, then roll.
  const double cx = std::cos(view.tiltX), sx = std::sin(view.tiltX);
  const double cy = std::cos(view.tiltY), sy = std::sin(view.tiltY);
  const double cz = std::cos(view.roll), sz = std::sin(view.roll);
  const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
  const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
  const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
  double ryx[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      ryx[i][j] = ry[i][0] * rx[0][j] + ry[i][1] * rx[1][j] + ry[i][2] * rx[2][j];
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = rz[i][0] * ryx[0][j] + rz[i][1] * ryx[1][j] + rz[i][2] * ryx[2][j];
  }
}

// The largest squared ray radius the sensor sees (at its corners): rays
// beyond it may project onto the sensor only because the lens folds over.
double largestSeenRadius2(const CameraIntrinsics& camera) {
  double r2 = 0.0;
  // The corners are taken at the outer pixel edges, since pixel centres lie at whole numbers.
  const double xs[2] = {-0.5, camera.width - 0.5};
  const double ys[2] = {-0.5, camera.height - 0.5};
  for (double x : xs) {
    for (double y : ys) {
      double tx, ty;
      // If any corner cannot be inverted, the result is 0, and sheetFits then rejects every sheet
      // point off the optical axis.
      if (!rigRayOfSensorPixel(camera, x, y, tx, ty)) return 0.0;
      r2 = std::max(r2, tx * tx + ty * ty);
    }
  }
  return r2;
}

// The whole sheet lies on the sensor, `inset` pixels inside its edges.
bool sheetFits(const CameraIntrinsics& camera, const CheckerboardLayout& board, const CheckerboardPose& pose,
               double inset, double seenRadius2) {
  const double s = board.square;
  // Sheet extent in board millimetres: inner corner i is at i·square, the checkers reach one
  // square past the end corners, and the paper adds margin squares; e.g. columns 9, margin 1,
  // square 20 give x from -40 to 200.
  const double x0 = -(1 + board.margin) * s, x1 = (board.columns + board.margin) * s;
  const double y0 = -(1 + board.margin) * s, y1 = (board.rows + board.margin) * s;
  constexpr int kSamples = 24;
  // Only the sheet's outline is tested, with 25 points per side, so each corner is visited twice.
  for (int side = 0; side < 4; ++side) {
    for (int k = 0; k <= kSamples; ++k) {
      const double f = static_cast<double>(k) / kSamples;
      const double bx = side == 0 ? x0 + f * (x1 - x0) : side == 1 ? x1 : side == 2 ? x1 - f * (x1 - x0) : x0;
      const double by = side == 0 ? y0 : side == 1 ? y0 + f * (y1 - y0) : side == 2 ? y1 : y1 - f * (y1 - y0);
      // pz is the camera depth of board point (bx, by, 0); a point on or behind the camera plane
      // fails.
      const double pz = pose.rotation[2][0] * bx + pose.rotation[2][1] * by + pose.translation[2];
      if (pz <= 0.0) return false;
      const double tx = (pose.rotation[0][0] * bx + pose.rotation[0][1] * by + pose.translation[0]) / pz;
      const double ty = (pose.rotation[1][0] * bx + pose.rotation[1][1] * by + pose.translation[1]) / pz;
      // Rejects rays beyond those the sensor's corners see, so a folding lens cannot bring a
      // far-out point back onto the sensor.
      if (tx * tx + ty * ty > seenRadius2) return false;
      double px, py;
      if (!checkerboardSensorPixel(camera, pose, bx, by, px, py)) return false;
      // The point must lie inset pixels inside the outermost pixel centres on every side.
      if (px < inset || py < inset || px > camera.width - 1 - inset || py > camera.height - 1 - inset) return false;
    }
  }
  return true;
}

// Reflectance of square cell (a, b): cell (0, 0) is the black corner square
// of the checkers, cells -margin ... columns + margin the paper.
struct BoardLook {
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t margin = 0;

  float reflectance(int64_t a, int64_t b) const {
    // Cells from -margin through columns + margin (rows likewise) are sheet; anything beyond is
    // background.
    if (a < -margin || b < -margin || a > columns + margin || b > rows + margin) {
      return static_cast<float>(kCheckerboardBackground);
    }
    // Cells between the checkers and the sheet's edge are white paper.
    if (a < 0 || b < 0 || a > columns || b > rows) return 1.0f;
    // Both indices are non-negative here, so (a + b) % 2 is 0 or 1 and cell (0, 0) is black.
    return ((a + b) % 2 == 0) ? static_cast<float>(kCheckerboardBlack) : 1.0f;
  }
};

// A convex polygon of at most 8 vertices, clipped in place.
struct Polygon {
  // Each of the four clips of a convex quad adds at most one vertex, so at most 8 are used.
  double x[12];
  double y[12];
  int n = 0;

  double area() const {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      sum += x[i] * y[j] - x[j] * y[i];
    }
    // The absolute value makes the vertex order irrelevant, since a pose can mirror the pixel's
    // corner order on the board.
    return 0.5 * std::abs(sum);
  }
};

// Keeps the part of `in` with sign * (coordinate - limit) >= 0 along the
// axis (0 x, 1 y).
void clipHalfPlane(const Polygon& in, int axis, double limit, double sign, Polygon& out) {
  out.n = 0;
  for (int i = 0; i < in.n; ++i) {
    const int j = (i + 1) % in.n;
    // Signed distance past the limit; non-negative values are on the kept side.
    const double ci = sign * ((axis == 0 ? in.x[i] : in.y[i]) - limit);
    const double cj = sign * ((axis == 0 ? in.x[j] : in.y[j]) - limit);
    if (ci >= 0.0) {
      out.x[out.n] = in.x[i];
      out.y[out.n] = in.y[i];
      ++out.n;
    }
    // The edge crosses the limit, so its crossing point is added; f lies between 0 and 1 because
    // ci and cj differ in sign.
    if ((ci >= 0.0) != (cj >= 0.0)) {
      const double f = ci / (ci - cj);
      out.x[out.n] = in.x[i] + f * (in.x[j] - in.x[i]);
      out.y[out.n] = in.y[i] + f * (in.y[j] - in.y[i]);
      ++out.n;
    }
  }
}

// Area of the quad inside the unit cell [a, a+1] × [b, b+1], clipping against the cell's four
// sides in turn through two buffers.
double areaInCell(const Polygon& quad, double a, double b) {
  Polygon p1, p2;
  clipHalfPlane(quad, 0, a, 1.0, p1);
  clipHalfPlane(p1, 0, a + 1.0, -1.0, p2);
  clipHalfPlane(p2, 1, b, 1.0, p1);
  clipHalfPlane(p1, 1, b + 1.0, -1.0, p2);
  return p2.n >= 3 ? p2.area() : 0.0;
}

// The mean reflectance over the pixel's footprint, in square units.
float footprintReflectance(const BoardLook& look, const Polygon& quad) {
  double minX = quad.x[0], maxX = quad.x[0], minY = quad.y[0], maxY = quad.y[0];
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, quad.x[i]);
    maxX = std::max(maxX, quad.x[i]);
    minY = std::min(minY, quad.y[i]);
    maxY = std::max(maxY, quad.y[i]);
  }
  const int64_t a0 = static_cast<int64_t>(std::floor(minX)), a1 = static_cast<int64_t>(std::floor(maxX));
  const int64_t b0 = static_cast<int64_t>(std::floor(minY)), b1 = static_cast<int64_t>(std::floor(maxY));
  // A footprint inside a single cell needs no clipping.
  if (a0 == a1 && b0 == b1) return look.reflectance(a0, b0);
  const double total = quad.area();
  // Too many cells, or a zero or NaN area that the weighted mean would divide by, fall back to the
  // reflectance at the quad's centre.
  if ((a1 - a0 + 1) * (b1 - b0 + 1) > kMaxExactCells || !(total > 0.0)) {
    const double cx = 0.25 * (quad.x[0] + quad.x[1] + quad.x[2] + quad.x[3]);
    const double cy = 0.25 * (quad.y[0] + quad.y[1] + quad.y[2] + quad.y[3]);
    return look.reflectance(static_cast<int64_t>(std::floor(cx)), static_cast<int64_t>(std::floor(cy)));
  }
  const float first = look.reflectance(a0, b0);
  bool uniform = true;
  // If every cell in the bounding box has the same reflectance, clipping is skipped.
  for (int64_t b = b0; b <= b1 && uniform; ++b) {
    for (int64_t a = a0; a <= a1 && uniform; ++a) uniform = look.reflectance(a, b) == first;
  }
  if (uniform) return first;
  double sum = 0.0;
  for (int64_t b = b0; b <= b1; ++b) {
    for (int64_t a = a0; a <= a1; ++a) {
      // Cells the quad misses add zero area and the clipped areas sum to the total; e.g. a
      // footprint half on a black cell and half on white gives (kCheckerboardBlack + 1) / 2.
      sum += look.reflectance(a, b) * areaInCell(quad, static_cast<double>(a), static_cast<double>(b));
    }
  }
  return static_cast<float>(sum / total);
}

// The board cell coordinates (square units, inner corner (i, j) at
// (i + 1, j + 1)) of one row of pixel corners; NaN where the ray misses.
void boardRow(const cv::Matx33d& boardFromRay, double square, const cv::Vec2d* rays, int32_t count, double* qx,
              double* qy) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int32_t i = 0; i < count; ++i) {
    const double tx = rays[i][0], ty = rays[i][1];
    // w is the homogeneous scale; it is positive only where the ray meets the board plane in front
    // of the camera, and NaN rays fail here too.
    const double w = boardFromRay(2, 0) * tx + boardFromRay(2, 1) * ty + boardFromRay(2, 2);
    if (!(w > 0.0)) {
      qx[i] = qy[i] = nan;
      continue;
    }
    // Dividing by square turns millimetres into squares, and adding 1 puts inner corner (0, 0) at
    // (1, 1), so cell (0, 0) is the black square before it.
    qx[i] = (boardFromRay(0, 0) * tx + boardFromRay(0, 1) * ty + boardFromRay(0, 2)) / (w * square) + 1.0;
    qy[i] = (boardFromRay(1, 0) * tx + boardFromRay(1, 1) * ty + boardFromRay(1, 2)) / (w * square) + 1.0;
  }
}

JsonNode poseJson(const CheckerboardPose& pose, const std::string& photograph) {
  JsonNode node = jsonObject();
  // The photograph is stored as the file name it is given, not as a path.
  node["photograph"] = jsonString(photograph);
  JsonNode rotation = jsonArray();
  for (const auto& row : pose.rotation) rotation.append(jsonDoubleArray(row, 3));
  node["rotation"] = rotation;
  node["translation"] = jsonDoubleArray(pose.translation, 3);
  return node;
}

}  // namespace

std::vector<CheckerboardView> defaultCheckerboardViews() {
  // Twenty-four fixed views. checkerboardPoseForView reads u and v as fractions of the sensor,
  // size as a fraction of its width, and the tilts and roll as radians.
  return {
      // Large and strongly tilted in the middle: they pin the focal lengths down.
      {0.5, 0.5, 0.55, 0.55, 0.0, 0.0},
      {0.5, 0.5, 0.55, -0.55, 0.0, 0.1},
      {0.5, 0.5, 0.55, 0.0, 0.55, -0.1},
      {0.5, 0.5, 0.55, 0.0, -0.55, 0.05},
      // In the corners, turned a little away.
      {0.0, 0.0, 0.35, -0.2, 0.2, 0.0},
      {1.0, 0.0, 0.35, -0.2, -0.2, 0.0},
      {0.0, 1.0, 0.35, 0.2, 0.2, 0.0},
      {1.0, 1.0, 0.35, 0.2, -0.2, 0.0},
      // Along the top and bottom edges, turned away about the edge.
      {0.25, 0.0, 0.4, -0.35, 0.0, 0.0},
      {0.75, 1.0, 0.4, 0.35, 0.0, 0.0},
      {0.75, 0.0, 0.4, -0.35, 0.0, 0.2},
      {0.25, 1.0, 0.4, 0.35, 0.0, 0.2},
      // Along the left and right edges, on their sides, leaning back (the
      // top farther).
      {0.0, 0.3, 0.4, 0.0, 0.35, 1.57},
      {1.0, 0.7, 0.4, 0.0, -0.35, -1.57},
      {0.0, 0.7, 0.4, 0.0, 0.35, 1.57},
      {1.0, 0.3, 0.4, 0.0, -0.35, -1.57},
      // Half the width, in the corners, turned a little away along the diagonal:
      // they reach from the corner far towards the middle.
      {0.0, 0.0, 0.5, -0.2, 0.2, 0.0},
      {1.0, 0.0, 0.5, -0.2, -0.2, 0.0},
      {0.0, 1.0, 0.5, 0.2, 0.2, 0.0},
      {1.0, 1.0, 0.5, 0.2, -0.2, 0.0},
      // Half the width, at the middles of the edges, turned away.
      {0.5, 0.0, 0.5, -0.35, 0.0, 0.0},
      {0.5, 1.0, 0.5, 0.35, 0.0, 0.0},
      {0.0, 0.5, 0.5, 0.0, 0.35, 0.0},
      {1.0, 0.5, 0.5, 0.0, -0.35, 0.0},
  };
}

std::vector<CheckerboardView> randomCheckerboardViews(int32_t count, uint64_t seed) {
  RigStream stream{rigKey(seed, kViewKey)};
  std::vector<CheckerboardView> views;
  for (int32_t i = 0; i < count; ++i) {
    CheckerboardView view;
    // For draws between 0 and 1: u and v fall in 0.15 to 0.85, size in 0.3 to 0.65, the tilts
    // within ±0.6 rad and roll within ±0.5 rad.
    view.u = 0.15 + 0.7 * stream.uniform();
    view.v = 0.15 + 0.7 * stream.uniform();
    view.size = 0.3 + 0.35 * stream.uniform();
    view.tiltX = 1.2 * stream.uniform() - 0.6;
    view.tiltY = 1.2 * stream.uniform() - 0.6;
    view.roll = stream.uniform() - 0.5;
    views.push_back(view);
  }
  return views;
}

bool rigRayOfSensorPixel(const CameraIntrinsics& camera, double px, double py, double& tx, double& ty) {
  const LensPixel<-1> lens = lensOf(camera);
  // Newton starts from the distortion-free guess about the distorted centre.
  tx = (px - lens.cxd) / camera.focal_x;
  ty = (py - lens.cyd) / camera.focal_y;
  return invertLens(lens, px, py, tx, ty);
}

bool checkerboardSensorPixel(const CameraIntrinsics& camera, const CheckerboardPose& pose, double bx, double by,
                             double& px, double& py) {
  const double* t = pose.translation;
  // Board points lie on z = 0, so only the first two rotation columns are used.
  const double x = pose.rotation[0][0] * bx + pose.rotation[0][1] * by + t[0];
  const double y = pose.rotation[1][0] * bx + pose.rotation[1][1] * by + t[1];
  const double z = pose.rotation[2][0] * bx + pose.rotation[2][1] * by + t[2];
  // A point on or behind the camera plane, or at a NaN depth, has no pixel.
  if (!(z > 0.0)) return false;
  lensOf(camera)(x / z, y / z, px, py);
  return true;
}

bool checkerboardPoseForView(const CameraIntrinsics& camera, const CheckerboardLayout& board,
                             const CheckerboardView& view, CheckerboardPose& pose) {
  // The rays of the candidate centres, from the view's point to the
  // sensor's middle.
  std::vector<cv::Vec3d> directions;
  for (int k = 0; k <= kPlacementSteps; ++k) {
    const double f = static_cast<double>(k) / kPlacementSteps;
    // The candidate centres run from the view's point (f = 0) to the sensor's middle (f = 1);
    // points whose pixel cannot be inverted are skipped.
    const double u = view.u + f * (0.5 - view.u);
    const double v = view.v + f * (0.5 - view.v);
    double tx, ty;
    if (!rigRayOfSensorPixel(camera, u * (camera.width - 1), v * (camera.height - 1), tx, ty)) continue;
    directions.push_back(cv::normalize(cv::Vec3d(tx, ty, 1.0)));
    // When the view's point is the middle itself, the loop stops after a single direction.
    if (u == 0.5 && v == 0.5) break;
  }
  if (directions.empty()) return false;
  const double seenRadius2 = largestSeenRadius2(camera);
  const double paperWidth = (board.columns + 1 + 2 * board.margin) * board.square;
  // Pixels across the paper at the first distance; the floor keeps each square at least 14 px
  // wide. E.g. 9 columns, margin 1, width 1920, size 0.5 give max(960, 168) = 960.
  const double seenWidth = std::max(view.size * camera.width, kMinSquarePixels * (board.columns + 1 + 2 * board.margin));
  // Pinhole distance at which the paper spans seenWidth pixels; e.g. 240 mm of paper, focal 1500
  // and 960 px give 375 mm.
  const double first = paperWidth * camera.focal_x / seenWidth;
  // The middle of the inner corners, which is the point placed on each candidate ray.
  const double centre[2] = {0.5 * (board.columns - 1) * board.square, 0.5 * (board.rows - 1) * board.square};
  CheckerboardPose candidate;
  viewRotation(view, candidate.rotation);
  // A 2% border; 38.4 pixels on a sensor 1920 pixels wide.
  const double inset = camera.width / 50.0;
  // Distances go from nearest outward in 4% steps (59 of them up to ten times first); at each
  // distance, directions are tried from the view's point toward the middle. The first fit
  // therefore gives the largest board nearest the view's point, and the rotation stays the view's.
  for (double distance = first; distance <= 10.0 * first; distance *= 1.04) {
    for (const cv::Vec3d& dir : directions) {
      for (int i = 0; i < 3; ++i) {
        // t = distance·dir − R·(centre, 0) puts the board's centre point distance millimetres out
        // along the unit direction.
        candidate.translation[i] = distance * dir[i] - candidate.rotation[i][0] * centre[0] -
                                   candidate.rotation[i][1] * centre[1];
      }
      if (sheetFits(camera, board, candidate, inset, seenRadius2)) {
        pose = candidate;
        return true;
      }
    }
  }
  // Nothing fits out to ten times the first distance.
  return false;
}

cv::Mat checkerboardCornerRays(const CameraIntrinsics& camera) {
  // One ray per pixel corner, so one more row and one more column than pixels; corner (i, j) is at
  // pixel coordinates (i − 0.5, j − 0.5).
  cv::Mat rays(camera.height + 1, camera.width + 1, CV_64FC2);
  const LensPixel<-1> lens = lensOf(camera);
  cv::parallel_for_(cv::Range(0, rays.rows), [&](const cv::Range& range) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int j = range.start; j < range.end; ++j) {
      cv::Vec2d* row = rays.ptr<cv::Vec2d>(j);
      const double py = j - 0.5;
      double tx = (-0.5 - lens.cxd) / lens.focalX;
      double ty = (py - lens.cyd) / lens.focalY;
      bool haveStart = false;
      for (int i = 0; i < rays.cols; ++i) {
        const double px = i - 0.5;
        // Warm start: each corner begins from its left neighbour's solution; at the start of a row
        // or after a failure it restarts from the distortion-free guess.
        if (!haveStart) {
          tx = (px - lens.cxd) / lens.focalX;
          ty = (py - lens.cyd) / lens.focalY;
        }
        haveStart = invertLens(lens, px, py, tx, ty);
        // Failed corners hold NaN, which boardRow carries through, so any pixel touching one
        // renders as background.
        row[i] = haveStart ? cv::Vec2d(tx, ty) : cv::Vec2d(nan, nan);
      }
    }
  });
  return rays;
}

cv::Mat renderCheckerboardPhoto(const CameraIntrinsics& camera, const cv::Mat& cornerRays,
                                const CheckerboardLayout& board, const CheckerboardPose& pose,
                                const RigRenderOptions& options, int32_t frame) {
  // Rays (tx, ty, 1) meet the board's plane at b with
  // [r1 r2 t] (bx, by, 1) = lambda (tx, ty, 1), lambda > 0.
  const cv::Matx33d rayFromBoard(pose.rotation[0][0], pose.rotation[0][1], pose.translation[0],
                                 pose.rotation[1][0], pose.rotation[1][1], pose.translation[1],
                                 pose.rotation[2][0], pose.rotation[2][1], pose.translation[2]);
  // The inverse maps a ray (tx, ty, 1) back to board (bx, by, 1), up to the scale w that boardRow
  // divides out.
  const cv::Matx33d boardFromRay = rayFromBoard.inv();
  const BoardLook look{board.columns, board.rows, board.margin};
  const int32_t width = camera.width;
  const int32_t height = camera.height;
  const float white = static_cast<float>(options.exposure);

  cv::Mat signal(height, width, CV_32F);
  cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& range) {
    // Each parallel range keeps two corner rows, the top and bottom edges of the pixel row being
    // rendered.
    std::vector<double> qx0(static_cast<size_t>(width) + 1), qy0(qx0.size());
    std::vector<double> qx1(qx0.size()), qy1(qx0.size());
    // Each range computes its own top corner row, so ranges are independent; cornerRays must have
    // height + 1 rows, as checkerboardCornerRays makes.
    boardRow(boardFromRay, board.square, cornerRays.ptr<cv::Vec2d>(range.start), width + 1, qx0.data(),
             qy0.data());
    for (int32_t y = range.start; y < range.end; ++y) {
      boardRow(boardFromRay, board.square, cornerRays.ptr<cv::Vec2d>(y + 1), width + 1, qx1.data(), qy1.data());
      float* out = signal.ptr<float>(y);
      for (int32_t x = 0; x < width; ++x) {
        Polygon quad;
        quad.n = 4;
        quad.x[0] = qx0[x], quad.y[0] = qy0[x];
        quad.x[1] = qx0[x + 1], quad.y[1] = qy0[x + 1];
        quad.x[2] = qx1[x + 1], quad.y[2] = qy1[x + 1];
        // The vertices go around the pixel: top-left, top-right, bottom-right, bottom-left.
        quad.x[3] = qx1[x], quad.y[3] = qy1[x];
        bool seen = true;
        for (int k = 0; k < 4; ++k) seen = seen && std::isfinite(quad.x[k]) && std::isfinite(quad.y[k]);
        // A pixel with any corner off the board gets the background; everything is scaled by the
        // exposure.
        out[x] = white * (seen ? footprintReflectance(look, quad) : static_cast<float>(kCheckerboardBackground));
      }
      // The bottom row becomes the next top row, so each corner row is mapped once per range.
      qx0.swap(qx1);
      qy0.swap(qy1);
    }
  });
  // Blur sigma in pixels on both axes, applied to the signal before exposure and noise.
  if (options.blur > 0.0) cv::GaussianBlur(signal, signal, cv::Size(0, 0), options.blur, options.blur);
  cv::Mat image;
  exposeRigSignal(signal, options, kCheckerboardFrameKeyBase + static_cast<uint64_t>(frame), image);
  return image;
}

std::string checkerboardPhotoName(size_t index) {
  char name[48];
  // Numbering starts at 1: index 0 gives checkerboard_01.png and index 99 gives
  // checkerboard_100.png.
  std::snprintf(name, sizeof name, "checkerboard_%02zu.png", index + 1);
  return name;
}

bool writeCheckerboardDirectory(const CameraIntrinsics& camera, const CheckerboardLayout& board,
                                const std::vector<CheckerboardView>& views, const RigRenderOptions& options,
                                const std::string& directory, std::vector<std::string>& written) {
  if (!ensureDirectory(directory)) {
    std::printf("ERROR:  Could not make the directory ( %s ).\n", directory.c_str());
    return false;
  }
  // The corner rays depend only on the camera, so one grid serves every view.
  const cv::Mat rays = checkerboardCornerRays(camera);
  JsonNode poses = jsonArray();
  for (size_t i = 0; i < views.size(); ++i) {
    CheckerboardPose pose;
    if (!checkerboardPoseForView(camera, board, views[i], pose)) {
      std::printf("WARNING:  Board view %zu does not fit the %d x %d camera; skipped.\n", i + 1, camera.width,
                  camera.height);
      continue;
    }
    // Named from written.size(), so photographs are numbered consecutively over the views that
    // fit, continuing after any paths written already held.
    const std::string name = checkerboardPhotoName(written.size());
    const std::string path = joinPath(directory, name);
    // frame is the view's index i, not the photograph's number, so a view's noise does not change
    // when earlier views are skipped.
    const cv::Mat photo = renderCheckerboardPhoto(camera, rays, board, pose, options, static_cast<int32_t>(i));
    std::string reason;
    if (!writeImageFile(path, photo, &reason)) {
      std::printf("ERROR:  Could not write the photograph ( %s ): %s\n", path.c_str(), reason.c_str());
      // Stops at the first failed write; photographs already written stay on disk and in written.
      return false;
    }
    written.push_back(path);
    poses.append(poseJson(pose, name));
  }
  // The test is on written, which includes any paths it held on entry.
  if (written.empty()) {
    std::printf("ERROR:  No board view fits the %d x %d camera.\n", camera.width, camera.height);
    return false;
  }
  JsonNode boardNode = jsonObject();
  boardNode["columns"] = jsonInt(board.columns);
  boardNode["rows"] = jsonInt(board.rows);
  boardNode["square"] = jsonDouble(board.square);
  boardNode["margin"] = jsonInt(board.margin);
  JsonNode root = jsonObject();
  root["board"] = boardNode;
  root["poses"] = poses;
  const std::string truthPath = joinPath(directory, kCheckerboardTruthFile);
  const std::string posesPath = joinPath(directory, kCheckerboardPosesFile);
  // The true camera is written before the poses; a failure of either returns false.
  if (!writeTextFile(truthPath, writeStyledJson(CameraIntrinsicsToJson(camera)))) {
    std::printf("ERROR:  Could not write the true camera ( %s ).\n", truthPath.c_str());
    return false;
  }
  if (!writeTextFile(posesPath, writeStyledJson(root))) {
    std::printf("ERROR:  Could not write the board poses ( %s ).\n", posesPath.c_str());
    return false;
  }
  return true;
}

}  // namespace tessel
