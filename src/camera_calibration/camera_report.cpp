/*
 * Turns a finished calibration report into a JSON tree and into the printed summary. Both
 * functions walk the photographs in their given order and keep their own count of used ones. That
 * count is the index into the calibration's per-photograph RMS list, which has entries only for
 * used photographs. Both read the lens order choice so that a k3 held at zero is shown as held,
 * not as fitted.
 */
#include "camera_calibration/camera_report.h"

#include "camera/camera_json.h"

#include <cstdio>

namespace tessel {

namespace {

// Labels for the five lens coefficients, in the order the camera's coefficient array and the
// standard deviations hold them; kK3Index is k3's position in that order.
const char* const kCoefficientNames[5] = {"k1", "k2", "p1", "p2", "k3"};
constexpr size_t kK3Index = 4;

}  // namespace

// Builds the report object key by key; the key names are the ones the report file's readers see,
// so renaming one changes the file format.
JsonNode cameraCalibrationReportJson(const CameraCalibrationReport& report) {
  const CameraIntrinsics& camera = report.calibration.camera;
  JsonNode root = jsonObject();
  JsonNode board = jsonObject();
  board["columns"] = jsonInt(report.board.columns);
  board["rows"] = jsonInt(report.board.rows);
  board["square"] = jsonDouble(report.board.square);
  root["board"] = board;
  root["image_width"] = jsonInt(camera.width);
  root["image_height"] = jsonInt(camera.height);
  root["rms"] = jsonDouble(report.calibration.rms);
  root["rms_first_pass"] = jsonDouble(report.firstPassRms);
  JsonNode photos = jsonArray();
  size_t used = 0;
  // The "used" counter only advances on used photographs, so for photographs [used, unused, used]
  // the two used ones take photoRms[0] and photoRms[1].
  for (const BoardPhoto& photo : report.photos) {
    JsonNode node = jsonObject();
    node["path"] = jsonString(photo.path);
    node["used"] = jsonBool(photo.used);
    if (photo.used) {
      // The bounds check leaves out the "rms" key, rather than reading past the end, when the
      // calibration produced fewer RMS values than there are used photographs.
      if (used < report.calibration.photoRms.size()) node["rms"] = jsonDouble(report.calibration.photoRms[used]);
      node["corners"] = jsonInt(static_cast<int64_t>(photo.corners.size()));
      ++used;
    } else {
      // An unused photograph carries its reason instead of "rms" and "corners".
      node["reason"] = jsonString(photo.reason);
    }
    photos.append(node);
  }
  root["photographs"] = photos;
  root["camera"] = CameraIntrinsicsToJson(camera);
  root["standard_deviations"] = CameraStandardDeviationsToJson(camera.standard_deviations);
  const LensOrderChoice& order = report.calibration.lensOrder;
  JsonNode lensOrder = jsonObject();
  lensOrder["k3"] = jsonString(order.k3Fitted ? "fitted" : "fixed at 0");
  lensOrder["rms_without_k3"] = jsonDouble(order.rmsWithoutK3);
  lensOrder["rms_with_k3"] = jsonDouble(order.rmsWithK3);
  lensOrder["f_statistic"] = jsonDouble(order.fStatistic);
  // The threshold is the shared constant, written beside the statistic so a reader can see why k3
  // was or was not fitted.
  lensOrder["f_critical"] = jsonDouble(kK3CriticalF);
  root["lens_order"] = lensOrder;
  JsonNode coverage = jsonObject();
  JsonNode grid = jsonArray();
  grid.append(jsonInt(report.coverage.columns));
  grid.append(jsonInt(report.coverage.rows));
  coverage["grid"] = grid;
  JsonNode cells = jsonArray();
  // Corner counts per coverage cell, in the order the coverage stores them.
  for (int32_t count : report.coverage.corners) cells.append(jsonInt(count));
  coverage["corners"] = cells;
  coverage["share"] = jsonDouble(report.coverage.share);
  JsonNode edges = jsonObject();
  // Indices 0 to 3 are named by kCoverageSideNames; the printed summary reads the same four
  // entries as left, right, top and bottom.
  for (int side = 0; side < 4; ++side) edges[kCoverageSideNames[side]] = jsonDouble(report.coverage.edgeShare[side]);
  coverage["edges"] = edges;
  // No "plot" key when the plot was not written, since plotPath is set only after a successful
  // write.
  if (!report.plotPath.empty()) coverage["plot"] = jsonString(report.plotPath);
  root["coverage"] = coverage;
  JsonNode warnings = jsonArray();
  for (const std::string& warning : report.warnings) warnings.append(jsonString(warning));
  root["warnings"] = warnings;
  return root;
}

void printCameraCalibrationReport(const CameraCalibrationReport& report) {
  const CheckerboardCalibration& c = report.calibration;
  const CameraIntrinsics& camera = c.camera;
  const CameraStandardDeviations& sd = camera.standard_deviations;
  std::printf("Reprojection error (RMS) per photograph, pixels:\n");
  size_t used = 0;
  for (const BoardPhoto& photo : report.photos) {
    if (photo.used) {
      // A missing RMS entry prints as 0.0 rather than failing.
      const double rms = used < c.photoRms.size() ? c.photoRms[used] : 0.0;
      std::printf("    %8.4f  %s\n", rms, photo.path.c_str());
      ++used;
    } else {
      std::printf("    not used  %s: %s\n", photo.path.c_str(), photo.reason.c_str());
    }
  }
  std::printf("Reprojection error (RMS) over %zu photographs:  %.4f pixels\n", used, c.rms);
  std::printf("Camera %d x %d (value and one standard deviation):\n", camera.width, camera.height);
  std::printf("    focal_x   %14.6f  +- %.6f\n", camera.focal_x, sd.focal_x);
  std::printf("    focal_y   %14.6f  +- %.6f\n", camera.focal_y, sd.focal_y);
  // The centre printed is the one distortedCenterX and distortedCenterY return, not the center_x
  // and center_y fields read directly.
  std::printf("    center_x  %14.6f  +- %.6f\n", distortedCenterX(camera), sd.center_x);
  std::printf("    center_y  %14.6f  +- %.6f\n", distortedCenterY(camera), sd.center_y);
  const LensOrderChoice& order = c.lensOrder;
  // At most five coefficients, and no more than the standard deviations hold.
  for (size_t i = 0; i < 5 && i < sd.coeffs.size(); ++i) {
    // A held k3 has no standard deviation worth showing, so its value is labelled as held instead.
    if (i == kK3Index && !order.k3Fitted) {
      std::printf("    %-8s  %14.8f  (held at 0)\n", kCoefficientNames[i], camera.distort.coeffs[i]);
    } else {
      std::printf("    %-8s  %14.8f  +- %.8f\n", kCoefficientNames[i], camera.distort.coeffs[i], sd.coeffs[i]);
    }
  }
  // The doubled percent sign prints a literal "%" in "5 % level".
  std::printf("k3 %s: RMS %.5f pixels without it, %.5f with it, F = %.2f %s %.2f (5 %% level)\n",
              order.k3Fitted ? "fitted" : "held at 0", order.rmsWithoutK3, order.rmsWithK3, order.fStatistic,
              order.k3Fitted ? "above" : "not above", kK3CriticalF);
  const CornerCoverage& v = report.coverage;
  // Shares from 0 to 1 are printed as whole percentages, for example 0.834 as "83 %".
  std::printf("Corners cover %.0f %% of a %d x %d grid over the image; edges: left %.0f %%, right %.0f %%, "
              "top %.0f %%, bottom %.0f %%\n",
              100.0 * v.share, v.columns, v.rows, 100.0 * v.edgeShare[0], 100.0 * v.edgeShare[1],
              100.0 * v.edgeShare[2], 100.0 * v.edgeShare[3]);
}

}  // namespace tessel
