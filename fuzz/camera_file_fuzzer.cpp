// Camera calibration files: whatever the reader accepts must give a camera
// whose undistortion tables can be built and whose JSON form can be printed.
#include "camera/camera_file.h"
#include "camera/camera_json.h"
#include "camera/undistort_maps.h"
#include "support/json_read.h"
#include "support/json_write.h"
#include "support/text_files.h"

#include "fuzz_input_file.h"

#include <cstdint>
#include <string>

namespace {

// The undistorted size grows one pixel a side per pass and scans the whole
// border each pass, so its time grows with the square of the image side: a
// camera of 16382 pixels a side takes seconds, which only slows the search.
constexpr int32_t kLargestSideTried = 2048;

bool tooLargeToTry(const std::string& path) {
  Json::Value root;
  if (!tessel::parseJsonText(tessel::readTextFile(path), root)) return false;
  return tessel::jsonGetInt(root, "width", 0) > kLargestSideTried ||
         tessel::jsonGetInt(root, "height", 0) > kLargestSideTried;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessel_fuzz::silenceStandardOutput();
  const std::string& path = tessel_fuzz::writeInputFile(data, size);
  if (tooLargeToTry(path)) return 0;
  tessel::CameraIntrinsics camera;
  if (!tessel::ReadCameraIntrinsicsFile(path, camera)) return 0;
  // A small table of another size than the camera's: every pixel still goes
  // through the file's lens model and the fixed-point conversion.
  tessel::undistort_setup(camera, 7, 5);
  tessel::writeStyledJson(tessel::CameraIntrinsicsToJson(camera));
  return 0;
}
