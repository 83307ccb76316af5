// The predistortion map: for every display pixel of both eyes, the point of
// a source picture that the pixel must show so that the picture is seen
// undistorted through the lenses.
//
// The map is a CV_32FC2 image of H rows and 2W columns (columns 0..W-1 the
// left eye, W..2W-1 the right eye); element (row i, column c) holds the
// source coordinates (x, y) in pixels shown by output pixel (c, i), or
// (-1, -1) where there is none.
//
// Per display pixel (j, i) of an eye, in double precision:
//   panel point   xn = (j - W/2) 2/W, yn = (i - H/2) 2/H
//   distorted     (xd, yd) = the eye's green distortion model at (xn, yn)
//   panel pixel   px = (xd + 1) W/2, py = (H - W yd)/2      (py upward)
//   eye ray       d = ((px - cx)/fx, (py - cy)/fy, -1), with fx = K00 W/2,
//                 cx = (1 - K02) W/2, fy = K11 H/2, cy = (1 - K12) H/2
//                 formed in single precision from the intrinsics K
//   head ray      h = R d; R = eye_to_head, or diag(-1, -1, 1) without
//                 rotation (a half turn about the viewing axis)
// Pinhole mode (image width 0), focal length f in pixels:
//   source = (Sw/2 + f h.x/(-h.z), Sh/2 - f h.y/(-h.z))   (exact halves)
// Pose mode (image width e > 0): the flat picture of width e metres lies in
// the plane through the pose translation T with normal n = the third column
// of the pose rotation P. The eye sits at (-IPD/2, 0, 0) (left) or
// (+IPD/2, 0, 0) (right) with rotation, at the origin without. With h made
// unit length and q = n.h: (-1, -1) when q = 0; otherwise the ray meets the
// plane at c + s h, s = n.(T - c)/q (also behind the eye), and with (a, b)
// the first two components of P^-1 (c + s h - T):
//   source = (floor(Sw/2) + a Sw/e, floor(Sh/2) - b Sw/e)   (integer halves)
#pragma once

#include "display/view_options.h"
#include "distortion/distortion_model.h"
#include "headset/headset_config.h"
#include "geometry/pose_math.h"

#include <opencv2/core.hpp>

namespace tessel {

// What the map needs of one eye's display record.
struct PredistortionEye {
  Matrix3f intrinsics = identityMatrix3<float>();
  Matrix3f eyeToHead = identityMatrix3<float>();
  Distortion_Model distortion;  // the green channel's
};

// How the source picture is placed in front of the eyes.
struct PredistortionView {
  int sourceWidth = 0;
  int sourceHeight = 0;
  bool rotate = true;
  ImagePose imagePose = {};  // read only when imageWidth > 0
  float focalLength = 0.0f;  // pixels, pinhole mode
  double imageWidth = 0.0;  // metres; 0 selects pinhole mode
  double ipd = 0.0;  // metres
};

// The placement the view options give a source picture of sourceWidth x
// sourceHeight pixels; focalLength serves the pinhole mode.
PredistortionView makePredistortionView(const ViewOptions& options, int sourceWidth, int sourceHeight,
                                        float focalLength);

// Largest eye target accepted: a side of at most kMaxEyeTargetSide pixels
// and a map of at most kMaxMapElements elements (8 bytes each).
constexpr int kMaxEyeTargetSide = 16384;
constexpr long long kMaxMapElements = 1LL << 28;

// True for an eye target size the map can be built for (both sides at least
// 1, within the limits above); otherwise prints
// "ERROR:  Invalid eye target size ( W x H )." and gives false.
bool checkEyeTargetSize(int width, int height);

// A map ready to be filled: its checks passed, and every quantity that does
// not change from pixel to pixel worked out. The head ray of a distorted
// panel point (xd, yd) is affine in it:
//   dx = ((xd + 1) W/2 - cx) / fx = xd (W/2)/fx + (W/2 - cx)/fx
//   dy = ((H - W yd)/2 - cy) / fy = -yd (W/2)/fy + (H/2 - cy)/fy
//   h  = R (dx, dy, -1) = rayX xd + rayY yd + rayOrigin
// In pose mode the ray's length does not matter: with m = n.h the plane is
// met at c + (n.(T - c) / m) h, and the picture point is
//   (a, b) = P^-1 (c - T) + (n.(T - c) / m) P^-1 h.
struct PredistortionMapPlan {
  struct Eye {
    Distortion_Model distortion;
    Vec3d rayX, rayY, rayOrigin;
    double planeDistance = 0.0;  // pose mode: n.(T - c)
    double eyeA = 0.0, eyeB = 0.0;  // pose mode: the first two rows of P^-1 (c - T)
  };
  int W = 0;
  int H = 0;
  Eye eyes[2];
  double halfW = 0.0, halfH = 0.0;
  double twoOverW = 0.0, twoOverH = 0.0;
  bool poseMode = false;
  // Pinhole mode.
  double focalLength = 0.0;
  double sourceHalfX = 0.0, sourceHalfY = 0.0;  // exact halves
  // Pose mode.
  Vec3d normal;  // third column of the pose rotation
  Matrix3d inversePose;
  double pixelsPerMetre = 0.0;
  double sourceCenterX = 0.0, sourceCenterY = 0.0;  // integer halves
};

// Checks the request and prepares the plan. Prints the error and returns
// false for an invalid eye target size, a negative image width
// ("ERROR:  Invalid image width ( %f ).") or, in pose mode, a pose rotation
// whose determinant is off 1 by more than 1e-4 ("ERROR:  The provided
// matHeadFromImageCenter does not contain a valid rortation.", followed by a
// line giving the order in which the pose values are read, since the usage
// text's example shows another).
bool planPredistortionMap(const PredistortionEye (&eyes)[2], int W, int H, const PredistortionView& view,
                          PredistortionMapPlan& plan);

// Map rows [rowBegin, rowEnd) of both eyes into `rows` ((re)allocated as
// rowEnd - rowBegin rows by 2W columns of CV_32FC2).
void fillPredistortionMapRows(const PredistortionMapPlan& plan, int rowBegin, int rowEnd, cv::Mat& rows);

// The whole map of a plan, (re)allocated as H x 2W.
void fillPredistortionMap(const PredistortionMapPlan& plan, cv::Mat& map);

// The whole map: plan, then (re)allocate the map as H x 2W and fill it.
// False after printing the error, with the map untouched.
bool buildPredistortionMapForEyes(cv::Mat& map, const PredistortionEye (&eyes)[2], int W, int H,
                                  const PredistortionView& view);

// The left and right eye records of a headset configuration (whatever its
// first_eye and last_eye say).
void predistortionEyesFromConfig(const HeadsetConfig& config, PredistortionEye (&eyes)[2]);

// buildPredistortionMapForEyes for the configuration's eyes.
bool buildPredistortionMap(cv::Mat& map, const HeadsetConfig& config, int W, int H, const PredistortionView& view);

}  // namespace tessel
