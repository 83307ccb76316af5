// The /bitcodecal operation as the command line runs it.
#pragma once

#include <string>

namespace tessel {

// Reads the calibration parameters file, runs the calibration of the eye and
// prints the final line: "TESSEL CALIBRATION SOLVE DONE" on success,
// "ERROR:  CALIBRATION SOLVE FAILED" when the run fails. A parameters file
// that cannot be read prints "ERROR:  Could not read calibration parameters
// ( <path> )." and runs nothing. Returns the exit status: 0 on success,
// 1 otherwise.
int runBitCodeCalibrationCommand(const std::string& imageDir, const std::string& cameraDir,
                                 const std::string& outputDir, const std::string& parametersPath,
                                 const std::string& hmdPath, const std::string& eye);

}  // namespace tessel
