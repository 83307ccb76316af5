#include "calibration/identity_check.h"

#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace tessel;

namespace {

// A 32 x 32 grid of dots 40 display pixels apart, slightly jittered, seen
// through a strong barrel lens: camera = c + 1.2 d (1 - 0.12 |d/R|^2) with R
// the grid's half-width, so that at the corners the radial spacing shrinks
// to 1 - 0.36 * 2 = 0.28 of the centre's.
struct Scene {
  std::vector<cv::Point2d> display;
  std::vector<cv::Point2d> camera;
};

cv::Point2d seen(const cv::Point2d& d) {
  const double half = 31 * 40 / 2.0;
  const cv::Point2d u = d - cv::Point2d(half + 20, half + 20);
  const double r2 = (u.x * u.x + u.y * u.y) / (half * half);
  return cv::Point2d(900, 700) + 1.2 * (1.0 - 0.12 * r2) * u;
}

Scene barrelScene() {
  Scene scene;
  for (int row = 0; row < 32; ++row) {
    for (int column = 0; column < 32; ++column) {
      const cv::Point2d d(20 + 40 * column + 7 * std::sin(column * 1.7 + row), 20 + 40 * row + 7 * std::cos(row * 2.3 + column));
      scene.display.push_back(d);
      scene.camera.push_back(seen(d));
    }
  }
  return scene;
}

std::set<size_t> flaggedOf(const IdentityCheck& check) {
  std::set<size_t> flagged;
  for (size_t j = 0; j < check.flagged.size(); ++j) {
    if (check.flagged[j]) flagged.insert(j);
  }
  return flagged;
}

TEST(IdentityCheck, FlagsExactlyTheDotsThatContradictTheirNeighbours) {
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, size_t>> swaps;  // pattern positions exchanged
    std::vector<std::pair<size_t, cv::Point2d>> moves;  // camera positions moved
    std::set<size_t> expected;
  };
  const Case cases[] = {
      {"clean, crowded rim", {}, {}, {}},
      // Two distant dots decoded as each other.
      {"two swapped", {{100, 900}}, {}, {100, 900}},
      // A dot with the id of its neighbour, and that neighbour with a far one.
      {"neighbours swapped", {{500, 501}}, {}, {500, 501}},
      // Three wrong dots side by side: each one's neighbourhood holds two
      // more wrong dots.
      {"three wrong in a row", {{300, 1000}, {301, 20}, {302, 650}}, {}, {300, 301, 302, 1000, 20, 650}},
      // A wrong dot at the crowded rim (corner and edge).
      {"wrong at the rim", {{0, 528}, {31, 15}}, {}, {0, 528, 31, 15}},
      // A dot shown 12 camera pixels (about 0.25 of the spacing) from its
      // place is caught; one moved by 1.5 pixels is not.
      {"displaced", {}, {{400, {12.0, 0.0}}, {700, {0.0, 1.5}}}, {400}},
  };
  for (const Case& c : cases) {
    Scene scene = barrelScene();
    for (const auto& swap : c.swaps) std::swap(scene.display[swap.first], scene.display[swap.second]);
    for (const auto& move : c.moves) scene.camera[move.first] += move.second;
    const IdentityCheck check = CheckDotIdentities(scene.display, scene.camera);
    // Nearest neighbours of a grid 40 apart, jittered by up to 7 on each axis.
    EXPECT_GE(check.spacing, 40.0 - 14.0 * std::sqrt(2.0)) << c.name;
    EXPECT_LE(check.spacing, 40.0) << c.name;
    EXPECT_EQ(flaggedOf(check), c.expected) << c.name;
  }
}

TEST(IdentityCheck, DroppedDotsAreNamedAndAccountedInEveryChannel) {
  Scene scene = barrelScene();
  std::swap(scene.display[10], scene.display[700]);
  DisplayCalibrator calibrator;
  for (int32_t channel = 0; channel < kCalibrationChannelCount; ++channel) {
    calibrator.displayPoints[channel] = scene.display;
    calibrator.cameraPoints[channel] = scene.camera;
    calibrator.dotIds[channel].clear();
    for (size_t j = 0; j < scene.display.size(); ++j) calibrator.dotIds[channel].push_back(int32_t(j + 1));
  }
  const std::string printed = tessel_test::printed([&] { EXPECT_EQ(DropMisidentifiedDots(calibrator), 6); });
  for (int32_t channel = 0; channel < kCalibrationChannelCount; ++channel) {
    const std::string name = CalibrationChannelName(channel);
    for (int id : {11, 701}) {
      EXPECT_NE(printed.find("WARNING:  Dot ID " + std::to_string(id) + " of the " + name +
                             " channel dropped (misidentified)"),
                std::string::npos)
          << name << " " << id;
    }
    ASSERT_EQ(calibrator.displayPoints[channel].size(), scene.display.size() - 2);
    ASSERT_EQ(calibrator.cameraPoints[channel].size(), scene.display.size() - 2);
    ASSERT_EQ(calibrator.dotIds[channel].size(), scene.display.size() - 2);
    // The pairs that stay keep their ids: pair 11 (0-based 10) is now id 12.
    EXPECT_EQ(calibrator.dotIds[channel][10], 12);
    EXPECT_EQ(calibrator.displayPoints[channel][10], scene.display[11]);
    const std::vector<DroppedDot>& dropped = calibrator.dotAccounting[channel].dropped;
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].id, 11);
    EXPECT_EQ(dropped[0].reason, DotDropReason::kMisidentified);
    EXPECT_EQ(dropped[0].camera, scene.camera[10]);
    EXPECT_EQ(dropped[1].id, 701);
  }
}

}  // namespace
