/*
 * These tests run the staged display calibration on a synthetic scene whose true projection, eye
 * rotation and per-channel distortion are known. Each run goes through SolveDisplayModel, and its
 * console output is captured as a string and then checked. The checks cover the solved eye record,
 * the per-channel listing files it writes and the lines it prints. Cases cover exact pairs,
 * displaced dots with outlier rejection, spline models, fits computed ahead and handed in, and a
 * channel with no pairs. The helpers measure pattern radii and model error against the truth, read
 * the listings and strip solver timings.
 */
#include "calibration/calibration_stages.h"

#include "calibration_stages_scene.h"
#include "distortion/distort_point.h"
#include "headset/eye_config.h"
#include "support/json_write.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tessel;
using namespace tessel_test;

namespace {

// How often text occurs in output.
int Occurrences(const std::string& output, const std::string& text) {
  // Counts matches that overlap: each search restarts one character after the last hit, so "aa"
  // occurs twice in "aaa".
  int count = 0;
  for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++count;
  return count;
}

// Largest squared normalised radius of the pattern dots about a centre.
double LargestR2(const cv::Point2d& center) {
  // Dots are normalised like the display: x and y are both divided by half the scene width, and y
  // is flipped to point up. A dot on the right edge therefore has x = 1, and both axes share one
  // scale.
  double largest = 0.0;
  for (const cv::Point2d& dot : SceneDots()) {
    const double dx = (dot.x - kSceneWidth / 2.0) / (kSceneWidth / 2.0) - center.x;
    const double dy = -(dot.y - kSceneHeight / 2.0) / (kSceneWidth / 2.0) - center.y;
    largest = std::max(largest, dx * dx + dy * dy);
  }
  return largest;
}

// Largest distance, in display pixels, between where a fitted model and the
// truth send the pattern dots.
double LargestModelError(const Distortion_Model& model, const ChannelTruth& truth) {
  // Compares a fitted model with the truth at every pattern dot, in normalised coordinates, then
  // scales the gap back to display pixels.
  double largest = 0.0;
  for (const cv::Point2d& dot : SceneDots()) {
    const double xn = (dot.x - kSceneWidth / 2.0) / (kSceneWidth / 2.0);
    const double yn = -(dot.y - kSceneHeight / 2.0) / (kSceneWidth / 2.0);
    double x = xn;
    double y = yn;
    // A copy with clamping off, so the fitted curve itself is tested at every dot rather than a
    // value cut at its r2 limit.
    Distortion_Model unclamped = model;
    unclamped.clampR2 = false;
    DistortPoint(unclamped, x, y);
    const cv::Point2d expected = SceneDistort(truth, xn, yn);
    // Multiplying by half the scene width undoes the normalisation, giving the distance in display
    // pixels.
    largest = std::max(largest, std::hypot(x - expected.x, y - expected.y) * kSceneWidth / 2.0);
  }
  return largest;
}

// Gives 0 for a missing file, since the stream fails on the first read.
int LineCount(const std::string& path) {
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// The largest residual (columns 5-6 minus 7-8) of a per-point listing.
double LargestListedResidual(const std::string& path) {
  std::ifstream in(path);
  double largest = 0.0;
  double v[8];
  // Reads whole eight-number records; a short or unreadable record ends the loop, and a missing
  // file yields 0.
  while (in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7]) {
    largest = std::max(largest, std::hypot(v[4] - v[6], v[5] - v[7]));
  }
  return largest;
}

std::string SolveCapturingOutput(const DisplayCalibrator& calibrator, EyeConfig& eye, const std::string& dir,
                                 bool& ok) {
  // The solve runs inside printed so its console lines come back as the return value, with the
  // success flag passed out through ok.
  return tessel_test::printed([&] { ok = SolveDisplayModel(calibrator, eye, dir); });
}

TEST(CalibrationStages, RoughKindFollowsTheRequestedKind) {
  // Only the quadratic-tilt kind keeps its own kind for the rough pass; the other kinds here fall
  // back to DPOLY3.
  EXPECT_EQ(RoughSolveKind(DISTORT_DPOLY3), DISTORT_DPOLY3);
  EXPECT_EQ(RoughSolveKind(DISTORT_BSPLINE), DISTORT_DPOLY3);
  EXPECT_EQ(RoughSolveKind(DISTORT_DPOLY4_SCALED), DISTORT_DPOLY3);
  EXPECT_EQ(RoughSolveKind(DISTORT_DPOLY4_QUADRATIC_TILT), DISTORT_DPOLY4_QUADRATIC_TILT);
}

TEST(CalibrationStages, ExactPairsGiveTheTrueEye) {
  const SceneTruth truth;
  DisplayCalibrator calibrator = SceneCalibrator(truth);
  calibrator.params.calibrate_eye_to_head = true;
  // The eyeball camera turned back by the display-from-eyeball rotation:
  // the eye then looks straight along the head.
  calibrator.params.eyeballcamera_from_head[calibrator.eye] = {-truth.eyeRotate[0], -truth.eyeRotate[1],
                                                               -truth.eyeRotate[2]};
  ScratchDir dir;
  EyeConfig eye;
  eye.display_serial_number = "kept";
  bool ok = false;
  const std::string output = SolveCapturingOutput(calibrator, eye, dir.path(), ok);
  ASSERT_TRUE(ok) << output;

  // Each channel contributes 315 pairs, and the same count must reach every listing file below.
  EXPECT_NE(output.find("\nCalibration solve with ( 315, 315, 315 ) points.\n\n"), std::string::npos);
  EXPECT_NE(output.find("Final solve with distortion model DISTORT_DPOLY3\n"), std::string::npos);

  // Projection: 2 fx / W = 1.875, 1 - 2 px / W = -1/32, 2 fy / H = 61/24,
  // 2 py / H - 1 = -1/24.
  const double expectedIntrinsics[3][3] = {{1.875, 0.0, -1.0 / 32}, {0.0, 61.0 / 24, -1.0 / 24}, {0.0, 0.0, -1.0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(eye.intrinsics[i][j], expectedIntrinsics[i][j], 2e-6) << i << j;
  }
  EXPECT_NE(output.find("final output intrinsics:\n    1.875000  0.000000  -0.031250\n"), std::string::npos);

  // |eyeRotate| = sqrt(0.000725) rad = 1.542736 degrees, around
  // (0.02, -0.015, 0.01) / 0.0269258.
  EXPECT_NE(output.find("display from eyeball:\n    1.542736 degrees around ( 0.742781 , -0.557086 , 0.371391 )\n"),
            std::string::npos);
  EXPECT_TRUE(eye.eye_to_head_present);
  for (int i = 0; i < 3; ++i) {
    // With the head rotation cancelling the eye rotation, the eye-to-head matrix must come out as
    // the identity.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(eye.eye_to_head[i][j], i == j ? 1.0 : 0.0, 1e-6) << i << j;
  }
  EXPECT_NE(output.find("eye to head transform (euler angles in degrees):   "), std::string::npos);

  const Distortion_Model* models[3] = {&eye.distortion_red, &eye.distortion, &eye.distortion_blue};
  const char* names[3] = {"red", "green", "blue"};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(names[c]);
    const Distortion_Model& model = *models[c];
    const cv::Point2d center = SceneCenter(truth.channels[c].projCtr);
    EXPECT_EQ(model.type, DISTORT_DPOLY3);
    EXPECT_EQ(model.nSplineCtrlPts, 8);
    EXPECT_TRUE(model.clampR2);
    EXPECT_NEAR(model.center[0], center.x, 1e-7);
    EXPECT_NEAR(model.center[1], center.y, 1e-7);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(model.coeffs[k], truth.channels[c].k[k], 1e-5);
    // r2max is compared exactly after rounding through float, because the expected radius is
    // stored at float precision.
    EXPECT_EQ(model.r2max, double(float(LargestR2(center))));
    const std::string listing = dir.file(std::string("solve_pts_") + names[c] + ".txt");
    // One listing line per pair, as nothing is rejected here.
    EXPECT_EQ(LineCount(listing), 315);
    EXPECT_LT(LargestListedResidual(listing), 1e-5);
  }
  // The undistort cutoff follows the green channel (index 1) centre.
  EXPECT_EQ(eye.undistort_r2_cutoff, float(LargestR2(SceneCenter(truth.channels[1].projCtr))));
  // A field set before the solve and not owned by it survives unchanged.
  EXPECT_EQ(eye.display_serial_number, "kept");
}

TEST(CalibrationStages, DisplacedDotsAreRejectedInEveryFit) {
  const SceneTruth truth;
  DisplayCalibrator calibrator = SceneCalibrator(truth);
  // Four dots near the middle of every channel seen 30 camera pixels off.
  for (int c = 0; c < 3; ++c) {
    // Dots 150, 155, 170 and 175 of each channel are moved 30 pixels, well over the 10-pixel
    // threshold, so exactly these four are rejected.
    for (size_t j : {150u, 155u, 170u, 175u}) calibrator.cameraPoints[c][j].x += 30.0;
  }
  calibrator.params.enable_outlier_rejection = true;
  calibrator.params.max_outliers_to_reject = 10;
  calibrator.params.outlier_error_threshold = 10.0;
  ScratchDir dir;
  EyeConfig eye;
  bool ok = false;
  const std::string output = SolveCapturingOutput(calibrator, eye, dir.path(), ok);
  ASSERT_TRUE(ok) << output;

  // The pair counts are those before rejection; both rough passes (all
  // pairs return for the second) and each channel fit reject the four and
  // solve again.
  EXPECT_NE(output.find("( 315, 315, 315 ) points"), std::string::npos);
  EXPECT_EQ(Occurrences(output, "WARNING: rejected 4 outliers\n"), 5);
  EXPECT_EQ(Occurrences(output, "RE-SOLVING DUE TO OUTLIER REMOVAL\n"), 5);
  EXPECT_NEAR(eye.intrinsics[0][0], 1.875, 2e-6);
  EXPECT_NEAR(eye.intrinsics[1][1], 61.0 / 24, 2e-6);
  const Distortion_Model* models[3] = {&eye.distortion_red, &eye.distortion, &eye.distortion_blue};
  const char* names[3] = {"red", "green", "blue"};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(names[c]);
    EXPECT_LT(LargestModelError(*models[c], truth.channels[c]), 1e-4);
    // 315 pairs minus the 4 rejected leaves 311, so a listing holds only the pairs kept after
    // rejection.
    EXPECT_EQ(LineCount(dir.file(std::string("solve_pts_") + names[c] + ".txt")), 311);
  }
}

TEST(CalibrationStages, SplineModelsStartFromTheRoughFitAndAreNotClamped) {
  const SceneTruth truth;
  DisplayCalibrator calibrator = SceneCalibrator(truth);
  calibrator.params.distortion_model = DISTORT_BSPLINE;
  EyeConfig eye;
  bool ok = false;
  // An empty directory is passed because no listing is inspected here.
  const std::string output = SolveCapturingOutput(calibrator, eye, "", ok);
  ASSERT_TRUE(ok) << output;
  EXPECT_NE(output.find("Initial solve with distortion DISTORT_DPOLY3 to get"), std::string::npos);
  EXPECT_FALSE(eye.eye_to_head_present);
  const Distortion_Model* models[3] = {&eye.distortion_red, &eye.distortion, &eye.distortion_blue};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(models[c]->type, DISTORT_BSPLINE);
    EXPECT_FALSE(models[c]->clampR2);
    EXPECT_EQ(models[c]->r2max, double(float(LargestR2(SceneCenter(truth.channels[c].projCtr)))));
    // Eight control values follow the smooth profile closely.
    EXPECT_LT(LargestModelError(*models[c], truth.channels[c]), 0.05);
  }
}

// The printed lines with the solver's two time columns cut from its
// iteration tables.
std::string WithoutSolverTimes(const std::string& output) {
  std::istringstream in(output);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // A solver iteration row is a line of exactly ten fields whose first field is all digits;
    // every other line is kept whole.
    if (fields.size() == 10 && std::all_of(fields[0].begin(), fields[0].end(), ::isdigit)) {
      // Cut after the eighth field: the two times may print alike (both
      // are the whole time at the first iteration), so the ninth cannot be
      // found by its text.
      size_t end = 0;
      // Each field is searched from the end of the previous one, so repeated values still land on
      // the right position.
      for (size_t f = 0; f < 8; ++f) end = line.find(fields[f], end) + fields[f].size();
      line = line.substr(0, end);
    }
    kept += line + "\n";
  }
  return kept;
}

// Fits made ahead of their turn (the rough fit, red's and green's final
// fits) stand in for their stages: the lines, the listings, the eye record
// and the fits are those of the calibration making them itself, and each
// channel's final fit is told once, as it stands.
TEST(CalibrationStages, FitsMadeAheadStandInForTheirStages) {
  DisplayCalibrator calibrator = SceneCalibrator(SceneTruth());
  for (int c = 0; c < 3; ++c) {
    // Two displaced dots per channel, so each channel later reports two outlier ids.
    for (size_t j : {150u, 155u}) calibrator.cameraPoints[c][j].x += 30.0;  // outliers to reject
  }
  calibrator.params.enable_outlier_rejection = true;
  calibrator.params.max_outliers_to_reject = 10;
  calibrator.params.outlier_error_threshold = 10.0;

  ScratchDir ownDir, aheadDir;
  EyeConfig own, ahead;
  CalibrationSolveResult ownFits, aheadFits;
  bool ok = false;
  // The reference run computes every fit in its own turn and records them in ownFits.
  const std::string ownLines = printed([&] { ok = SolveDisplayModel(calibrator, own, ownDir.path(), &ownFits); });
  ASSERT_TRUE(ok) << ownLines;

  FitsAhead made;
  // The rough fit and the red and green channel fits are computed before the solve and passed in
  // through made; blue is left for the solve itself.
  std::string aheadLines = printed([&] {
    SolveRoughAhead(calibrator, made.rough);
    SolveChannelAhead(calibrator, made.rough, kChannelRed, made.channels[kChannelRed]);
    SolveChannelAhead(calibrator, made.rough, kChannelGreen, made.channels[kChannelGreen]);
  });
  EXPECT_EQ(aheadLines, "");  // held back for their turn
  std::array<int, 3> told = {};
  std::array<DisplayFit, 3> toldFits;
  std::array<std::vector<int32_t>, 3> toldIds;
  // The callback counts, per channel, how often a final fit is reported, and keeps the last fit
  // and outlier ids it was given.
  aheadLines = printed([&] {
    ok = SolveDisplayModel(calibrator, ahead, aheadDir.path(), &aheadFits, &made,
                           [&](int32_t channel, const DisplayFit& fit, const std::vector<int32_t>& ids) {
                             ++told[size_t(channel)];
                             toldFits[size_t(channel)] = fit;
                             toldIds[size_t(channel)] = ids;
                           });
  });
  ASSERT_TRUE(ok) << aheadLines;
  // Timings differ between runs, so lines are compared only after the time columns are removed.
  EXPECT_EQ(WithoutSolverTimes(aheadLines), WithoutSolverTimes(ownLines));
  EXPECT_EQ(writeStyledJson(eyeConfigToJson(ahead)), writeStyledJson(eyeConfigToJson(own)));
  // memcmp demands bit-identical coefficients, not merely close ones.
  EXPECT_EQ(std::memcmp(aheadFits.rough.coeffs, ownFits.rough.coeffs, sizeof(ownFits.rough.coeffs)), 0);
  const char* names[3] = {"red", "green", "blue"};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(names[c]);
    const std::string listing = std::string("solve_pts_") + names[c] + ".txt";
    EXPECT_EQ(readBytes(aheadDir.file(listing)), readBytes(ownDir.file(listing)));
    EXPECT_EQ(std::memcmp(aheadFits.channelFits[c].coeffs, ownFits.channelFits[c].coeffs,
                          sizeof(ownFits.channelFits[c].coeffs)),
              0);
    EXPECT_EQ(aheadFits.outlierIds[c], ownFits.outlierIds[c]);
    EXPECT_EQ(ownFits.outlierIds[c].size(), 2u);
    EXPECT_EQ(told[c], 1);
    EXPECT_EQ(std::memcmp(toldFits[c].coeffs, ownFits.channelFits[c].coeffs, sizeof(ownFits.channelFits[c].coeffs)),
              0);
    EXPECT_EQ(toldIds[c], ownFits.outlierIds[c]);
  }
}

TEST(CalibrationStages, AChannelWithoutPairsFailsTheCalibration) {
  const SceneTruth truth;
  DisplayCalibrator calibrator = SceneCalibrator(truth);
  // Emptying blue's pairs lets red and green solve first; the failure appears under the blue
  // heading.
  calibrator.displayPoints[2].clear();
  calibrator.cameraPoints[2].clear();
  EyeConfig eye;
  bool ok = true;
  const std::string output = SolveCapturingOutput(calibrator, eye, "", ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(output.find("Solving the blue channel:"), std::string::npos);
  EXPECT_NE(output.find("ERROR:  No point pairs to fit"), std::string::npos);
}

}  // namespace
