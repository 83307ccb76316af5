/*
 * Runs one eye's display calibration from the command line. The parameters file is read first, and
 * the run starts only when it yields a record; each path ends in one closing line and an exit
 * status.
 */
#include "calibration/bitcodecal_command.h"

#include "calibration/bitcode_calibration_run.h"
#include "calibration/calib_params.h"

#include <cstdio>
#include <optional>

namespace tessel {

int runBitCodeCalibrationCommand(const std::string& imageDir, const std::string& cameraDir,
                                 const std::string& outputDir, const std::string& parametersPath,
                                 const std::string& hmdPath, const std::string& eye) {
  const std::optional<CalibParams> params = ReadCalibParams(parametersPath);
  if (!params) {
    std::printf("ERROR:  Could not read calibration parameters ( %s ).\n", parametersPath.c_str());
    return 1;
  }
  // Failures inside the run print their own error lines first; this closing line follows them.
  if (!RunBitCodeCalibration(*params, imageDir, cameraDir, outputDir, hmdPath, eye)) {
    std::printf("ERROR:  CALIBRATION SOLVE FAILED\n");
    return 1;
  }
  std::printf("TESSEL CALIBRATION SOLVE DONE\n");
  return 0;
}

}  // namespace tessel
