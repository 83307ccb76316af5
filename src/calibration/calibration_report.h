// The report a calibration gives of its own quality, for a person who has
// no truth to compare it with: what became of the dots, how well the final
// fits match them, how well the calibration determines the display mapping
// (projection_uncertainty.h), the fitted models and the solver's outcome.
//
// Written into the output directory as "report/<eye>/report.json" beside
// PNG plots (calibration_report_plots.h), and summarised in a few lines on
// standard output (calibration_report_writer.h).
//
// report.json (members in byte order of their keys when written):
//   "eye"                          "left" or "right"
//   "display"                      [width, height], display pixels
//   "camera_uncertainty_included"  whether the camera's own uncertainty was
//                                  propagated (also per channel)
//   "projection"                   "intrinsics" (3 x 3), "focus", "proj_ctr"
//                                  (display pixels), "eye_rotate" (angle-axis,
//                                  radians), "eye_rotate_degrees", and
//                                  "eye_to_head" when it was calibrated
//   "rough_solver"                 the rough fit's "termination", "iterations",
//                                  "rmse"
//   "plots"                        the plot file names, in this folder
//   "channels" -> "red" / "green" / "blue":
//     "dots"          "pattern", "found", "identified", "used", "dropped"
//                     (a list of {"id", "reason"}), "dropped_by_reason"
//     "residuals_px"  "rms", "median", "p95", "max", "max_dot_id": the final
//                     fit's residual lengths, display pixels
//     "residuals_camera_px", "residuals_arcmin"
//                     the same, as the distance in the undistorted photograph
//                     between where the dot was seen and where the fit puts
//                     it, and as the angle between the two rays
//     "uncertainty_px", "uncertainty_arcmin"
//                     "rms", "max" over the fitted area of the expected error
//                     (1 sigma of the noise and the offset of the dots' size
//                     together), with "noise_rms" and "dot_size_rms" parts
//     "residual_sigma_px"  the noise per axis the residuals show
//     "camera_uncertainty_included"
//     "model"         the fitted distortion model, as the configuration holds it
//     "solver"        "termination", "iterations", "rmse" of the final fit
#pragma once

#include "calibration/calibration_stages.h"
#include "calibration/display_calibrator.h"
#include "calibration/projection_uncertainty.h"
#include "calibration/residual_statistics.h"
#include "headset/eye_config.h"
#include "support/json_write.h"

#include <array>
#include <string>
#include <vector>

namespace tessel {

// One pair of a final fit, as the report shows it.
struct ReportPair {
  int32_t id = 0;              // 1-based pattern id, 0 when unknown
  double x = 0.0, y = 0.0;     // display position, pixels, y down
  cv::Point2d residual;        // display pixels (display side minus camera side)
  double cameraPixels = 0.0;   // length in the undistorted photograph
  double arcmin = 0.0;
};

struct ChannelReport {
  ChannelDotAccounting dots;
  std::vector<ReportPair> pairs;
  std::vector<cv::Point2d> outliers;  // display positions of the rejected dots, pixels, y down
  ResidualSummary residualsPx;
  ResidualSummary residualsCameraPx;
  ResidualSummary residualsArcmin;
  Distortion_Model model;
  SolverOutcome solver;
};

struct CalibrationReport {
  std::string eye;
  int32_t width = 0;  // display
  int32_t height = 0;
  std::array<ChannelReport, 3> channels;  // red, green, blue
  ProjectionUncertainty uncertainty;
  Matrix3f intrinsics = identityMatrix3<float>();
  double focus[2] = {0.0, 0.0};
  double projCtr[2] = {0.0, 0.0};
  double eyeRotate[3] = {0.0, 0.0, 0.0};
  bool eyeToHeadPresent = false;
  Matrix3f eyeToHead = identityMatrix3<float>();
  SolverOutcome roughSolver;
  std::vector<std::string> plots;  // file names
};

JsonNode CalibrationReportToJson(const CalibrationReport& report);

// The folder of an eye's report: outputDir/"report"/eye.
std::string CalibrationReportDir(const std::string& outputDir, const std::string& eye);

// The parts of the report that describe one channel's final fit: its pairs
// with their residuals and summaries, its rejected outliers (their ids, in
// the order the fit rejected them, placed by the calibrator's pairs) and
// its solver's outcome.
void DescribeChannelFit(const DisplayCalibrator& calibrator, const DisplayFit& fit,
                        const std::vector<int32_t>& outlierIds, int channel, ChannelReport& report);

// The parts that describe the eye as saved: each channel's dots (the
// calibrator's dot accounting, completed by AccountFinalFits) and model (the
// eye record's), the projection and the rough fit's solver.
void DescribeEyeCalibration(const DisplayCalibrator& calibrator, const DisplayFit& rough, const EyeConfig& eyeConfig,
                            CalibrationReport& report);

}  // namespace tessel
