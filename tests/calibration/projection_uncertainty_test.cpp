// The uncertainty estimate on exact pairs, where each of its parts can be
// worked out by hand: no noise, points for dots, and a camera whose
// principal point is known only to half a pixel.
#include "calibration/projection_uncertainty.h"

#include "calibration_stages_scene.h"
#include "support/done_flags.h"
#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tessel;
using namespace tessel_test;

namespace {

constexpr double kArcminPerRadian = 10800.0 / 3.14159265358979323846;

CalibrationSolveResult Solve(const DisplayCalibrator& calibrator) {
  EyeConfig eye;
  CalibrationSolveResult fits;
  silently([&] { EXPECT_TRUE(SolveDisplayModel(calibrator, eye, "", &fits)); });
  return fits;
}

// The sample nearest the view axis of the green channel.
const UncertaintySample& NearestAxis(const ProjectionUncertainty& u, const SceneTruth& truth) {
  const UncertaintySample* best = &u.channels[1].samples.front();
  for (const UncertaintySample& s : u.channels[1].samples) {
    if (std::hypot(s.x - truth.channels[1].projCtr[0], s.y - truth.channels[1].projCtr[1]) <
        std::hypot(best->x - truth.channels[1].projCtr[0], best->y - truth.channels[1].projCtr[1])) {
      best = &s;
    }
  }
  return *best;
}

// Exact pairs leave no residual noise: the expected error is zero unless
// the camera is uncertain. A principal point known to 0.5 camera pixels
// moves every observed ray by 0.5 / focal_x together; the calibration
// follows it, so on the view axis the direction is off by atan(0.5 / 520)
// and the display position by the display focal length times 0.5 / 520.
TEST(ProjectionUncertainty, CameraUncertaintyOnExactPairs) {
  const SceneTruth truth;
  DisplayCalibrator calibrator = SceneCalibrator(truth);
  ProjectionUncertainty exact;
  ASSERT_TRUE(EstimateProjectionUncertainty(Solve(calibrator), 0, 8.0, exact));
  EXPECT_FALSE(exact.cameraIncluded);
  for (const ChannelUncertainty& channel : exact.channels) {
    EXPECT_EQ(channel.observations, 315);
    EXPECT_LT(channel.residualSigma, 1e-6);
    EXPECT_LT(channel.maxPixels, 1e-5);
    EXPECT_GT(channel.samples.size(), 1000u);
  }

  calibrator.camera.standard_deviations.present = true;
  calibrator.camera.standard_deviations.center_x = 0.5;
  ProjectionUncertainty withCamera;
  ASSERT_TRUE(EstimateProjectionUncertainty(Solve(calibrator), 0, 8.0, withCamera));
  EXPECT_TRUE(withCamera.cameraIncluded);
  const UncertaintySample& axis = NearestAxis(withCamera, truth);
  EXPECT_NEAR(axis.arcmin, std::atan(0.5 / 520.0) * kArcminPerRadian, 0.02 * std::atan(0.5 / 520.0) * kArcminPerRadian);
  EXPECT_NEAR(axis.pixels, truth.focus[0] * 0.5 / 520.0, 0.02 * truth.focus[0] * 0.5 / 520.0);
  EXPECT_EQ(axis.dotBiasPixels, 0.0);
}

// Dots drawn with a size sit, seen through a lens, a little off the image
// of their centre; the estimate carries that offset as well, zero for
// points.
TEST(ProjectionUncertainty, DotSizeOffsetGrowsWithTheSquareOfTheDiameter) {
  const SceneTruth truth;
  const CalibrationSolveResult fits = Solve(SceneCalibrator(truth));
  double rms[3] = {0.0, 0.0, 0.0};
  const int32_t diameters[3] = {0, 8, 16};
  for (int i = 0; i < 3; ++i) {
    ProjectionUncertainty u;
    ASSERT_TRUE(EstimateProjectionUncertainty(fits, diameters[i], 8.0, u));
    double sum2 = 0.0;
    for (const UncertaintySample& s : u.channels[1].samples) sum2 += s.dotBiasPixels * s.dotBiasPixels;
    rms[i] = std::sqrt(sum2 / u.channels[1].samples.size());
  }
  EXPECT_EQ(rms[0], 0.0);
  EXPECT_GT(rms[1], 0.0);
  // The drawn radius is (diameter | 1) / 2: 4.5 and 8.5; the second moment
  // follows its square (plus a twelfth of a pixel squared).
  EXPECT_NEAR(rms[2] / rms[1], 3.4, 0.3);
}

// Work given to run beside the estimate runs once per job, each channel is
// handed on once and complete, and the result is that of an estimate
// without it, whatever the number of threads.
TEST(ProjectionUncertainty, WorkBesideRunsWithoutChangingTheResult) {
  const SceneTruth truth;
  const CalibrationSolveResult fits = Solve(SceneCalibrator(truth));
  ProjectionUncertainty alone;
  ASSERT_TRUE(EstimateProjectionUncertainty(fits, 8, 8.0, alone));
  const int saved = cv::getNumThreads();
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    cv::setNumThreads(threads);
    ProjectionUncertainty withWork;
    std::mutex mutex;
    std::vector<size_t> besideJobs;
    std::vector<int32_t> handedOn;
    std::vector<size_t> samplesWhenHanded(3, 0);
    UncertaintySideWork work;
    work.stageJobs = 5;
    work.runBesideStages = [&](size_t job) {
      std::lock_guard<std::mutex> lock(mutex);
      besideJobs.push_back(job);
    };
    work.channelDone = [&](int32_t channel) {
      std::lock_guard<std::mutex> lock(mutex);
      handedOn.push_back(channel);
      samplesWhenHanded[size_t(channel)] = withWork.channels[size_t(channel)].samples.size();
    };
    ASSERT_TRUE(EstimateProjectionUncertainty(fits, 8, 8.0, withWork, work));
    std::sort(besideJobs.begin(), besideJobs.end());
    EXPECT_EQ(besideJobs, (std::vector<size_t>{0, 1, 2, 3, 4}));
    std::sort(handedOn.begin(), handedOn.end());
    EXPECT_EQ(handedOn, (std::vector<int32_t>{0, 1, 2}));
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(samplesWhenHanded[c], alone.channels[c].samples.size());
      ASSERT_EQ(withWork.channels[c].samples.size(), alone.channels[c].samples.size());
      for (size_t k = 0; k < alone.channels[c].samples.size(); ++k) {
        EXPECT_EQ(withWork.channels[c].samples[k].pixels, alone.channels[c].samples[k].pixels);
      }
      EXPECT_EQ(withWork.channels[c].maxPixels, alone.channels[c].maxPixels);
      EXPECT_EQ(withWork.channels[c].rmsArcmin, alone.channels[c].rmsArcmin);
    }
  }
  cv::setNumThreads(saved);
}

// Channel fits that come while the estimate runs are read only once ready,
// whichever comes first: the result is that of an estimate given them from
// the start. A fit that will not come fails the estimate as a fit whose
// covariance cannot be computed does.
TEST(ProjectionUncertainty, FitsMayComeWhileItRuns) {
  const CalibrationSolveResult fits = Solve(SceneCalibrator(SceneTruth()));
  ProjectionUncertainty alone;
  ASSERT_TRUE(EstimateProjectionUncertainty(fits, 8, 8.0, alone));
  for (const bool blueComes : {true, false}) {
    SCOPED_TRACE(blueComes ? "every fit comes" : "blue's fit does not come");
    CalibrationSolveResult late;
    late.rough = fits.rough;
    DoneFlags ready(3);
    UncertaintySideWork work;
    work.channelFitReady = [&](int32_t channel) { return ready.waitFor(size_t(channel), size_t(channel)); };
    std::thread teller([&] {
      for (const int32_t channel : {kChannelGreen, kChannelRed, kChannelBlue}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (channel == kChannelBlue && !blueComes) return ready.abandon();
        late.channelFits[size_t(channel)] = fits.channelFits[size_t(channel)];
        ready.mark(size_t(channel));
      }
    });
    ProjectionUncertainty u;
    bool ok = false;
    const std::string lines = printed([&] { ok = EstimateProjectionUncertainty(late, 8, 8.0, u, work); });
    teller.join();
    ASSERT_EQ(ok, blueComes) << lines;
    if (!blueComes) {
      EXPECT_EQ(lines, "ERROR:  The covariance of the blue channel's fit could not be computed.\n");
      continue;
    }
    EXPECT_EQ(lines, "");
    for (size_t c = 0; c < 3; ++c) {
      ASSERT_EQ(u.channels[c].samples.size(), alone.channels[c].samples.size());
      for (size_t k = 0; k < alone.channels[c].samples.size(); ++k) {
        EXPECT_EQ(u.channels[c].samples[k].pixels, alone.channels[c].samples[k].pixels);
        EXPECT_EQ(u.channels[c].samples[k].arcmin, alone.channels[c].samples[k].arcmin);
      }
    }
  }
}

}  // namespace
