// The report of a camera calibration, printed and written as JSON beside
// the camera file:
//   "board"               { "columns", "rows", "square" }
//   "image_width", "image_height"
//   "rms"                 reprojection error over every corner, pixels
//   "photographs"         per photograph given: "path", "used", and "rms"
//                         and "corners" when used or "reason" when not
//   "camera"              the camera file's object
//   "standard_deviations" one standard deviation of each parameter (0 for
//                         k3 when it is held at 0)
//   "lens_order"          whether k3 was fitted: "k3" ("fitted" or
//                         "fixed at 0"), "rms_without_k3", "rms_with_k3",
//                         "f_statistic" and the "f_critical" it is held to
//   "coverage"            "grid" [columns, rows], "corners" per cell row by
//                         row, "share" of covered cells, "edges" per side,
//                         "plot" the coverage picture's path
//   "warnings"            the warnings printed
#pragma once

#include "camera_calibration/checkerboard_calibration.h"
#include "camera_calibration/corner_coverage.h"
#include "support/json_write.h"

#include <string>
#include <vector>

namespace tessel {

struct CameraCalibrationReport {
  BoardGeometry board;
  std::vector<BoardPhoto> photos;
  CheckerboardCalibration calibration;
  CornerCoverage coverage;
  std::string plotPath;  // empty when none was written
  std::vector<std::string> warnings;
};

JsonNode cameraCalibrationReportJson(const CameraCalibrationReport& report);

// The lines printed after a calibration: overall and per-photograph
// reprojection error, every parameter with its standard deviation, the
// coverage.
void printCameraCalibrationReport(const CameraCalibrationReport& report);

}  // namespace tessel
