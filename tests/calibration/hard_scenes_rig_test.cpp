// Hard capture scenes on a small rig: each calibration either ends true to
// the rig's ground truth or fails in order, leaving the configuration as it
// was. Scenes where only the tool's own decoding or a few dots go wrong must
// end true.
#include "calibration/bitcodecal_command.h"

#include "headset/headset_config.h"
#include "rig/rig_compare.h"
#include "rig/rig_directory.h"
#include "rig/rig_render.h"
#include "support/paths.h"
#include "support/text_files.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"
#include "rig/rig_test_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace tessel;
using namespace tessel_test;

namespace {

// Sets a top-level member of a JSON object file, written as text: added
// last, it overrides a member of the same name.
void setJsonMember(const std::string& path, const std::string& key, const std::string& value) {
  std::string text = readTextFile(path);
  const size_t brace = text.rfind('}');
  ASSERT_NE(brace, std::string::npos);
  text.insert(brace, ",\n   \"" + key + "\" : " + value + "\n");
  ASSERT_TRUE(writeTextFile(path, text));
}

TEST(HardScenesRig, EndTrueOrFailInOrder) {
  struct Case {
    const char* name;
    std::function<void(RigRenderOptions&)> render;
    std::function<void(const std::string& dir)> prepare;  // after rendering
    const char* refusal;  // nullptr: the calibration must be true
  };
  const Case cases[] = {
      {"clean", [](RigRenderOptions&) {}, [](const std::string&) {}, nullptr},
      {"read noise of 6 grey levels", [](RigRenderOptions& o) { o.noiseLevel = 4.0; }, [](const std::string&) {},
       nullptr},
      {"defocus disc", [](RigRenderOptions& o) { o.defocus = 3.0; }, [](const std::string&) {}, nullptr},
      // Dots shown 12 display pixels from their place, outlier rejection off.
      {"displaced dots",
       [](RigRenderOptions& o) {
         o.displacedDots = 6;
         o.displacement = 12.0;
       },
       [](const std::string& dir) {
         setJsonMember(joinPath(dir, kRigParamsFile), "enable_outlier_rejection", "0");
       },
       nullptr},
      // A one-parameter model cannot follow the lens.
      {"too weak a model", [](RigRenderOptions&) {},
       [](const std::string& dir) {
         setJsonMember(joinPath(dir, kRigParamsFile), "distortion_model", "\"DISTORT_FOV1\"");
       },
       "( \"max_fit_residual\" )"},
      // Dots cut by the occluder's edge are measured off their centres.
      {"occluder over the lower field", [](RigRenderOptions& o) { o.occluder[1] = 0.7, o.occluder[2] = o.occluder[3] = 1.0; },
       [](const std::string&) {}, "( \"max_fit_residual\" )"},
      {"headset {}", [](RigRenderOptions&) {},
       [](const std::string& dir) { ASSERT_TRUE(writeTextFile(joinPath(dir, kRigHeadsetFile), "{}")); },
       "not \"hmd\""},
      {"a too strict dot share", [](RigRenderOptions& o) { o.hiddenDots = 60; },
       [](const std::string& dir) { setJsonMember(joinPath(dir, kRigParamsFile), "min_fit_dot_share", "0.9"); },
       "( \"min_fit_dot_share\" )"},
      // Too few dots identified to fit: refused before the solve, not left
      // to a solver crawling over the few dots that are left.
      {"most dots hidden", [](RigRenderOptions& o) { o.hiddenDots = 200; }, [](const std::string&) {},
       "pattern dots identified"},
  };
  const RigScene scene = smallRigScene(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string dir = scratch.file("rig");
    RigRenderOptions options;
    c.render(options);
    bool rendered = false;
    tessel_test::silently([&] { rendered = writeRigDirectory(scene, options, RigCalibrationSetup(), dir); });
    ASSERT_TRUE(rendered);
    c.prepare(dir);
    const std::string hmd = joinPath(dir, kRigHeadsetFile);
    const std::string before = readTextFile(hmd);

    int status = -1;
    const std::string printed = tessel_test::printed([&] {
      status = runBitCodeCalibrationCommand(dir, dir, scratch.file("out"), joinPath(dir, kRigParamsFile), hmd, "left");
    });
    if (c.refusal) {
      EXPECT_EQ(status, 1) << printed;
      EXPECT_NE(printed.find(c.refusal), std::string::npos) << printed;
      EXPECT_NE(printed.find("ERROR:  CALIBRATION SOLVE FAILED"), std::string::npos);
      EXPECT_EQ(readTextFile(hmd), before);
      continue;
    }
    ASSERT_EQ(status, 0) << printed;
    HeadsetConfig config;
    std::string error;
    ASSERT_TRUE(loadHeadsetConfig(config, error, hmd)) << error;
    RigComparison comparison;
    ASSERT_TRUE(compareRigCalibration(scene.truth, config.eyes[EYE_LEFT], kRigCompareStep, comparison));
    for (int channel = 0; channel < kRigChannelCount; ++channel) {
      EXPECT_LE(comparison.channels[channel].rmsPixels, 0.05) << kRigChannelNames[channel] << "\n" << printed;
    }
    EXPECT_LE(std::fabs(comparison.focalErrorPercent[0]), 0.1);
    EXPECT_LE(std::fabs(comparison.focalErrorPercent[1]), 0.1);
  }
}

}  // namespace
