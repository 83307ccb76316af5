// Calibration parameters files: any text either gives a record or a refusal.
#include "calibration/calib_params.h"

#include "fuzz_input_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessel_fuzz::silenceStandardOutput();
  tessel::ReadCalibParams(tessel_fuzz::writeInputFile(data, size));
  return 0;
}
