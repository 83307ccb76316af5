/*
 * Tests whether the calibration's predicted projection uncertainty matches the error actually
 * found against the rig's truth. For each of `runs` consecutive seeds, runOnce renders a capture
 * directory and calibrates it. It then estimates the uncertainty on a grid, compares the solved
 * eye with the truth on the same grid, and adds the squares to per-point Cells.
 * checkRigUncertainty keeps only points present in every run and reduces them per channel to
 * median ratios and pooled RMS values. printRigHonesty prints that table.
 */
#include "rig/rig_uncertainty_check.h"

#include "calibration/bitcode_calibration_run.h"
#include "calibration/calib_params.h"
#include "calibration/calibration_stages.h"
#include "calibration/projection_uncertainty.h"
#include "camera/camera_file.h"
#include "rig/rig_compare.h"
#include "rig/rig_directory.h"
#include "rig/rig_stamps.h"
#include "support/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace tessel {

namespace {

// Sums of squares at one grid point, over the runs.
struct Cell {
  // Runs in which this point was both predicted and compared; the sums below cover exactly those
  // runs.
  int32_t runs = 0;
  double error2 = 0.0;
  double arcmin2 = 0.0;
  double sigma2 = 0.0;
  double sigmaArcmin2 = 0.0;
  double noise2 = 0.0;
  double dotBias2 = 0.0;
};

// Reorders `values`. An even count averages the middle element with the largest of the lower half.
// Example: {4, 1, 3, 2} gives (3 + 2) / 2 = 2.5; empty gives 0.
double median(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  const size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + mid, values.end());
  double m = values[mid];
  if (values.size() % 2 == 0) m = (m + *std::max_element(values.begin(), values.begin() + mid)) / 2.0;
  return m;
}

// One seed: render, calibrate, estimate, compare; the squares go to cells.
bool runOnce(const RigScene& scene, const RigRenderOptions& options, const std::vector<std::vector<RigDotStamp>>* stamps,
             double step, const std::string& dir, std::vector<Cell> (&cells)[kRigChannelCount]) {
  if (!writeRigDirectory(scene, options, RigCalibrationSetup(), dir, nullptr, stamps)) return false;
  // The calibration reads its parameters and camera back from what the rig just wrote, as it would
  // for a real capture.
  const std::optional<CalibParams> params = ReadCalibParams(joinPath(dir, kRigParamsFile));
  if (!params) return false;
  CameraIntrinsics camera;
  if (!ReadCameraIntrinsicsFile(joinPath(dir, std::string(kRigCameraName) + ".json"), camera)) return false;
  DisplayCalibrator calibrator = MakeDisplayCalibrator(scene.pattern.width, scene.pattern.height, camera, *params, 0);
  if (!IdentifyChannelDots(calibrator, dir, scene.pattern)) return false;
  EyeConfig eye;
  CalibrationSolveResult fits;
  if (!SolveDisplayModel(calibrator, eye, "", &fits)) return false;
  ProjectionUncertainty uncertainty;
  if (!EstimateProjectionUncertainty(fits, params->dot_diameter, step, uncertainty)) return false;
  RigComparison comparison;
  if (!compareRigCalibration(scene.truth, eye, step, comparison)) return false;
  // Both grids must match so that one row * columns + column index names the same point in each.
  if (comparison.gridColumns != uncertainty.gridColumns || comparison.gridRows != uncertainty.gridRows) return false;

  const int32_t columns = comparison.gridColumns;
  for (int c = 0; c < kRigChannelCount; ++c) {
    std::vector<Cell>& grid = cells[c];
    grid.resize(size_t(columns) * comparison.gridRows);
    // Only points both hold, each once per run.
    std::vector<const UncertaintySample*> predicted(grid.size(), nullptr);
    // Indexes the predicted samples by grid point so each compared sample finds its prediction
    // directly.
    for (const UncertaintySample& s : uncertainty.channels[c].samples) predicted[size_t(s.row) * columns + s.column] = &s;
    for (const RigErrorSample& e : comparison.channels[c].samples) {
      const size_t at = size_t(e.row) * columns + e.column;
      if (predicted[at] == nullptr) continue;
      Cell& cell = grid[at];
      ++cell.runs;
      // Squared length of the 2-D error against the truth.
      cell.error2 += e.error[0] * e.error[0] + e.error[1] * e.error[1];
      cell.arcmin2 += e.arcmin * e.arcmin;
      cell.sigma2 += predicted[at]->pixels * predicted[at]->pixels;
      cell.sigmaArcmin2 += predicted[at]->arcmin * predicted[at]->arcmin;
      cell.noise2 += predicted[at]->noisePixels * predicted[at]->noisePixels;
      cell.dotBias2 += predicted[at]->dotBiasPixels * predicted[at]->dotBiasPixels;
    }
  }
  return true;
}

}  // namespace

bool checkRigUncertainty(const RigScene& scene, const RigRenderOptions& options, int32_t runs, uint64_t firstSeed,
                         double step, const std::string& workDir, RigHonesty& honesty) {
  honesty = RigHonesty();
  std::vector<Cell> cells[kRigChannelCount];
  // Without hidden or displaced dots every seed draws the same dots, and
  // only the noise differs: their stamps are built once.
  std::vector<std::vector<RigDotStamp>> stamps;
  // Hidden or displaced dots are drawn per seed, so their stamps cannot be shared across seeds.
  const bool sameDots = options.hiddenDots <= 0 && options.displacedDots <= 0;
  if (sameDots) {
    // OpenCV reports failures as exceptions derived from std::exception.
    try {
      const RigDotPlan plan = planRigDots(scene.pattern, options);
      // One stamp vector per channel, in the order rigChannels gives for the setup.
      for (int channel : rigChannels(RigCalibrationSetup())) {
        stamps.push_back(buildRigDotStamps(scene, options, plan, channel));
      }
    } catch (const std::exception& error) {
      std::printf("ERROR:  Rig rendering failed: %s.\n", error.what());
      return false;
    }
  }
  for (int32_t run = 0; run < runs; ++run) {
    RigRenderOptions seeded = options;
    seeded.seed = firstSeed + uint64_t(run);
    if (!runOnce(scene, seeded, sameDots ? &stamps : nullptr, step,
                 joinPath(workDir, "seed_" + std::to_string(seeded.seed)), cells)) {
      std::printf("ERROR:  The uncertainty check failed on seed %llu.\n",
                  static_cast<unsigned long long>(seeded.seed));
      return false;
    }
  }
  honesty.runs = runs;
  for (int c = 0; c < kRigChannelCount; ++c) {
    RigHonestyChannel& result = honesty.channels[c];
    std::vector<double> pixelRatios;
    std::vector<double> arcminRatios;
    double sums[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (const Cell& cell : cells[c]) {
      // Points missing from any run are left out, so every ratio rests on all runs alike.
      if (cell.runs != runs || runs == 0) continue;
      // This is the predicted RMS over the measured RMS at the point. Example: sigma 0.02 in both
      // runs and errors 0.01 and 0.03 give sqrt(0.0008 / 0.001) = 0.894.
      pixelRatios.push_back(std::sqrt(cell.sigma2 / cell.error2));
      arcminRatios.push_back(std::sqrt(cell.sigmaArcmin2 / cell.arcmin2));
      // Per-point mean squares; dividing by the point count below and taking the root pools them
      // into one RMS for the channel.
      sums[0] += cell.sigma2 / runs;
      sums[1] += cell.error2 / runs;
      sums[2] += cell.sigmaArcmin2 / runs;
      sums[3] += cell.arcmin2 / runs;
      sums[4] += cell.noise2 / runs;
      sums[5] += cell.dotBias2 / runs;
    }
    result.points = int32_t(pixelRatios.size());
    // A channel with no complete points keeps its defaulted values.
    if (result.points == 0) continue;
    result.medianRatioPixels = median(pixelRatios);
    result.medianRatioArcmin = median(arcminRatios);
    result.predictedPixels = std::sqrt(sums[0] / result.points);
    result.measuredPixels = std::sqrt(sums[1] / result.points);
    result.predictedArcmin = std::sqrt(sums[2] / result.points);
    result.measuredArcmin = std::sqrt(sums[3] / result.points);
    result.predictedNoisePixels = std::sqrt(sums[4] / result.points);
    result.predictedDotBiasPixels = std::sqrt(sums[5] / result.points);
  }
  return true;
}

void printRigHonesty(const RigHonesty& honesty) {
  std::printf("Predicted 1-sigma error against the spread about the truth over %d runs:\n", honesty.runs);
  std::printf("    channel   points  predicted px (noise, dot size)  measured px  median ratio   predicted arcmin  "
              "measured arcmin  median ratio\n");
  for (int c = 0; c < kRigChannelCount; ++c) {
    const RigHonestyChannel& r = honesty.channels[c];
    // The columns follow the header: points, predicted pixels with its noise and dot-size parts,
    // measured pixels and their median ratio, then the same for arcminutes.
    std::printf("    %-7s %8d  %12.5f (%7.5f, %7.5f)  %11.5f  %12.3f   %16.5f  %15.5f  %12.3f\n", kRigChannelNames[c],
                r.points, r.predictedPixels, r.predictedNoisePixels, r.predictedDotBiasPixels, r.measuredPixels, r.medianRatioPixels, r.predictedArcmin, r.measuredArcmin,
                r.medianRatioArcmin);
  }
}

}  // namespace tessel
