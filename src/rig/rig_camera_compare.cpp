#include "rig/rig_camera_compare.h"

#include "camera/lens_pixel.h"
#include "rig/rig_checkerboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tessel {

namespace {

constexpr int32_t kRayGridSteps = 64;

bool isTangentialKind(Distortion_Type type) {
  return type == DISTORT_POLY2_TANGENT || type == DISTORT_POLY3_TANGENT;
}

// Slot 4 (k3) of a DISTORT_POLY2_TANGENT lens is not part of its model.
double coefficient(const Distortion_Model& model, int slot) {
  return slot == 4 && model.type != DISTORT_POLY3_TANGENT ? 0.0 : model.coeffs[slot];
}

// One axis of a point: where the calibrated lens puts it, and the truth.
struct AxisSample {
  double placed;
  double truth;
};

// truth - (scale * placed + offset) for the least-squares scale and offset.
std::vector<double> affineRemainders(const std::vector<AxisSample>& samples) {
  double sa = 0.0, sb = 0.0, saa = 0.0, sab = 0.0;
  for (const AxisSample& s : samples) {
    sa += s.placed;
    sb += s.truth;
    saa += s.placed * s.placed;
    sab += s.placed * s.truth;
  }
  const double n = static_cast<double>(samples.size());
  const double det = n * saa - sa * sa;
  const double scale = det > 0.0 ? (n * sab - sa * sb) / det : 1.0;
  const double offset = (sb - scale * sa) / n;
  std::vector<double> remainders;
  remainders.reserve(samples.size());
  for (const AxisSample& s : samples) remainders.push_back(s.truth - (scale * s.placed + offset));
  return remainders;
}

}  // namespace

bool compareRigCamera(const CameraIntrinsics& truth, const CameraIntrinsics& recovered,
                      RigCameraComparison& comparison) {
  if (truth.width != recovered.width || truth.height != recovered.height) {
    std::printf("ERROR:  The calibrated camera is %d x %d, the true one %d x %d.\n", recovered.width,
                recovered.height, truth.width, truth.height);
    return false;
  }
  const CameraStandardDeviations& sd = recovered.standard_deviations;
  comparison = RigCameraComparison();
  comparison.parameters = {
      {"focal_x", truth.focal_x, recovered.focal_x, sd.focal_x},
      {"focal_y", truth.focal_y, recovered.focal_y, sd.focal_y},
      {"center_x", distortedCenterX(truth), distortedCenterX(recovered), sd.center_x},
      {"center_y", distortedCenterY(truth), distortedCenterY(recovered), sd.center_y},
  };
  if (isTangentialKind(truth.distort.type) && isTangentialKind(recovered.distort.type)) {
    const char* const names[5] = {"k1", "k2", "p1", "p2", "k3"};
    for (int k = 0; k < 5; ++k) {
      const double sigma = static_cast<size_t>(k) < sd.coeffs.size() ? sd.coeffs[k] : 0.0;
      comparison.parameters.push_back(
          {names[k], coefficient(truth.distort, k), coefficient(recovered.distort, k), sigma});
    }
  }
  const LensPixel<-1> lens{recovered.distort, recovered.focal_x, recovered.focal_y, distortedCenterX(recovered),
                           distortedCenterY(recovered)};
  const LensPixel<-1> lensAlone{recovered.distort, truth.focal_x, truth.focal_y, distortedCenterX(truth),
                                distortedCenterY(truth)};
  std::vector<AxisSample> samples[2];
  double sum = 0.0;
  for (int32_t j = 0; j <= kRayGridSteps; ++j) {
    for (int32_t i = 0; i <= kRayGridSteps; ++i) {
      const double px = (truth.width - 1) * static_cast<double>(i) / kRayGridSteps;
      const double py = (truth.height - 1) * static_cast<double>(j) / kRayGridSteps;
      double tx, ty, qx, qy;
      if (!rigRayOfSensorPixel(truth, px, py, tx, ty)) continue;
      lens(tx, ty, qx, qy);
      const double d2 = (qx - px) * (qx - px) + (qy - py) * (qy - py);
      sum += d2;
      comparison.rayMax = std::max(comparison.rayMax, std::sqrt(d2));
      ++comparison.raySamples;
      lensAlone(tx, ty, qx, qy);
      samples[0].push_back({qx, px});
      samples[1].push_back({qy, py});
    }
  }
  if (comparison.raySamples > 0) {
    comparison.rayRms = std::sqrt(sum / comparison.raySamples);
    std::vector<double> remainders[2] = {affineRemainders(samples[0]), affineRemainders(samples[1])};
    double lensSum = 0.0;
    for (size_t k = 0; k < remainders[0].size(); ++k) {
      const double d2 = remainders[0][k] * remainders[0][k] + remainders[1][k] * remainders[1][k];
      lensSum += d2;
      comparison.lensMax = std::max(comparison.lensMax, std::sqrt(d2));
    }
    comparison.lensRms = std::sqrt(lensSum / comparison.raySamples);
  }
  return true;
}

void printRigCameraComparison(const RigCameraComparison& comparison) {
  std::printf("%-9s %16s %16s %12s %10s %11s\n", "", "true", "recovered", "error", "sigma", "error/sigma");
  for (const RigCameraParameter& p : comparison.parameters) {
    const double error = p.recovered - p.truth;
    std::printf("%-9s %16.8g %16.8g %+12.4g %10.4g", p.name.c_str(), p.truth, p.recovered, error, p.sigma);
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
}

}  // namespace tessel
