// The rig's photographs keep their exact bytes: the files of a small noisy
// scene hash to the values its earlier, frame-at-a-time renderer gave,
// whatever the number of threads.
#include "rig/rig_directory.h"

#include "rig_test_scenes.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace tessel;
using tessel_test::filesHash;
using tessel_test::ScratchDir;

namespace {

TEST(RigPhotographBytes, SameFilesAsBeforeWhateverTheThreads) {
  // Green alone of the small scene with 5 dots: black frame, all-dots image,
  // bit images 0 ... 3 (3 id bits and the parity bit).
  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"blackframe_green.png", 2569091677940884158ull}, {"darts_green_all.png", 16606009768431620634ull},
      {"darts_green_0.png", 1075656927185380296ull},    {"darts_green_1.png", 14812053754301942254ull},
      {"darts_green_2.png", 1136334288634846802ull},    {"darts_green_3.png", 1584780217025571206ull},
  };
  RigCalibrationSetup setup;
  setup.greenOnly = true;
  const int savedThreads = cv::getNumThreads();
  for (const int threads : {1, 7}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    cv::setNumThreads(threads);
    ScratchDir dir;
    EXPECT_TRUE(writeRigDirectory(tessel_test::smallRigScene(5), RigRenderOptions(), setup, dir.path()));
    for (const auto& file : expected) EXPECT_EQ(filesHash({dir.file(file.first)}), file.second) << file.first;
  }
  cv::setNumThreads(savedThreads);
}

}  // namespace
