/*
 * Measures a calibrated camera against the true one in three ways. First, parameter by parameter,
 * with the recovered camera's stated sigmas. Second, by sending the true rays of a 65 × 65 grid of
 * sensor pixels through the whole recovered camera. Third, by isolating the lens model: the
 * recovered distortion is placed with the true focal lengths and principal point, then the best
 * per-axis linear fit is removed. With board poses, the third measure is repeated over only the
 * grid points the board's inner corners covered. printRigCameraComparison only formats a
 * comparison that compareRigCamera has filled in.
 */
#include "rig/rig_camera_compare.h"

#include "camera/lens_pixel.h"
#include "rig/rig_checkerboard.h"
#include "rig/rig_corner_hulls.h"
#include "support/rms_max.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tessel {

namespace {

// Divisions per axis, giving 65 points each way and 4225 in all; on a sensor 1921 pixels wide they
// fall every (1921 - 1) / 64 = 30 pixels.
constexpr int32_t kRayGridSteps = 64;

bool isTangentialKind(Distortion_Type type) {
  return type == DISTORT_POLY2_TANGENT || type == DISTORT_POLY3_TANGENT;
}

// Slot 4 (k3) of a DISTORT_POLY2_TANGENT lens is not part of its model.
double coefficient(const Distortion_Model& model, int slot) {
  return slot == 4 && model.type != DISTORT_POLY3_TANGENT ? 0.0 : model.coeffs[slot];
}

// A grid point: where the calibrated lens model alone puts the true ray
// seen there, the point itself, and whether the board's corners covered it.
struct LensSample {
  // placedX/placedY come from lensAlone, the recovered distortion with the true focal lengths and
  // centre; px/py is the grid pixel whose true ray was projected.
  double placedX, placedY;
  double px, py;
  bool covered;
};

// The least-squares fit of truth = scale * placed + offset along one axis:
// add the points, solve, then take the remainders.
struct AxisFit {
  // Running sums of placed, truth, placed², placed·truth and the count, which are all the normal
  // equations of the line fit need.
  double sa = 0.0, sb = 0.0, saa = 0.0, sab = 0.0, n = 0.0;
  double scale = 1.0, offset = 0.0;

  void add(double placed, double truth) {
    sa += placed;
    sb += truth;
    saa += placed * placed;
    sab += placed * truth;
    n += 1.0;
  }
  void solve() {
    // det is 0 when fewer than two points were added or every placed value is equal; the scale
    // then falls back to 1, and with no points at all the offset stays 0.
    const double det = n * saa - sa * sa;
    scale = det > 0.0 ? (n * sab - sa * sb) / det : 1.0;
    offset = n > 0.0 ? (sb - scale * sa) / n : 0.0;
  }
  double remainder(double placed, double truth) const { return truth - (scale * placed + offset); }
};

// The lens model's error over the samples (only the covered ones when
// `coveredOnly`) once each axis' best scale and offset are removed.
RmsMax lensAloneError(const std::vector<LensSample>& samples, bool coveredOnly) {
  AxisFit fx, fy;
  for (const LensSample& s : samples) {
    // The same filter is applied in both passes, so the fit and the error are taken over one set
    // of points.
    if (coveredOnly && !s.covered) continue;
    fx.add(s.placedX, s.px);
    fy.add(s.placedY, s.py);
  }
  fx.solve();
  fy.solve();
  RmsMax error;
  for (const LensSample& s : samples) {
    if (coveredOnly && !s.covered) continue;
    error.add(std::hypot(fx.remainder(s.placedX, s.px), fy.remainder(s.placedY, s.py)));
  }
  return error;
}

}  // namespace

bool compareRigCamera(const CameraIntrinsics& truth, const CameraIntrinsics& recovered,
                      RigCameraComparison& comparison, const CheckerboardPoses* poses) {
  // Only the sizes are checked: the grid is laid over the true camera's pixels and must mean the
  // same pixels on the recovered one.
  if (truth.width != recovered.width || truth.height != recovered.height) {
    std::printf("ERROR:  The calibrated camera is %d x %d, the true one %d x %d.\n", recovered.width,
                recovered.height, truth.width, truth.height);
    return false;
  }
  const CameraStandardDeviations& sd = recovered.standard_deviations;
  // Reset so that a reused comparison keeps no values from an earlier call.
  comparison = RigCameraComparison();
  comparison.parameters = {
      {"focal_x", truth.focal_x, recovered.focal_x, sd.focal_x},
      {"focal_y", truth.focal_y, recovered.focal_y, sd.focal_y},
      {"center_x", distortedCenterX(truth), distortedCenterX(recovered), sd.center_x},
      {"center_y", distortedCenterY(truth), distortedCenterY(recovered), sd.center_y},
  };
  // Coefficients are listed only when both lenses are tangential kinds, so the five slots mean the
  // same thing on both sides.
  if (isTangentialKind(truth.distort.type) && isTangentialKind(recovered.distort.type)) {
    const char* const names[5] = {"k1", "k2", "p1", "p2", "k3"};
    for (int k = 0; k < 5; ++k) {
      // The recovered camera may state fewer than five coefficient sigmas; missing ones become 0,
      // which the print shows as "-".
      const double sigma = static_cast<size_t>(k) < sd.coeffs.size() ? sd.coeffs[k] : 0.0;
      comparison.parameters.push_back(
          {names[k], coefficient(truth.distort, k), coefficient(recovered.distort, k), sigma});
    }
  }
  // lens is the whole recovered camera; lensAlone differs from the truth only through the
  // distortion model, since its focal lengths and distorted centre are the true ones.
  const LensPixel<-1> lens{recovered.distort, recovered.focal_x, recovered.focal_y, distortedCenterX(recovered),
                           distortedCenterY(recovered)};
  const LensPixel<-1> lensAlone{recovered.distort, truth.focal_x, truth.focal_y, distortedCenterX(truth),
                                distortedCenterY(truth)};
  // Hulls are built only with poses; without them every sample is marked uncovered.
  const std::vector<CornerHull> hulls = poses ? checkerboardCornerHulls(truth, *poses) : std::vector<CornerHull>();
  std::vector<LensSample> samples;
  samples.reserve(static_cast<size_t>(kRayGridSteps + 1) * (kRayGridSteps + 1));
  double sum = 0.0;
  for (int32_t j = 0; j <= kRayGridSteps; ++j) {
    for (int32_t i = 0; i <= kRayGridSteps; ++i) {
      const double px = (truth.width - 1) * static_cast<double>(i) / kRayGridSteps;
      const double py = (truth.height - 1) * static_cast<double>(j) / kRayGridSteps;
      double tx, ty, qx, qy;
      // Grid points where the true lens cannot be inverted are left out of every measure, so
      // raySamples can be below 4225.
      if (!rigRayOfSensorPixel(truth, px, py, tx, ty)) continue;
      lens(tx, ty, qx, qy);
      const double d2 = (qx - px) * (qx - px) + (qy - py) * (qy - py);
      sum += d2;
      comparison.rayMax = std::max(comparison.rayMax, std::sqrt(d2));
      ++comparison.raySamples;
      lensAlone(tx, ty, qx, qy);
      // The sample pairs the lensAlone projection (qx, qy), which overwrites the full-camera
      // result above, with the grid pixel it should land on.
      samples.push_back({qx, qy, px, py, poses && insideCornerHulls(hulls, px, py)});
    }
  }
  // With no usable grid point, the ray and lens figures stay at their zero defaults.
  if (comparison.raySamples > 0) {
    comparison.rayRms = std::sqrt(sum / comparison.raySamples);
    const RmsMax lensError = lensAloneError(samples, false);
    comparison.lensRms = lensError.rms();
    comparison.lensMax = lensError.max;
  }
  if (poses) {
    // Runs even when no point is covered; the count is then 0 and the print says so instead of
    // giving figures.
    const RmsMax coveredError = lensAloneError(samples, true);
    comparison.coveredMeasured = true;
    comparison.coveredSamples = static_cast<int32_t>(coveredError.count);
    // The share is taken against all 4225 grid points, including those skipped for a failed
    // inversion; for example, 1000 covered points give about 0.237.
    comparison.coveredShare =
        static_cast<double>(coveredError.count) / ((kRayGridSteps + 1.0) * (kRayGridSteps + 1.0));
    comparison.coveredLensRms = coveredError.rms();
    comparison.coveredLensMax = coveredError.max;
  }
  return true;
}

void printRigCameraComparison(const RigCameraComparison& comparison) {
  std::printf("%-9s %16s %16s %12s %10s %11s\n", "", "true", "recovered", "error", "sigma", "error/sigma");
  for (const RigCameraParameter& p : comparison.parameters) {
    const double error = p.recovered - p.truth;
    std::printf("%-9s %16.8g %16.8g %+12.4g %10.4g", p.name.c_str(), p.truth, p.recovered, error, p.sigma);
    // The error/sigma column is printed only when a positive sigma was stated.
    if (p.sigma > 0.0) {
      std::printf(" %+11.2f\n", error / p.sigma);
    } else {
      std::printf(" %11s\n", "-");
    }
  }
  std::printf("The true camera's rays through the calibrated camera, over the whole sensor: RMS %.3f px, "
              "largest %.3f px (%d points)\n",
              comparison.rayRms, comparison.rayMax, comparison.raySamples);
  std::printf("The lens model alone (the rest after focal lengths and principal point), over the whole sensor: "
              "RMS %.3f px, largest %.3f px\n",
              comparison.lensRms, comparison.lensMax);
  // The covered-region line appears only when poses were given to compareRigCamera.
  if (!comparison.coveredMeasured) return;
  std::printf("The lens model alone, where the board's corners were seen (%.1f%% of the sensor): ",
              100.0 * comparison.coveredShare);
  if (comparison.coveredSamples > 0) {
    std::printf("RMS %.3f px, largest %.3f px (%d points)\n", comparison.coveredLensRms, comparison.coveredLensMax,
                comparison.coveredSamples);
  } else {
    std::printf("no point of the grid lies there\n");
  }
}

}  // namespace tessel
