// One fit of the display model to a set of point pairs.
//
// A pair joins where a dot was drawn (pattern position, display pixels, y up)
// with where the camera saw it (undistorted camera pixels). The fit adjusts
// focus, projCtr, eyeRotate and coeffs (kSolveAll) or coeffs alone
// (kSolveCoeffs) so that the residuals of residual_models.h become small.
//
// Normalised frame: origin at the display centre, x right, y down (image
// rows), both axes divided by W/2. The fit's centre
// c = ((px - W/2) 2/W, (py - H/2) 2/W) comes from projCtr whenever needed;
// it is the distortion centre of the residuals and of the exported model.
//
// Everything prints to standard output.
#pragma once

#include "camera/camera_intrinsics.h"
#include "distortion/distortion_model.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ceres {
class Problem;
}

namespace tessel {

enum SolveKind : int32_t {
  kSolveAll = 0,     // focus, projCtr, eyeRotate and coeffs vary
  kSolveCoeffs = 2,  // only coeffs vary; the rest is frozen when the problem is built
};

// How the last solve of a fit ended.
struct SolverOutcome {
  std::string termination;  // the solver's termination type, e.g. "CONVERGENCE"
  int32_t iterations = 0;
  double rmse = 0.0;  // display pixels, without the loss
};

// The state of one fit; a plain value, copied whole to start another fit.
struct DisplayFit {
  int32_t width = 0;   // display (dot pattern) resolution W
  int32_t height = 0;  // H
  CameraIntrinsics camera;
  // Normalised pairs: element j of both belongs together.
  std::vector<cv::Point2d> displayPoints;
  std::vector<cv::Point2d> cameraPoints;
  std::vector<int32_t> dotIds;  // 1-based pattern id of each pair, 0 when unknown
  // Parameter blocks.
  double focus[2] = {0.0, 0.0};    // display pixels
  double projCtr[2] = {0.0, 0.0};  // display pixels, y down
  double eyeRotate[3] = {0.0, 0.0, 0.0};
  double coeffs[kDistortionCoeffCount] = {};
  // The model being fitted.
  Distortion_Type kind = DISTORT_DPOLY3;
  int32_t nSplineCtrlPts = 8;
  double r2max = 16.0;
  // Squared-radius range of the display points about the centre.
  double minR2 = 99999.0;
  double maxR2 = 0.0;
  bool useLoss = false;  // Cauchy loss on every residual
  double lossParameter = 1.0;
  SolverOutcome lastSolve;  // filled by every solve
};

// Every field to its starting value: no pairs, focus (W/2, W/2), projCtr
// (W/2, H/2), eyeRotate 0.0001 on each axis, coeffs 0, DISTORT_DPOLY3 with 8
// control points and r2max 16, range (99999, 0), no loss with scale 1.
void InitFit(DisplayFit& fit, int32_t width, int32_t height, const CameraIntrinsics& camera);

// Normalises each pair (pattern position, undistorted camera position) and
// appends it, in order, with its pattern id from ids (0 where ids holds
// none). Only as many pairs as both point lists hold are taken.
void AddPointPairs(DisplayFit& fit, const std::vector<cv::Point2d>& displayPoints,
                   const std::vector<cv::Point2d>& cameraPoints, const std::vector<int32_t>& ids = {});

// Every pair removed, the parameters kept.
void ClearPointPairs(DisplayFit& fit);

// The fit's normalised centre c, from projCtr.
void FitCenter(const DisplayFit& fit, double center[2]);

// minR2 and maxR2 of the display points about the centre (starting from 999
// and 0), printed as "min, max R2 is:  <min>  <max>".
void ComputeR2Range(DisplayFit& fit);

// One solve from the current parameter values, which it overwrites. An r2
// limit above 0 leaves out pairs farther than that (squared, normalised)
// from the centre. A DISTORT_BSPLINE fit restarts its control values at 1.
// False (with a message) for an invalid solve kind, for nothing to fit, and
// when the solver does not converge. On success the range is recomputed.
bool SolveFit(DisplayFit& fit, SolveKind solveKind, bool verbose, double r2Limit);

// Runs the solver with the calibration's settings (iterative Schur, at most
// 200 iterations, one thread, progress printed when verbose) and reports
// the RMSE of the residuals without the loss. False, with rmse 9999, when
// the problem holds no residuals or the solver ends without convergence.
// When outcome is given it receives the termination, the iteration count
// and the RMSE.
bool RunSolver(ceres::Problem& problem, bool verbose, double& rmse, SolverOutcome* outcome = nullptr);

// Drops the pairs whose residual length (display pixels, over all pairs at
// the current parameters) is above the threshold or not a number, unless
// there are more of them than maxOutliers; then all pairs stay. Returns the
// number of outliers found; prints a warning whenever there are any. When
// removedIds is given, the ids of the pairs removed are appended to it.
int32_t RejectOutliers(DisplayFit& fit, int32_t maxOutliers, double threshold,
                       std::vector<int32_t>* removedIds = nullptr);

// The parameter blocks, the model kind, the centre and the 16 coefficients.
void PrintFit(const DisplayFit& fit);

// The per-point listing: per pair "xn yn tx ty Pd.x Pd.y Pc.x Pc.y", the
// display point through the model and the camera ray projected, both in
// display pixels; their difference is the residual. Replaces the file;
// false when it cannot be written.
bool WriteSolvePoints(const DisplayFit& fit, const std::string& path);

// The fitted model: kind, control point count, r2max, centre c and the
// coefficients. clampR2 is left as the model had it.
void ExportChannelModel(const DisplayFit& fit, Distortion_Model& model);

}  // namespace tessel
