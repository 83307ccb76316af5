// The calibration's own uncertainty estimate against the spread of its
// error about the truth, over many noise seeds of one small scene.
#include "rig/rig_uncertainty_check.h"

#include "rig_test_scenes.h"
#include "test_support/captured_output.h"
#include "test_support/sanitizer_build.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessel;

namespace {

// Predicted and measured agree within a factor 1.5 (median over the grid),
// in display pixels and in arcminutes, at realistic and at three times
// stronger noise. The fitted area covers most of the 400 x 300 display. The
// errors of neighbouring grid points go together, so a grid of twice the
// spacing holds nearly as much evidence: the sanitizer build, where the
// estimate at each point takes most of the time, takes that one, and the
// realistic noise only: the stronger noise runs the same code on other
// numbers.
TEST(RigUncertaintyCheck, PredictedErrorMatchesTheSpreadAboutTheTruth) {
  const RigScene scene = tessel_test::smallRigScene(150);
  const double step = tessel_test::kAddressSanitizer ? 8.0 : 4.0;
  const int32_t gridPoints = int32_t(400 / step) * int32_t(300 / step);
  const std::vector<double> noises = tessel_test::kAddressSanitizer ? std::vector<double>{1.0}
                                                                     : std::vector<double>{1.0, 3.0};
  for (const double noise : noises) {
    tessel_test::ScratchDir scratch;
    RigRenderOptions options;
    options.noiseLevel = noise;
    RigHonesty honesty;
    const std::string log = tessel_test::printed(
        [&] { ASSERT_TRUE(checkRigUncertainty(scene, options, 20, 1, step, scratch.path(), honesty)); });
    printRigHonesty(honesty);
    for (int c = 0; c < kRigChannelCount; ++c) {
      const RigHonestyChannel& channel = honesty.channels[c];
      SCOPED_TRACE(std::string(kRigChannelNames[c]) + " at noise " + std::to_string(noise));
      EXPECT_GT(channel.points, gridPoints * 2 / 5);
      for (const double ratio : {channel.medianRatioPixels, channel.medianRatioArcmin}) {
        EXPECT_GT(ratio, 1.0 / 1.5);
        EXPECT_LT(ratio, 1.5);
      }
    }
  }
}

}  // namespace
