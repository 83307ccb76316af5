#include "calibration/projection_uncertainty.h"

#include "calibration/covariance_products.h"
#include "calibration/display_calibrator.h"
#include "calibration/fit_mapping.h"
#include "calibration/mapping_derivatives.h"
#include "calibration/residual_blocks.h"
#include "dots/dot_drawing.h"
#include "geometry/panel_units.h"
#include "support/console.h"
#include "support/done_flags.h"
#include "support/ordered_jobs.h"
#include "support/rms_max.h"

#include <Eigen/Dense>
#include <ceres/covariance.h>
#include <ceres/problem.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <utility>

namespace tessel {

namespace {

constexpr double kArcminPerRadian = 10800.0 / 3.14159265358979323846;
constexpr int kShared = kMappingSharedParams;
constexpr int kParams = kMappingParams;
constexpr int kCameraParams = kCameraModelParams;
// Half the step of the central differences of the display side, pixels.
constexpr double kDerivativeStep = 0.25;

using Jacobian = MappingJacobian;
using Matrix2 = Eigen::Matrix2d;
using ParamMatrix = MappingParamMatrix;

// The area scale of the mapping (ray tangent per display pixel) at (X, Y).
double mappedAreaScale(const DisplayFit& fit, double X, double Y) {
  double a[2], b[2], c[2], d[2];
  FitMappedRay(fit, X + kDerivativeStep, Y, a);
  FitMappedRay(fit, X - kDerivativeStep, Y, b);
  FitMappedRay(fit, X, Y + kDerivativeStep, c);
  FitMappedRay(fit, X, Y - kDerivativeStep, d);
  return std::fabs((a[0] - b[0]) * (c[1] - d[1]) - (c[0] - d[0]) * (a[1] - b[1]));
}

// How far the centroid of a dot of the given second moment (display
// pixels squared, per axis) lies from the ray of its centre: the dot's
// light, even over its image in the undistorted photograph, is weighed by
// the area each part of it covers there. Eight points on the circle of
// radius sqrt(2 m2) give the centroid to second order in the dot's size.
void dotCentroidShift(const DisplayFit& fit, double X, double Y, double moment, double shift[2]) {
  double centre[2];
  FitMappedRay(fit, X, Y, centre);
  const double radius = std::sqrt(2.0 * moment);
  double sum[2] = {0.0, 0.0};
  double weight = 0.0;
  for (int k = 0; k < 8; ++k) {
    const double angle = k * (3.14159265358979323846 / 4.0);
    const double x = X + radius * std::cos(angle);
    const double y = Y + radius * std::sin(angle);
    double ray[2];
    FitMappedRay(fit, x, y, ray);
    const double area = mappedAreaScale(fit, x, y);
    sum[0] += area * ray[0];
    sum[1] += area * ray[1];
    weight += area;
  }
  shift[0] = sum[0] / weight - centre[0];
  shift[1] = sum[1] / weight - centre[1];
}

// The residual change of an observation made by its dot's size: the ray
// moves by the centroid shift, the residual by -dPc/dt times that.
Eigen::Vector2d dotResidualShift(const DisplayFit& fit, const cv::Point2d& display, const double cameraPt[2],
                                 double moment) {
  if (moment <= 0.0) return Eigen::Vector2d::Zero();
  double X = 0.0, Y = 0.0;
  FitDisplayPosition(fit, display, X, Y);
  double shift[2];
  dotCentroidShift(fit, X, Y, moment, shift);
  return -ProjectionByRay(fit, cameraPt) * Eigen::Vector2d(shift[0], shift[1]);
}

// (J^T J)^+ of a problem's parameter blocks, in their order, by the solver's
// covariance estimation; false when it cannot be computed.
bool blockCovariance(ceres::Problem& problem, const std::vector<std::pair<double*, int>>& blocks,
                     Eigen::MatrixXd& covariance) {
  ceres::Covariance::Options options;
  options.algorithm_type = ceres::DENSE_SVD;
  options.null_space_rank = -1;  // directions the data do not determine carry no error
  options.apply_loss_function = false;
  options.num_threads = 1;
  ceres::Covariance estimator(options);
  std::vector<std::pair<const double*, const double*>> pairs;
  std::vector<const double*> order;
  int size = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    order.push_back(blocks[i].first);
    size += blocks[i].second;
    for (size_t j = i; j < blocks.size(); ++j) pairs.emplace_back(blocks[i].first, blocks[j].first);
  }
  if (!estimator.Compute(pairs, &problem)) return false;
  Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> full(size, size);
  if (!estimator.GetCovarianceMatrix(order, full.data())) return false;
  covariance = full;
  return true;
}

// One observation as it enters the parameters: the parameter change per unit
// of its residual noise (kParams x 2), the noise variance, and its camera ray
// with dPc/dt for the camera's share.
struct Observation {
  ObservationEffect effect = ObservationEffect::Zero();
  double variance = 0.0;
  double cameraPt[2] = {0.0, 0.0};
  Eigen::Vector2d dotShift = Eigen::Vector2d::Zero();  // residual change by the dot's size
};

// An observation's identity: the same dot in the same photograph has the
// same pattern position and the same centroid.
using ObservationKey = std::pair<std::pair<double, double>, std::pair<double, double>>;
ObservationKey keyOf(const cv::Point2d& display, const cv::Point2d& camera) {
  return {{display.x, display.y}, {camera.x, camera.y}};
}

// Coefficients whose derivative is not zero at some observation.
int usedCoefficients(const std::vector<Jacobian>& jacobians) {
  int used = 0;
  for (int p = kShared; p < kParams; ++p) {
    bool any = false;
    for (const Jacobian& j : jacobians) any = any || j(0, p) != 0.0 || j(1, p) != 0.0;
    used += any ? 1 : 0;
  }
  return used;
}

struct ChannelState {
  std::vector<Jacobian> jacobians;  // per pair of the final fit
  double variance = 0.0;            // residual noise per axis
  Eigen::MatrixXd coeffCovariance;  // (J_c^T J_c)^+
};

bool prepareChannel(const DisplayFit& fit, ChannelState& state) {
  ceres::Problem problem;
  double coeffs[kDistortionCoeffCount];
  std::copy(fit.coeffs, fit.coeffs + kDistortionCoeffCount, coeffs);
  const size_t pairs = fit.displayPoints.size();
  state.jacobians.resize(pairs);
  std::vector<Eigen::Vector2d> residuals(pairs);
  cv::parallel_for_(cv::Range(0, int(pairs)), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      const double displayPt[2] = {fit.displayPoints[size_t(i)].x, fit.displayPoints[size_t(i)].y};
      const double cameraPt[2] = {fit.cameraPoints[size_t(i)].x, fit.cameraPoints[size_t(i)].y};
      ResidualDerivative(fit, displayPt, cameraPt, residuals[size_t(i)].data(), state.jacobians[size_t(i)]);
    }
  });
  double sum2 = 0.0;
  for (size_t i = 0; i < pairs; ++i) {
    const double displayPt[2] = {fit.displayPoints[i].x, fit.displayPoints[i].y};
    const double cameraPt[2] = {fit.cameraPoints[i].x, fit.cameraPoints[i].y};
    const double* r = residuals[i].data();
    sum2 += r[0] * r[0] + r[1] * r[1];
    problem.AddResidualBlock(CoefficientsResidualBlock(fit, displayPt, cameraPt), nullptr, coeffs);
  }
  const int freedom = 2 * static_cast<int>(fit.displayPoints.size()) - usedCoefficients(state.jacobians);
  if (freedom <= 0) return false;
  state.variance = sum2 / freedom;
  return blockCovariance(problem, {{coeffs, kDistortionCoeffCount}}, state.coeffCovariance);
}

// The first stage's parameter change per unit of noise of each pair it
// fitted (kShared x 2 each), in the order of the rough fit's pairs; pairs
// it left out get none.
bool prepareRough(const DisplayFit& rough, double r2Limit, std::vector<Eigen::Matrix<double, kShared, 2>>& effects,
                  std::vector<bool>& fitted) {
  DisplayFit copy = rough;
  ceres::Problem problem;
  double center[2];
  FitCenter(rough, center);
  std::vector<Jacobian> jacobians;
  fitted.assign(rough.displayPoints.size(), false);
  for (size_t j = 0; j < rough.displayPoints.size(); ++j) {
    const double displayPt[2] = {rough.displayPoints[j].x, rough.displayPoints[j].y};
    const double cameraPt[2] = {rough.cameraPoints[j].x, rough.cameraPoints[j].y};
    const double dx = displayPt[0] - center[0];
    const double dy = displayPt[1] - center[1];
    if (r2Limit != 0.0 && dx * dx + dy * dy > r2Limit) continue;
    fitted[j] = true;
    Jacobian jacobian;
    double r[2];
    ResidualDerivative(rough, displayPt, cameraPt, r, jacobian);
    jacobians.push_back(jacobian);
    problem.AddResidualBlock(FullResidualBlock(rough, displayPt, cameraPt), nullptr, copy.focus, copy.projCtr,
                             copy.eyeRotate, copy.coeffs);
  }
  if (jacobians.empty()) return false;
  Eigen::MatrixXd covariance;
  if (!blockCovariance(problem,
                       {{copy.focus, 2}, {copy.projCtr, 2}, {copy.eyeRotate, 3}, {copy.coeffs, kDistortionCoeffCount}},
                       covariance)) {
    return false;
  }
  const Eigen::MatrixXd shared = covariance.topRows(kShared);
  effects.assign(rough.displayPoints.size(), Eigen::Matrix<double, kShared, 2>::Zero());
  size_t next = 0;
  for (size_t j = 0; j < rough.displayPoints.size(); ++j) {
    if (fitted[j]) effects[j] = -shared * jacobians[next++].transpose();
  }
  return true;
}

// What a channel's mapping parameters carry from both stages: the
// covariance of the noise (and of the camera's error, when given), and the
// expected offset made by the dots' size.
struct ParameterError {
  ParamMatrix covariance = ParamMatrix::Zero();
  Eigen::Matrix<double, kParams, 1> dotBias = Eigen::Matrix<double, kParams, 1>::Zero();
};

ParameterError channelParameterError(const DisplayFit& rough,
                                     const std::vector<Eigen::Matrix<double, kShared, 2>>& roughEffects,
                                     const std::vector<bool>& roughFitted, double roughVariance,
                                     const DisplayFit& fit, const ChannelState& state,
                                     const CameraStandardDeviations& cameraSigmas, double dotMoment) {
  // Second stage: coefficient change per unit of noise of each pair, and per
  // unit of change of the shared parameters.
  // What each observation needs on its own is computed on the image
  // library's threads, observation by observation; the sums over them are
  // then made in order, as one thread would make them.
  const size_t fitPairs = fit.displayPoints.size();
  std::vector<Observation> observations(fitPairs);
  std::vector<Eigen::Matrix<double, kDistortionCoeffCount, 2>> fitEffects(fitPairs);
  cv::parallel_for_(cv::Range(0, int(fitPairs)), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      fitEffects[size_t(i)] = -state.coeffCovariance * state.jacobians[size_t(i)].rightCols<kDistortionCoeffCount>().transpose();
      Observation& o = observations[size_t(i)];
      o.variance = state.variance;
      o.cameraPt[0] = fit.cameraPoints[size_t(i)].x;
      o.cameraPt[1] = fit.cameraPoints[size_t(i)].y;
      o.dotShift = dotResidualShift(fit, fit.displayPoints[size_t(i)], o.cameraPt, dotMoment);
    }
  });
  Eigen::Matrix<double, kDistortionCoeffCount, kShared> follow = Eigen::Matrix<double, kDistortionCoeffCount, kShared>::Zero();
  std::map<ObservationKey, size_t> index;
  for (size_t i = 0; i < fitPairs; ++i) {
    const Jacobian& j = state.jacobians[i];
    follow += fitEffects[i] * j.leftCols<kShared>();
    observations[i].effect.bottomRows<kDistortionCoeffCount>() = fitEffects[i];
    index.emplace(keyOf(fit.displayPoints[i], fit.cameraPoints[i]), i);
  }
  // First stage, carried into the coefficients; a pair of both stages is one
  // noise value.
  std::vector<size_t> roughOnly;  // rough pairs that are observations of their own
  for (size_t j = 0; j < rough.displayPoints.size(); ++j) {
    if (!roughFitted[j]) continue;
    ObservationEffect effect;
    effect.topRows<kShared>() = roughEffects[j];
    effect.bottomRows<kDistortionCoeffCount>() = follow * roughEffects[j];
    const auto found = index.find(keyOf(rough.displayPoints[j], rough.cameraPoints[j]));
    if (found != index.end()) {
      observations[found->second].effect += effect;
    } else {
      Observation o;
      o.effect = effect;
      o.variance = roughVariance;
      o.cameraPt[0] = rough.cameraPoints[j].x;
      o.cameraPt[1] = rough.cameraPoints[j].y;
      observations.push_back(o);
      roughOnly.push_back(j);
    }
  }
  cv::parallel_for_(cv::Range(0, int(roughOnly.size())), [&](const cv::Range& range) {
    for (int k = range.start; k < range.end; ++k) {
      Observation& o = observations[fitPairs + size_t(k)];
      o.dotShift = dotResidualShift(rough, rough.displayPoints[roughOnly[size_t(k)]], o.cameraPt, dotMoment);
    }
  });

  ParameterError error;
  ParamMatrix& covariance = error.covariance;
  for (const Observation& o : observations) {
    AddObservationCovariance(covariance, o.effect, o.variance);
    error.dotBias += o.effect * o.dotShift;
  }
  if (cameraSigmas.present) {
    // The camera's error moves every observation's ray together.
    std::vector<Matrix2> byRay(observations.size());
    std::vector<CameraModelJacobian> rayMoves(observations.size());
    cv::parallel_for_(cv::Range(0, int(observations.size())), [&](const cv::Range& range) {
      for (int k = range.start; k < range.end; ++k) {
        byRay[size_t(k)] = ProjectionByRay(fit, observations[size_t(k)].cameraPt);
        rayMoves[size_t(k)] = RayByCamera(fit.camera, observations[size_t(k)].cameraPt);
      }
    });
    Eigen::Matrix<double, kParams, kCameraParams> byCamera = Eigen::Matrix<double, kParams, kCameraParams>::Zero();
    for (size_t k = 0; k < observations.size(); ++k) {
      // The residual is Pd - Pc(t): a ray moved by dt changes it by -dPc/dt dt.
      byCamera -= observations[k].effect * byRay[k] * rayMoves[k];
    }
    Eigen::Matrix<double, kCameraParams, 1> sigmas = Eigen::Matrix<double, kCameraParams, 1>::Zero();
    sigmas(0) = cameraSigmas.focal_x;
    sigmas(1) = cameraSigmas.focal_y;
    sigmas(2) = cameraSigmas.center_x;
    sigmas(3) = cameraSigmas.center_y;
    for (size_t k = 0; k < cameraSigmas.coeffs.size() && k < size_t(kDistortionCoeffCount); ++k) {
      sigmas(4 + int(k)) = cameraSigmas.coeffs[k];
    }
    covariance += byCamera * sigmas.cwiseAbs2().asDiagonal() * byCamera.transpose();
  }
  return error;
}

// The expected errors at display position (X, Y) for a mapping with the
// given parameter error; false where the mapping has no ray.
bool sampleAt(const DisplayFit& fit, const ParameterError& error, double X, double Y, UncertaintySample& sample) {
  double ray[2];
  FitMappedRay(fit, X, Y, ray);
  double displayPt[2];
  panelFromDisplayPixel(X, Y, fit.width, fit.height, displayPt[0], displayPt[1]);
  double residual[2];
  Jacobian jacobian;
  ResidualDerivative(fit, displayPt, ray, residual, jacobian);
  const Matrix2 residualCovariance = ResidualCovariance(jacobian, error.covariance);
  const Eigen::Vector2d residualBias = jacobian * error.dotBias;

  // The display side's derivative by the display position.
  double a[2], b[2], c[2], d[2];
  FitDisplaySide(fit, X + kDerivativeStep, Y, a);
  FitDisplaySide(fit, X - kDerivativeStep, Y, b);
  FitDisplaySide(fit, X, Y + kDerivativeStep, c);
  FitDisplaySide(fit, X, Y - kDerivativeStep, d);
  Matrix2 byPosition;
  byPosition << a[0] - b[0], c[0] - d[0], a[1] - b[1], c[1] - d[1];
  byPosition /= 2.0 * kDerivativeStep;
  const Matrix2 toDisplay = byPosition.inverse();

  // The ray's change, then the change of its unit direction (tx, -ty, -1)/n.
  const Matrix2 toRay = ProjectionByRay(fit, ray).inverse();
  const Eigen::Vector3d v(ray[0], -ray[1], -1.0);
  const double n = v.norm();
  const Eigen::Vector3d u = v / n;
  Eigen::Matrix<double, 3, 2> byRay;
  byRay << 1.0, 0.0, 0.0, -1.0, 0.0, 0.0;
  const Eigen::Matrix<double, 3, 2> toDirection = (Eigen::Matrix3d::Identity() - u * u.transpose()) / n * byRay * toRay;

  sample.x = X;
  sample.y = Y;
  sample.noisePixels = std::sqrt(std::max(0.0, (toDisplay * residualCovariance * toDisplay.transpose()).trace()));
  sample.noiseArcmin =
      std::sqrt(std::max(0.0, (toDirection * residualCovariance * toDirection.transpose()).trace())) * kArcminPerRadian;
  sample.dotBiasPixels = (toDisplay * residualBias).norm();
  sample.dotBiasArcmin = (toDirection * residualBias).norm() * kArcminPerRadian;
  sample.pixels = std::hypot(sample.noisePixels, sample.dotBiasPixels);
  sample.arcmin = std::hypot(sample.noiseArcmin, sample.dotBiasArcmin);
  return std::isfinite(sample.pixels) && std::isfinite(sample.arcmin);
}

// The second moment per axis (display pixels squared) of a drawn dot's
// light: the soft-edged disc of dot_drawing.h over whole pixels, each pixel
// spreading its light evenly (1/12).
double dotSecondMoment(int32_t diameter) {
  if (diameter <= 0) return 0.0;
  const double r = dotRadius(diameter);
  const int reach = static_cast<int>(std::ceil(r));
  double sum = 0.0;
  double moment = 0.0;
  for (int k = -reach; k <= reach; ++k) {
    for (int i = -reach; i <= reach; ++i) {
      const double d = std::sqrt(double(i * i + k * k));
      if (d > r) continue;
      const double level = std::clamp((r - d) / (0.33 * r), 0.0, 1.0);
      sum += level;
      moment += level * i * i;
    }
  }
  return sum > 0.0 ? moment / sum + 1.0 / 12.0 : 0.0;
}

}  // namespace

bool EstimateProjectionUncertainty(const CalibrationSolveResult& fits, int32_t dotDiameter, double step,
                                   ProjectionUncertainty& result, const UncertaintySideWork& sideWork) {
  result = ProjectionUncertainty();
  const DisplayFit& rough = fits.rough;
  const std::array<DisplayFit, 3>& channelFits = fits.channelFits;
  // The limit of the rough fit's second pass, from its pairs' range about
  // its final centre (the pass drew it about the first pass's centre: the
  // two differ by a fraction of a pixel).
  const double cut = kRoughSolveCutFactor;
  const double roughR2Limit = cut * cut * rough.maxR2;
  const int32_t width = rough.width;
  const int32_t height = rough.height;
  if (!(step >= 0.5 && step <= std::max(width, height))) {
    consolePrintf("ERROR:  The uncertainty grid needs a spacing of 0.5 to %d display pixels.\n",
                  std::max(width, height));
    return false;
  }
  result.step = step;
  const CameraStandardDeviations& cameraSigmas = rough.camera.standard_deviations;
  result.cameraIncluded = cameraSigmas.present;
  const double w = width;
  const double h = height;
  result.gridColumns = static_cast<int32_t>(std::ceil(w / step - 0.5));
  result.gridRows = static_cast<int32_t>(std::ceil(h / step - 0.5));
  const double moment = dotSecondMoment(dotDiameter);

  // One set of jobs on the tool's threads, each waiting only for jobs
  // before it:
  //   the stages: the rough fit's covariance, then green's, red's and blue's
  //     covariance and parameter error (a channel's parameter error needs
  //     the rough fit's covariance and green's residual noise: the rough
  //     fit's pairs are green observations);
  //   the work beside the stages;
  //   per channel, green, red, blue (the order in which a calibration that
  //     fits as it reads the photographs makes the fits): its grid rows,
  //     each waiting for the channel's parameter error, then, when there is
  //     someone to hand the channel to, a job that does so once the channel
  //     is complete. The worker that samples a channel's last row gathers
  //     its rows in order and summarises them.
  // Messages and samples come out as a run on one thread makes them.
  const int threads = toolThreadCount();
  std::vector<Eigen::Matrix<double, kShared, 2>> roughEffects;
  std::vector<bool> roughFitted;
  std::array<ChannelState, 3> states;
  std::array<bool, 4> prepared = {};   // the rough fit, then red, green, blue
  std::array<bool, 3> estimated = {};  // per channel: its parameter error is known
  std::array<ParameterError, 3> errors;
  std::array<std::array<double, 2>, 3> centers;
  constexpr size_t kStageJobs = 4;
  constexpr int kChannelOfJob[kStageJobs] = {-1, kChannelGreen, kChannelRed, kChannelBlue};
  // Flags 0 ... 3: each stage job's covariance; 4 + c: channel c's parameter error.
  DoneFlags stagesDone(kStageJobs + 3);
  const auto runStage = [&](size_t job) {
    const int c = kChannelOfJob[job];
    {
      const DoneFlags::Marker marker(stagesDone, job);
      if (job == 0) {
        prepared[0] = prepareRough(rough, roughR2Limit, roughEffects, roughFitted);
      } else if (!sideWork.channelFitReady || sideWork.channelFitReady(int32_t(c))) {
        prepared[size_t(c) + 1] = prepareChannel(channelFits[c], states[c]);
      }
    }
    if (job == 0) return;
    const DoneFlags::Marker marker(stagesDone, kStageJobs + size_t(c));
    stagesDone.waitFor(0, job == 1 ? 0 : 1);  // the rough fit, and for red and blue green's
    if (prepared[0] && prepared[kChannelGreen + 1] && prepared[size_t(c) + 1]) {
      FitCenter(channelFits[c], centers[c].data());
      errors[c] = channelParameterError(rough, roughEffects, roughFitted, states[kChannelGreen].variance,
                                        channelFits[c], states[c], cameraSigmas, moment);
      estimated[c] = true;
    }
  };

  const size_t rows = size_t(result.gridRows);
  const size_t perChannel = rows + (sideWork.channelDone ? 1 : 0);
  const size_t firstRowJob = kStageJobs + sideWork.stageJobs;
  std::vector<std::vector<UncertaintySample>> rowSamples(3 * rows);
  std::array<std::atomic<size_t>, 3> rowsLeft;
  DoneFlags channelsDone(3);
  const auto completeChannel = [&](int c) {
    ChannelUncertainty& channel = result.channels[c];
    for (size_t row = 0; row < rows; ++row) {
      std::vector<UncertaintySample>& samples = rowSamples[size_t(c) * rows + row];
      channel.samples.insert(channel.samples.end(), samples.begin(), samples.end());
      samples = std::vector<UncertaintySample>();
    }
    channel.observations = static_cast<int32_t>(channelFits[c].displayPoints.size());
    channel.residualSigma = std::sqrt(states[c].variance);
    summariseGridSamples(channel, [](const UncertaintySample& s) { return s.pixels; });
    channelsDone.mark(size_t(c));
  };
  const auto sampleRow = [&](int c, int32_t row) {
    std::vector<UncertaintySample>& samples = rowSamples[size_t(c) * rows + size_t(row)];
    const DisplayFit& fit = channelFits[c];
    const double Y = (row + 0.5) * step;
    const double ny = (Y - h / 2.0) * 2.0 / w - centers[c][1];
    for (int32_t column = 0; column < result.gridColumns; ++column) {
      const double X = (column + 0.5) * step;
      const double nx = (X - w / 2.0) * 2.0 / w - centers[c][0];
      if (nx * nx + ny * ny > fit.r2max) continue;
      UncertaintySample sample;
      sample.column = column;
      sample.row = row;
      if (sampleAt(fit, errors[c], X, Y, sample)) samples.push_back(sample);
    }
  };
  for (int c = 0; c < 3; ++c) rowsLeft[c] = rows;

  runOrderedJobs(
      firstRowJob + 3 * perChannel, threads,
      [&](size_t job, int) {
        if (job < kStageJobs) return runStage(job);
        if (job < firstRowJob) return sideWork.runBesideStages(job - kStageJobs);
        const int c = kChannelOfJob[1 + (job - firstRowJob) / perChannel];
        const size_t row = (job - firstRowJob) % perChannel;
        if (row == rows) {
          if (rows == 0) {  // a grid without rows: the channel is complete once estimated
            stagesDone.waitFor(kStageJobs + size_t(c), kStageJobs + size_t(c));
            completeChannel(c);
          }
          if (channelsDone.waitFor(size_t(c), size_t(c)) && estimated[c]) sideWork.channelDone(int32_t(c));
          return;
        }
        try {
          stagesDone.waitFor(kStageJobs + size_t(c), kStageJobs + size_t(c));
          if (estimated[c]) sampleRow(c, int32_t(row));
          if (--rowsLeft[c] == 0) completeChannel(c);
        } catch (...) {
          channelsDone.abandon();
          throw;
        }
      },
      [](size_t) { return true; });
  if (rows == 0 && !sideWork.channelDone) {
    for (int c = 0; c < 3; ++c) completeChannel(c);
  }
  for (size_t stage = 0; stage < prepared.size(); ++stage) {
    if (prepared[stage]) continue;
    if (stage == 0) {
      consolePrintf("ERROR:  The covariance of the rough fit could not be computed.\n");
    } else {
      consolePrintf("ERROR:  The covariance of the %s channel's fit could not be computed.\n",
                    CalibrationChannelName(int32_t(stage - 1)));
    }
    return false;
  }
  return true;
}

}  // namespace tessel
