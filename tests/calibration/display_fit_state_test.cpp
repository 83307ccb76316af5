#include "calibration/display_fit.h"
#include "calibration/residual_statistics.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace tessel;
using tessel_test::printed;

namespace {

CameraIntrinsics Camera(double focalX, double focalY, double centerX, double centerY) {
  CameraIntrinsics camera;
  camera.focal_x = focalX;
  camera.focal_y = focalY;
  camera.center_x = centerX;
  camera.center_y = centerY;
  return camera;
}

TEST(DisplayFitState, InitAddAndRange) {
  DisplayFit fit;
  fit.displayPoints.emplace_back(9.0, 9.0);
  fit.coeffs[3] = 2.0;
  fit.useLoss = true;
  InitFit(fit, 1920, 1080, Camera(600.0, 640.0, 700.0, 500.0));
  EXPECT_TRUE(fit.displayPoints.empty());
  EXPECT_TRUE(fit.cameraPoints.empty());
  EXPECT_EQ(fit.width, 1920);
  EXPECT_EQ(fit.height, 1080);
  EXPECT_EQ(fit.camera.focal_y, 640.0);
  EXPECT_EQ(fit.focus[0], 960.0);
  EXPECT_EQ(fit.focus[1], 960.0);
  EXPECT_EQ(fit.projCtr[0], 960.0);
  EXPECT_EQ(fit.projCtr[1], 540.0);
  for (double angle : fit.eyeRotate) EXPECT_EQ(angle, 0.0001);
  for (double k : fit.coeffs) EXPECT_EQ(k, 0.0);
  EXPECT_EQ(fit.kind, DISTORT_DPOLY3);
  EXPECT_EQ(fit.nSplineCtrlPts, 8);
  EXPECT_EQ(fit.r2max, 16.0);
  EXPECT_EQ(fit.minR2, 99999.0);
  EXPECT_EQ(fit.maxR2, 0.0);
  EXPECT_FALSE(fit.useLoss);
  EXPECT_EQ(fit.lossParameter, 1.0);

  // No pairs: the range starts at 999 and 0.
  EXPECT_EQ(printed([&] { ComputeR2Range(fit); }), "min, max R2 is:  999.000000  0.000000\n");
  EXPECT_EQ(fit.minR2, 999.0);
  EXPECT_EQ(fit.maxR2, 0.0);

  // Pattern y counts up, the normalised frame down; both axes over W/2. Only
  // pairs present in both lists are taken.
  AddPointPairs(fit, {{1440.0, 60.0}, {960.0, 540.0}, {0.0, 0.0}}, {{1000.0, 180.0}, {100.0, 820.0}});
  AddPointPairs(fit, {{1200.0, 780.0}}, {{700.0, 500.0}});
  ASSERT_EQ(fit.displayPoints.size(), 3u);
  ASSERT_EQ(fit.cameraPoints.size(), 3u);
  const double display[3][2] = {{0.5, 0.5}, {0.0, 0.0}, {0.25, -0.25}};
  const double camera[3][2] = {{0.5, -0.5}, {-1.0, 0.5}, {0.0, 0.0}};
  for (int j = 0; j < 3; ++j) {
    EXPECT_DOUBLE_EQ(fit.displayPoints[j].x, display[j][0]) << j;
    EXPECT_DOUBLE_EQ(fit.displayPoints[j].y, display[j][1]) << j;
    EXPECT_DOUBLE_EQ(fit.cameraPoints[j].x, camera[j][0]) << j;
    EXPECT_DOUBLE_EQ(fit.cameraPoints[j].y, camera[j][1]) << j;
  }

  // About the centre ((1056 - 960) / 960, (492 - 540) / 960) = (0.1, -0.05):
  // r2 = 0.4^2 + 0.55^2, 0.1^2 + 0.05^2, 0.15^2 + 0.2^2.
  fit.projCtr[0] = 1056.0;
  fit.projCtr[1] = 492.0;
  EXPECT_EQ(printed([&] { ComputeR2Range(fit); }), "min, max R2 is:  0.012500  0.462500\n");
  EXPECT_NEAR(fit.minR2, 0.0125, 1e-15);
  EXPECT_NEAR(fit.maxR2, 0.4625, 1e-15);
}

TEST(DisplayFitState, PrintAndExport) {
  DisplayFit fit;
  InitFit(fit, 1920, 1080, Camera(600.0, 600.0, 640.0, 480.0));
  fit.focus[0] = 1001.5;
  fit.focus[1] = 998.25;
  fit.projCtr[0] = 1000.0;
  fit.projCtr[1] = 500.0;
  fit.eyeRotate[0] = 0.01;
  fit.eyeRotate[1] = -0.02;
  fit.eyeRotate[2] = 0.125;
  fit.kind = DISTORT_BSPLINE;
  fit.nSplineCtrlPts = 6;
  fit.r2max = 1.75;
  fit.coeffs[0] = 0.5;
  fit.coeffs[1] = -0.25;
  fit.coeffs[15] = 3.0;

  std::string expected =
      "focus: ( 1001.500000 , 998.250000 )  projCtr: ( 1000.000000 , 500.000000 )  "
      "eyeRotate: ( 0.010000 , -0.020000 , 0.125000 )\n"
      "distortion:\n"
      "    model  DISTORT_BSPLINE\n"
      "    center  0.041667  -0.041667\n"
      "    coeffs\n"
      "        0.500000\n"
      "        -0.250000\n";
  for (int i = 2; i < 15; ++i) expected += "        0.000000\n";
  expected += "        3.000000\n";
  EXPECT_EQ(printed([&] { PrintFit(fit); }), expected);

  Distortion_Model model;
  model.clampR2 = false;
  model.coeffs[4] = 9.0;
  ExportChannelModel(fit, model);
  EXPECT_EQ(model.type, DISTORT_BSPLINE);
  EXPECT_EQ(model.nSplineCtrlPts, 6);
  EXPECT_EQ(model.r2max, 1.75);
  EXPECT_DOUBLE_EQ(model.center[0], 40.0 / 960.0);
  EXPECT_DOUBLE_EQ(model.center[1], -40.0 / 960.0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(model.coeffs[i], fit.coeffs[i]) << i;
  EXPECT_FALSE(model.clampR2);

  // projCtr at the display centre gives centre (0, 0).
  fit.projCtr[0] = 960.0;
  fit.projCtr[1] = 540.0;
  ExportChannelModel(fit, model);
  EXPECT_EQ(model.center[0], 0.0);
  EXPECT_EQ(model.center[1], 0.0);
}

// A fit in which every residual is exact in binary: W = 1024, H = 512, a
// camera of focal length 512 at (500, 260), focus 512, projCtr (512, 256),
// no rotation, an identity model. Then the display side of dot (sx, sy) is
// (sx, 512 - sy) and the camera side of pixel (u, v) is (u + 12, v - 4), so
// the pair (sx, sy) / (sx - 12, 516 - sy) fits exactly and moving the camera
// pixel by (a, b) gives an error of |(a, b)|.
DisplayFit ExactFit() {
  DisplayFit fit;
  InitFit(fit, 1024, 512, Camera(512.0, 512.0, 500.0, 260.0));
  fit.focus[0] = fit.focus[1] = 512.0;
  fit.eyeRotate[0] = fit.eyeRotate[1] = fit.eyeRotate[2] = 0.0;
  return fit;
}

void AddPair(DisplayFit& fit, double sx, double sy, double moveU, double moveV, int32_t id = 0) {
  AddPointPairs(fit, {{sx, sy}}, {{sx - 12.0 + moveU, 516.0 - sy + moveV}}, {id});
}

TEST(DisplayFitState, RejectOutliers) {
  struct Pair {
    double sx, sy, moveU, moveV;
  };
  // Errors 0, 5, 0, 4, 6, not a number, 0.
  const Pair pairs[] = {{100, 50, 0, 0},  {200, 150, 3, -4},           {300, 250, 0, 0}, {400, 350, 0, 4},
                        {500, 450, -6, 0}, {600, 100, std::nan(""), 0}, {700, 200, 0, 0}};
  struct Case {
    int32_t maxOutliers;
    double threshold;
    int32_t expectedCount;
    const char* message;
    std::vector<int> kept;  // indices into pairs, in order
  };
  const Case cases[] = {
      {10, 5.0, 2, "WARNING: rejected 2 outliers\n", {0, 1, 2, 3, 6}},
      {4, 3.0, 4, "WARNING: rejected 4 outliers\n", {0, 2, 6}},
      {3, 3.0, 4, "WARNING: found too many outliers to reject ( 4 vs 3 )\n", {0, 1, 2, 3, 4, 5, 6}},
      {0, 1e9, 1, "WARNING: found too many outliers to reject ( 1 vs 0 )\n", {0, 1, 2, 3, 4, 5, 6}},
      {0, 6.0, 1, "WARNING: found too many outliers to reject ( 1 vs 0 )\n", {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    DisplayFit fit = ExactFit();
    // Pair k carries the id 101 + k.
    for (const Pair& p : pairs) AddPair(fit, p.sx, p.sy, p.moveU, p.moveV, int32_t(101 + (&p - pairs)));
    const std::vector<double> lengths = ResidualLengths(FitResiduals(fit));
    ASSERT_EQ(lengths.size(), std::size(pairs));
    const double expectedLengths[] = {0, 5, 0, 4, 6};
    for (size_t j = 0; j < std::size(expectedLengths); ++j) EXPECT_NEAR(lengths[j], expectedLengths[j], 1e-9) << j;
    EXPECT_TRUE(std::isnan(lengths[5]));

    std::vector<int32_t> removed;
    EXPECT_EQ(printed([&] {
                EXPECT_EQ(RejectOutliers(fit, c.maxOutliers, c.threshold, &removed), c.expectedCount);
              }),
              c.message);
    ASSERT_EQ(fit.displayPoints.size(), c.kept.size());
    ASSERT_EQ(fit.cameraPoints.size(), c.kept.size());
    ASSERT_EQ(fit.dotIds.size(), c.kept.size());
    std::vector<int32_t> expectedRemoved;
    if (c.kept.size() < std::size(pairs)) {
      for (int k = 0; k < int(std::size(pairs)); ++k) {
        if (std::find(c.kept.begin(), c.kept.end(), k) == c.kept.end()) expectedRemoved.push_back(101 + k);
      }
    }
    EXPECT_EQ(removed, expectedRemoved);
    for (size_t j = 0; j < c.kept.size(); ++j) {
      const Pair& p = pairs[c.kept[j]];
      EXPECT_EQ(fit.dotIds[j], 101 + c.kept[j]) << j;
      EXPECT_EQ(fit.displayPoints[j].x, (p.sx - 512.0) / 512.0) << j;
      EXPECT_EQ(fit.displayPoints[j].y, (256.0 - p.sy) / 512.0) << j;
      EXPECT_EQ(fit.cameraPoints[j].y, (256.0 - p.sy + p.moveV) / 512.0) << j;
      if (!std::isnan(p.moveU)) {
        EXPECT_EQ(fit.cameraPoints[j].x, (p.sx - 512.0 + p.moveU) / 512.0) << j;
      }
    }
  }

  // No outliers: nothing printed, nothing removed.
  DisplayFit fit = ExactFit();
  AddPair(fit, 100.0, 50.0, 0.0, 0.0);
  AddPair(fit, 200.0, 150.0, 3.0, -4.0);
  EXPECT_EQ(printed([&] { EXPECT_EQ(RejectOutliers(fit, 0, 5.0), 0); }), "");
  EXPECT_EQ(fit.displayPoints.size(), 2u);
}

// A pair exactly on the r2 limit is fitted; the RMSE counts only the fitted
// pairs and ignores the loss, while the range covers every pair. With
// DISTORT_NONE the coefficients do nothing, so the residuals stay as built.
TEST(DisplayFitState, RadiusLimitAndRmse) {
  DisplayFit fit = ExactFit();
  fit.kind = DISTORT_NONE;
  fit.useLoss = true;
  AddPair(fit, 640.0, 128.0, 0.0, 0.0);  // (0.25, 0.25): r2 0.125, error 0
  AddPair(fit, 576.0, 256.0, 3.0, 4.0);  // (0.125, 0): r2 0.015625, error 5
  AddPair(fit, 100.0, 50.0, 6.0, 8.0);   // (-412, 206) / 512: r2 0.8094..., error 10
  bool solved = false;
  const std::string out = printed([&] { solved = SolveFit(fit, kSolveCoeffs, false, 0.125); });
  ASSERT_TRUE(solved);
  // sqrt((0 + 25) / 4)
  EXPECT_EQ(out, "solved, final cost (RMSE)=2.500000\nmin, max R2 is:  0.015625  0.809402\n");
}

TEST(DisplayFitState, WriteSolvePoints) {
  DisplayFit fit = ExactFit();
  AddPair(fit, 640.0, 128.0, 0.0, 0.0);
  AddPair(fit, 296.0, 416.0, -3.0, -3.0);
  tessel_test::ScratchDir dir;
  const std::string path = dir.file("solve_pts_green.txt");
  tessel_test::writeBytes(path, "old contents that are longer than the listing will be ............\n"
                                "............................................................................\n"
                                "............................................................................\n");
  ASSERT_TRUE(WriteSolvePoints(fit, path));
  // Dot (296, 416): display point (-216, -160) / 512; camera pixel (281, 97),
  // ray (-219, -163) / 512; display side (296, 96), camera side (293, 93).
  EXPECT_EQ(tessel_test::readBytes(path),
            "0.250000  0.250000  0.250000  0.250000  640.000000  384.000000  640.000000  384.000000\n"
            "-0.421875  -0.312500  -0.427734  -0.318359  296.000000  96.000000  293.000000  93.000000\n");

  // A path that cannot be created: nothing written, no failure beyond the flag.
  EXPECT_FALSE(WriteSolvePoints(fit, dir.file("missing/solve_pts_red.txt")));
  EXPECT_FALSE(tessel_test::fileExists(dir.file("missing/solve_pts_red.txt")));

  // No pairs: an empty listing.
  DisplayFit empty = ExactFit();
  ASSERT_TRUE(WriteSolvePoints(empty, path));
  EXPECT_EQ(tessel_test::readBytes(path), "");
}

}  // namespace

TEST(ResidualStatistics, Summary) {
  struct Case {
    std::vector<double> lengths;
    std::vector<int32_t> ids;
    ResidualSummary expected;
  };
  std::vector<double> oneToTwenty;
  for (int k = 1; k <= 20; ++k) oneToTwenty.push_back(k);
  // 1 + 4 + ... + 400 = 2870.
  const Case cases[] = {
      {{3, 4, 0, 12}, {7, 8, 9, 10}, {6.5, 3.5, 12, 12, 10, 4}},
      {oneToTwenty, {}, {std::sqrt(2870.0 / 20.0), 10.5, 19, 20, 0, 20}},
      {{2.5}, {4}, {2.5, 2.5, 2.5, 2.5, 4, 1}},
      {{}, {}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const ResidualSummary s = SummarizeResiduals(c.lengths, c.ids);
    EXPECT_NEAR(s.rms, c.expected.rms, 1e-12);
    EXPECT_EQ(s.median, c.expected.median);
    EXPECT_EQ(s.p95, c.expected.p95);
    EXPECT_EQ(s.max, c.expected.max);
    EXPECT_EQ(s.maxDotId, c.expected.maxDotId);
    EXPECT_EQ(s.count, c.expected.count);
  }
  // A length that is not a number is the largest one.
  const ResidualSummary s = SummarizeResiduals({1, std::nan(""), 2}, {5, 6, 7});
  EXPECT_TRUE(std::isnan(s.rms));
  EXPECT_TRUE(std::isnan(s.max));
  EXPECT_EQ(s.maxDotId, 6);
  EXPECT_EQ(s.median, 2);
}
