// The report made beside a calibration that then fails: dropping it
// unfinished returns at once, whatever it was told, and prints nothing (it
// writes nothing before it is finished).
#include "calibration/calibration_report_writer.h"

#include "calibration_stages_scene.h"
#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;
using namespace tessel_test;

namespace {

TEST(CalibrationReportWriter, AnUnfinishedReportStopsAndPrintsNothing) {
  const DisplayCalibrator calibrator = SceneCalibrator(SceneTruth());
  EyeConfig eye;
  CalibrationSolveResult fits;
  silently([&] { ASSERT_TRUE(SolveDisplayModel(calibrator, eye, "", &fits)); });
  // Told nothing; the rough fit; then green's fit too; then red's.
  for (int told = 0; told <= 3; ++told) {
    SCOPED_TRACE(told);
    const std::string lines = printed([&] {
      ReportInProgressPtr report = BeginCalibrationReport("left", calibrator, 8);
      if (told >= 1) ReportRoughFit(*report, fits.rough);
      if (told >= 2) ReportChannelFitted(*report, kChannelGreen, fits.channelFits[kChannelGreen], {});
      if (told >= 3) ReportChannelFitted(*report, kChannelRed, fits.channelFits[kChannelRed], {});
    });
    EXPECT_EQ(lines, "");
  }
}

}  // namespace
