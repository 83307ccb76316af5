// The calibration's own uncertainty estimate against the spread of its
// error about the truth, over many noise seeds of one small scene.
#include "rig/rig_uncertainty_check.h"

#include "rig_test_scenes.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// Predicted and measured agree within a factor 1.5 (median over the grid),
// in display pixels and in arcminutes, at realistic and at three times
// stronger noise.
TEST(RigUncertaintyCheck, PredictedErrorMatchesTheSpreadAboutTheTruth) {
  const RigScene scene = tessel_test::smallRigScene(150);
  for (const double noise : {1.0, 3.0}) {
    tessel_test::ScratchDir scratch;
    RigRenderOptions options;
    options.noiseLevel = noise;
    RigHonesty honesty;
    const std::string log = tessel_test::printed(
        [&] { ASSERT_TRUE(checkRigUncertainty(scene, options, 20, 1, 4.0, scratch.path(), honesty)); });
    printRigHonesty(honesty);
    for (int c = 0; c < kRigChannelCount; ++c) {
      const RigHonestyChannel& channel = honesty.channels[c];
      SCOPED_TRACE(std::string(kRigChannelNames[c]) + " at noise " + std::to_string(noise));
      EXPECT_GT(channel.points, 3000);
      for (const double ratio : {channel.medianRatioPixels, channel.medianRatioArcmin}) {
        EXPECT_GT(ratio, 1.0 / 1.5);
        EXPECT_LT(ratio, 1.5);
      }
    }
  }
}

}  // namespace
