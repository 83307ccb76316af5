/*
 * Builds the per-eye calibration report and turns it into JSON. DescribeChannelFit fills one
 * channel from its final fit: each pair's residual in display pixels, camera pixels and
 * arcminutes, the summaries of these, and the positions of rejected dots. DescribeEyeCalibration
 * copies the saved eye record, the rough fit's projection and each channel's dot accounting.
 * CalibrationReportToJson writes the finished record under fixed key names.
 */
#include "calibration/calibration_report.h"

#include "calibration/fit_mapping.h"
#include "support/paths.h"
#include "support/rms_max.h"

#include <cmath>

namespace tessel {

namespace {

constexpr double kArcminPerRadian = 10800.0 / 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
// This list lets dotsJson give every reason a zero count, even when no dot was dropped for that
// reason.
constexpr DotDropReason kAllReasons[] = {DotDropReason::kParity,        DotDropReason::kDuplicateId,
                                         DotDropReason::kNoMatch,       DotDropReason::kMisidentified,
                                         DotDropReason::kSensorEdge,    DotDropReason::kOutlier};

// Every pair of a final fit with its residual in the three units.
void reportPairs(const DisplayFit& fit, ChannelReport& channel) {
  // The loop is sized by the residuals, and an id reads as 0 wherever the fit holds fewer ids than
  // residuals.
  const std::vector<cv::Point2d> residuals = FitResiduals(fit);
  channel.pairs.resize(residuals.size());
  std::vector<double> pixels, cameraPixels, arcmin;
  std::vector<int32_t> ids;
  for (size_t j = 0; j < residuals.size(); ++j) {
    ReportPair& pair = channel.pairs[j];
    pair.id = j < fit.dotIds.size() ? fit.dotIds[j] : 0;
    FitDisplayPosition(fit, fit.displayPoints[j], pair.x, pair.y);
    pair.residual = residuals[j];
    double mapped[2];
    // The display position is mapped to two ray coordinates, which are compared with the camera
    // point observed for the same pair.
    FitMappedRay(fit, pair.x, pair.y, mapped);
    const double seen[2] = {fit.cameraPoints[j].x, fit.cameraPoints[j].y};
    // Each axis of the ray difference is scaled by the camera's focal length; for example, (0.001,
    // 0) with focal_x 800 gives 0.8 camera pixels.
    pair.cameraPixels = std::hypot((mapped[0] - seen[0]) * fit.camera.focal_x, (mapped[1] - seen[1]) * fit.camera.focal_y);
    pair.arcmin = RayAngle(mapped, seen) * kArcminPerRadian;
    pixels.push_back(std::hypot(pair.residual.x, pair.residual.y));
    cameraPixels.push_back(pair.cameraPixels);
    arcmin.push_back(pair.arcmin);
    ids.push_back(pair.id);
  }
  // Ids are passed alongside the values so that each summary can carry max_dot_id.
  channel.residualsPx = SummarizeResiduals(pixels, ids);
  channel.residualsCameraPx = SummarizeResiduals(cameraPixels, ids);
  channel.residualsArcmin = SummarizeResiduals(arcmin, ids);
}

// The display positions (pixels, y down) of a channel's rejected dots.
std::vector<cv::Point2d> outlierPositions(const DisplayCalibrator& calibrator, int channel,
                                          const std::vector<int32_t>& outlierIds) {
  std::vector<cv::Point2d> positions;
  const std::vector<int32_t>& ids = calibrator.dotIds[channel];
  const std::vector<cv::Point2d>& display = calibrator.displayPoints[channel];
  // Each outlier id is found by linear search, stopping at its first match. An id absent from the
  // channel's points is skipped, so the result can be shorter than outlierIds.
  for (const int32_t id : outlierIds) {
    for (size_t j = 0; j < ids.size() && j < display.size(); ++j) {
      if (ids[j] == id) {
        // y is taken from the calibrator height; for example, y 100 on a 1440-high display becomes
        // 1340.
        positions.emplace_back(display[j].x, calibrator.height - display[j].y);
        break;
      }
    }
  }
  return positions;
}

JsonNode summaryJson(const ResidualSummary& s) {
  JsonNode node = jsonObject();
  node["rms"] = jsonDouble(s.rms);
  node["median"] = jsonDouble(s.median);
  node["p95"] = jsonDouble(s.p95);
  node["max"] = jsonDouble(s.max);
  node["max_dot_id"] = jsonInt(s.maxDotId);
  return node;
}

JsonNode solverJson(const SolverOutcome& solver) {
  JsonNode node = jsonObject();
  node["termination"] = jsonString(solver.termination);
  node["iterations"] = jsonInt(solver.iterations);
  node["rmse"] = jsonDouble(solver.rmse);
  return node;
}

JsonNode matrixJson(const Matrix3f& m) {
  JsonNode node = jsonArray();
  for (const auto& row : m) node.append(jsonFloatArray(row.data(), row.size()));
  return node;
}

JsonNode dotsJson(const ChannelDotAccounting& dots) {
  JsonNode node = jsonObject();
  node["pattern"] = jsonInt(dots.pattern);
  node["found"] = jsonInt(dots.found);
  node["identified"] = jsonInt(dots.identified);
  node["used"] = jsonInt(dots.used);
  JsonNode dropped = jsonArray();
  JsonNode byReason = jsonObject();
  // Every known reason starts at zero, so all keys appear even when nothing was dropped.
  for (DotDropReason reason : kAllReasons) byReason[DotDropReasonName(reason)] = jsonInt(0);
  for (const DroppedDot& dot : dots.dropped) {
    JsonNode entry = jsonObject();
    entry["id"] = jsonInt(dot.id);
    entry["reason"] = jsonString(DotDropReasonName(dot.reason));
    dropped.append(entry);
    // The entry is read back and replaced, so two parity drops give that reason a count of 2.
    JsonNode& count = byReason[DotDropReasonName(dot.reason)];
    count = jsonInt(count.intValue + 1);
  }
  node["dropped"] = dropped;
  node["dropped_by_reason"] = byReason;
  return node;
}

JsonNode uncertaintyJson(const ChannelUncertainty& u, bool arcmin) {
  RmsMax total, noise, dot;
  // One pass over the samples feeds three accumulators, and the flag picks the arcminute or pixel
  // fields. Only the total's max is written.
  for (const UncertaintySample& s : u.samples) {
    total.add(arcmin ? s.arcmin : s.pixels);
    noise.add(arcmin ? s.noiseArcmin : s.noisePixels);
    dot.add(arcmin ? s.dotBiasArcmin : s.dotBiasPixels);
  }
  JsonNode node = jsonObject();
  node["rms"] = jsonDouble(total.rms());
  node["max"] = jsonDouble(total.max);
  node["noise_rms"] = jsonDouble(noise.rms());
  node["dot_size_rms"] = jsonDouble(dot.rms());
  node["grid_points"] = jsonInt(int64_t(u.samples.size()));
  return node;
}

}  // namespace

JsonNode CalibrationReportToJson(const CalibrationReport& report) {
  JsonNode root = jsonObject();
  root["eye"] = jsonString(report.eye);
  JsonNode display = jsonArray();
  display.append(jsonInt(report.width));
  display.append(jsonInt(report.height));
  root["display"] = display;
  root["camera_uncertainty_included"] = jsonBool(report.uncertainty.cameraIncluded);

  JsonNode projection = jsonObject();
  projection["intrinsics"] = matrixJson(report.intrinsics);
  projection["focus"] = jsonDoubleArray(report.focus, 2);
  projection["proj_ctr"] = jsonDoubleArray(report.projCtr, 2);
  projection["eye_rotate"] = jsonDoubleArray(report.eyeRotate, 3);
  // The rotation vector's length is written in degrees; for example, (0, 0, 0.1) gives about 5.73.
  const double angle =
      std::sqrt(report.eyeRotate[0] * report.eyeRotate[0] + report.eyeRotate[1] * report.eyeRotate[1] +
                report.eyeRotate[2] * report.eyeRotate[2]);
  projection["eye_rotate_degrees"] = jsonDouble(angle * kDegreesPerRadian);
  // The eye_to_head key appears only when the eye record has that matrix.
  if (report.eyeToHeadPresent) projection["eye_to_head"] = matrixJson(report.eyeToHead);
  root["projection"] = projection;
  root["rough_solver"] = solverJson(report.roughSolver);

  JsonNode plots = jsonArray();
  for (const std::string& plot : report.plots) plots.append(jsonString(plot));
  root["plots"] = plots;

  JsonNode channels = jsonObject();
  // Report channels and uncertainty channels share one channel index, and CalibrationChannelName
  // gives each channel's key.
  for (int c = 0; c < kCalibrationChannelCount; ++c) {
    const ChannelReport& channel = report.channels[c];
    const ChannelUncertainty& u = report.uncertainty.channels[c];
    JsonNode node = jsonObject();
    node["dots"] = dotsJson(channel.dots);
    node["residuals_px"] = summaryJson(channel.residualsPx);
    node["residuals_camera_px"] = summaryJson(channel.residualsCameraPx);
    node["residuals_arcmin"] = summaryJson(channel.residualsArcmin);
    node["uncertainty_px"] = uncertaintyJson(u, false);
    node["uncertainty_arcmin"] = uncertaintyJson(u, true);
    node["residual_sigma_px"] = jsonDouble(u.residualSigma);
    node["camera_uncertainty_included"] = jsonBool(report.uncertainty.cameraIncluded);
    node["model"] = DistortionModelToJson(channel.model);
    node["solver"] = solverJson(channel.solver);
    channels[CalibrationChannelName(c)] = node;
  }
  root["channels"] = channels;
  return root;
}

std::string CalibrationReportDir(const std::string& outputDir, const std::string& eye) {
  return joinPath(joinPath(outputDir, "report"), eye);
}

void DescribeChannelFit(const DisplayCalibrator& calibrator, const DisplayFit& fit,
                        const std::vector<int32_t>& outlierIds, int channel, ChannelReport& report) {
  // Dot accounting and the model are not set here; DescribeEyeCalibration fills them later.
  reportPairs(fit, report);
  report.outliers = outlierPositions(calibrator, channel, outlierIds);
  report.solver = fit.lastSolve;
}

void DescribeEyeCalibration(const DisplayCalibrator& calibrator, const DisplayFit& rough, const EyeConfig& eyeConfig,
                            CalibrationReport& report) {
  // The models are listed red, green, blue to match the channel index, so green takes the record's
  // plain distortion field.
  const Distortion_Model* models[3] = {&eyeConfig.distortion_red, &eyeConfig.distortion, &eyeConfig.distortion_blue};
  for (int c = 0; c < kCalibrationChannelCount; ++c) {
    report.channels[c].dots = calibrator.dotAccounting[c];
    report.channels[c].model = *models[c];
  }
  report.intrinsics = eyeConfig.intrinsics;
  // Focus, projection centre and rotation come from the rough fit, not from the per-channel final
  // fits.
  for (int i = 0; i < 2; ++i) {
    report.focus[i] = rough.focus[i];
    report.projCtr[i] = rough.projCtr[i];
  }
  for (int i = 0; i < 3; ++i) report.eyeRotate[i] = rough.eyeRotate[i];
  report.eyeToHeadPresent = eyeConfig.eye_to_head_present;
  report.eyeToHead = eyeConfig.eye_to_head;
  report.roughSolver = rough.lastSolve;
}

}  // namespace tessel
