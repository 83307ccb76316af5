// Camera calibration files: whatever the reader accepts must give a camera
// whose undistortion tables can be built and whose JSON form can be printed.
#include "camera/camera_file.h"
#include "camera/camera_json.h"
#include "camera/undistort_maps.h"
#include "support/json_write.h"

#include "fuzz_input_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessel_fuzz::silenceStandardOutput();
  const std::string& path = tessel_fuzz::writeInputFile(data, size);
  tessel::CameraIntrinsics camera;
  if (!tessel::ReadCameraIntrinsicsFile(path, camera)) return 0;
  // A small table of another size than the camera's: every pixel still goes
  // through the file's lens model and the fixed-point conversion.
  tessel::undistort_setup(camera, 7, 5);
  tessel::writeStyledJson(tessel::CameraIntrinsicsToJson(camera));
  return 0;
}
