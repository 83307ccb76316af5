// The rig's photographs: where the dots land, what the calibration decodes
// from them, the sensor model and the imperfections.
#include "rig/rig_render.h"

#include "calibration/capture_loading.h"
#include "calibration/dot_decoding.h"
#include "calibration/dot_extraction.h"
#include "camera/undistort_maps.h"
#include "rig/rig_chain.h"
#include "rig/rig_stamps.h"
#include "rig_test_scenes.h"
#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

using namespace tessel;

namespace {

// The sensor pixel the chain carries a display position to.
cv::Point2d sensorProjection(const RigScene& scene, int channel, double x, double yUp) {
  double tx = 0.0, ty = 0.0;
  // The chain takes a display y that grows downward, so the y-up pattern coordinate is flipped
  // against the pattern height; for example, with height 300, yUp 100 becomes 200.
  const bool seen = rigCameraRay(rigChannelChain(scene.truth, channel), x, scene.pattern.height - yUp, tx, ty);
  // A position the chain cannot carry to the camera records a failure, but the function still goes
  // on and returns the pixel of whatever tx and ty hold.
  EXPECT_TRUE(seen);
  cv::Point2d p;
  // Turns the camera ray (tx, ty) into a sensor pixel through the scene camera's intrinsics and
  // distortion.
  rigSensorPixel(scene.camera, tx, ty, p.x, p.y);
  return p;
}

// The dots of a rendered capture, black frame subtracted, as the calibration
// finds blobs but without its thresholds.
std::vector<ImageDot> rawDots(const RigChannelCaptures& captures, size_t image) {
  cv::Mat signal;
  // The black frame is removed first so that only the dots' light reaches the centroids.
  cv::subtract(captures.images[image], captures.blackFrame, signal);
  // Only one image is passed in, so the first list holds all of its dots.
  return ExtractImageDots({signal}, false)[0];
}

// Scans every point and returns the index of the one closest to the dot, writing that distance; a
// tie keeps the earlier index, and an empty list returns 0 with an infinite distance.
size_t nearestIndex(const std::vector<cv::Point2d>& points, const ImageDot& dot, double& distance) {
  size_t best = 0;
  distance = INFINITY;
  for (size_t i = 0; i < points.size(); ++i) {
    const double d = std::hypot(points[i].x - dot.x, points[i].y - dot.y);
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  return best;
}

// Noise-free: the intensity-weighted centroid of every rendered dot lies
// within 0.05 camera pixels of the sensor pixel the chain carries its
// centre to, in every channel of the default scene.
TEST(RigRender, NoiseFreeCentroidsMatchTheChain) {
  const RigScene scene = defaultRigScene();
  RigRenderOptions options;
  // Without noise the centroids depend only on the geometry, which lets the test use a tight
  // 0.05-pixel bound.
  options.noiseLevel = 0.0;
  const RigDotPlan plan = planRigDots(scene.pattern, options);
  // Each of the three colour channels has its own distortion model and offset, so each one is
  // checked separately.
  for (int c = 0; c < 3; ++c) {
    RigChannelCaptures captures;
    ASSERT_TRUE(renderRigChannel(scene, options, plan, c, captures));
    std::vector<cv::Point2d> expected;
    for (const PatternDot& dot : scene.pattern.dots) expected.push_back(sensorProjection(scene, c, dot.x, dot.y));
    // Image 0 is the photograph in which every dot is lit.
    const std::vector<ImageDot> found = rawDots(captures, 0);
    ASSERT_EQ(found.size(), scene.pattern.dots.size()) << "channel " << c;
    // Each found dot counts a hit on its nearest expected centre.
    std::vector<int> hits(expected.size(), 0);
    double worst = 0.0;
    for (const ImageDot& dot : found) {
      double distance = 0.0;
      ++hits[nearestIndex(expected, dot, distance)];
      worst = std::max(worst, distance);
    }
    EXPECT_LT(worst, 0.05) << "channel " << c;
    // There are as many found dots as expected ones, so exactly one hit per centre means every dot
    // was found once and no two found dots share a centre.
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), static_cast<long>(expected.size()));
  }
}

// With realistic noise, the calibration's own loading, extraction and
// decoding identify every dot of the default scene as itself.
TEST(RigRender, EveryDotDecodesToItsOwnId) {
  const RigScene scene = defaultRigScene();
  const RigRenderOptions options;
  // Default options, which carry the realistic noise level.
  const RigDotPlan plan = planRigDots(scene.pattern, options);
  RigChannelCaptures captures;
  ASSERT_TRUE(renderRigChannel(scene, options, plan, 1, captures));
  // The calibration works on undistorted images, so the captures go through maps of the camera's
  // undistorted size.
  const UndistortMaps maps = undistort_setup(scene.camera, scene.camera.undist_width, scene.camera.undist_height);
  std::vector<cv::Mat> prepared;
  for (size_t k = 0; k < captures.images.size(); ++k) {
    // The all-dots image (k == 0) is prepared with 30.0 and each bit image with 20.0.
    prepared.push_back(PrepareCapture(captures.images[k], captures.blackFrame, k == 0 ? 30.0 : 20.0, maps));
  }
  std::vector<std::vector<ImageDot>> lists;
  std::vector<int32_t> ids;
  // Everything printed during extraction and decoding is captured, so a warning can fail the test.
  const std::string warnings = tessel_test::printed([&] {
    lists = ExtractImageDots(prepared, true);
    ids = DecodeDotIds(lists);
  });
  EXPECT_EQ(warnings.find("WARNING"), std::string::npos) << warnings;

  // There is one id per dot of the all-dots list, so this also requires that every pattern dot was
  // found.
  ASSERT_EQ(ids.size(), scene.pattern.dots.size());
  std::vector<bool> seen(ids.size(), false);
  for (size_t k = 0; k < ids.size(); ++k) {
    ASSERT_NE(ids[k], kUnidentifiedDot);
    ImageDot expected;
    // rigProjectDot gives the position that dot id should appear at, for comparison with the
    // extracted centroid at the same index k.
    ASSERT_TRUE(rigProjectDot(scene, 1, static_cast<size_t>(ids[k]), expected));
    // The message shows the id counted from 1.
    EXPECT_LT(std::hypot(expected.x - lists[0][k].x, expected.y - lists[0][k].y), 0.5) << "dot id " << ids[k] + 1;
    seen[static_cast<size_t>(ids[k])] = true;
  }
  // With as many ids as dots and every id seen, no id was given to two dots.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(seen.size()));
}

// And another seed's frames are the same whether the dots' stamps are built
// for them or were built for the first seed.
TEST(RigRender, SameSeedSameImagesWhateverTheThreads) {
  const RigScene scene = tessel_test::smallRigScene();
  RigRenderOptions options;
  options.seed = 7;
  const RigDotPlan plan = planRigDots(scene.pattern, options);
  // These stamps are built for channel 2 under seed 7, before the seed is changed below.
  const std::vector<std::vector<RigDotStamp>> stamps = {buildRigDotStamps(scene, options, plan, 2)};
  RigChannelCaptures one, many, reseeded;
  // The same render with one thread and then with four must give identical pixels.
  cv::setNumThreads(1);
  ASSERT_TRUE(renderRigChannel(scene, options, plan, 2, one));
  cv::setNumThreads(4);
  ASSERT_TRUE(renderRigChannel(scene, options, plan, 2, many));
  // A new seed changes the noise but not the plan, which was made under seed 7.
  options.seed = 8;
  ASSERT_TRUE(renderRigChannel(scene, options, plan, 2, reseeded));
  // Frame 0 is the black frame and frame k + 1 is image k, hence the extra slot.
  std::vector<cv::Mat> fromStamps(one.images.size() + 1);
  ASSERT_TRUE(renderRigFrames(
      scene, options, plan, {2},
      [&fromStamps](int, int32_t frame, const cv::Mat& image) {
        // Each frame is stored by its number; returning true lets the rendering go on.
        fromStamps[size_t(frame)] = image;
        return true;
      },
      nullptr, &stamps));
  // A negative count resets OpenCV to its default number of threads, so later tests are not left
  // on four.
  cv::setNumThreads(-1);
  ASSERT_EQ(one.images.size(), many.images.size());
  // A NORM_INF of 0 means not a single pixel differs.
  EXPECT_EQ(cv::norm(one.blackFrame, many.blackFrame, cv::NORM_INF), 0.0);
  for (size_t k = 0; k < one.images.size(); ++k) EXPECT_EQ(cv::norm(one.images[k], many.images[k], cv::NORM_INF), 0.0);
  // The L1 norm shows that the new seed really changed the noise, so the checks below are not
  // comparing equal images by chance.
  EXPECT_GT(cv::norm(one.blackFrame, reseeded.blackFrame, cv::NORM_L1), 0.0);
  // These frames used stamps built under seed 7 yet equal the seed 8 render, so the stamps do not
  // depend on the seed.
  EXPECT_EQ(cv::norm(fromStamps[0], reseeded.blackFrame, cv::NORM_INF), 0.0);
  for (size_t k = 0; k < reseeded.images.size(); ++k) {
    EXPECT_EQ(cv::norm(fromStamps[k + 1], reseeded.images[k], cv::NORM_INF), 0.0);
  }
}

// Black level, exposure and saturation, noise-free: a large dot's core
// shows black + exposure wherever the optics magnify it, and an exposure
// beyond 8 bits saturates at 255.
TEST(RigRender, SensorLevels) {
  RigScene scene = tessel_test::smallRigScene(4);
  RigRenderOptions options;
  options.noiseLevel = 0.0;
  // A 31-pixel dot is wide enough that a 5 x 5 core around its centre lies well inside its flat
  // top.
  options.dotDiameter = 31;
  const RigDotPlan plan = planRigDots(scene.pattern, options);
  RigChannelCaptures captures;
  ASSERT_TRUE(renderRigChannel(scene, options, plan, 1, captures));
  double low = 0.0, high = 0.0;
  cv::minMaxLoc(captures.blackFrame, &low, &high);
  // Without noise the black frame is the black level, 8, at every pixel.
  EXPECT_EQ(low, 8.0);
  EXPECT_EQ(high, 8.0);
  for (const PatternDot& dot : scene.pattern.dots) {
    const cv::Point2d centre = sensorProjection(scene, 1, dot.x, dot.y);
    // A 5 x 5 box centred on the rounded projected centre.
    const cv::Rect core(static_cast<int>(std::lround(centre.x)) - 2, static_cast<int>(std::lround(centre.y)) - 2, 5, 5);
    cv::minMaxLoc(captures.images[0](core), &low, &high);
    EXPECT_GE(low, 167.0);  // 8 + 160, within rounding of the cells' areas
    EXPECT_LE(high, 169.0);
  }

  // An exposure of 400 on top of the black level 8 lies far past 255, so the brightest pixels must
  // clip.
  options.exposure = 400.0;
  // The captures are rendered again with the new exposure.
  ASSERT_TRUE(renderRigChannel(scene, options, plan, 1, captures));
  cv::minMaxLoc(captures.images[0], &low, &high);
  EXPECT_EQ(high, 255.0);
}

TEST(RigRender, PlanHidesAndDisplacesDistinctDots) {
  const RigScene scene = tessel_test::smallRigScene();
  RigRenderOptions options;
  // Five hidden and seven displaced out of the same dots; counts of exactly 5 and 7 below mean no
  // dot got both fates.
  options.hiddenDots = 5;
  options.displacedDots = 7;
  options.displacement = 12.0;
  const RigDotPlan plan = planRigDots(scene.pattern, options);
  ASSERT_EQ(plan.fates.size(), scene.pattern.dots.size());
  EXPECT_EQ(std::count(plan.fates.begin(), plan.fates.end(), RigDotFate::kHidden), 5);
  EXPECT_EQ(std::count(plan.fates.begin(), plan.fates.end(), RigDotFate::kDisplaced), 7);
  for (size_t i = 0; i < plan.fates.size(); ++i) {
    const PatternDot& drawn = plan.drawnAt[i];
    const double moved = std::hypot(drawn.x - scene.pattern.dots[i].x, drawn.y - scene.pattern.dots[i].y);
    if (plan.fates[i] == RigDotFate::kDisplaced) {
      // Snapping to a pixel centre moves each coordinate by at most 0.5, so at most sqrt(0.5) ≈
      // 0.707 in all, which gives the 0.71 tolerance.
      EXPECT_NEAR(moved, 12.0, 0.71);  // moved, then to a pixel centre
      // A fractional part of exactly 0.5 means the dot sits on a pixel centre.
      EXPECT_EQ(drawn.x - std::floor(drawn.x), 0.5);
      EXPECT_EQ(drawn.y - std::floor(drawn.y), 0.5);
    } else {
      // Hidden dots are not moved either; only their visibility changes.
      EXPECT_EQ(moved, 0.0);
    }
  }
  // The plan depends on the seed only.
  const RigDotPlan again = planRigDots(scene.pattern, options);
  EXPECT_EQ(again.fates, plan.fates);
  options.seed = 2;
  // A different seed must choose other dots, or the first check would prove nothing.
  EXPECT_NE(planRigDots(scene.pattern, options).fates, plan.fates);
}

// Hidden dots are missing from the photographs; displaced ones are where
// their displaced position projects (within the small camera's larger
// centroid bias of the optics' curvature).
TEST(RigRender, HiddenAndDisplacedDotsInThePhotographs) {
  const RigScene scene = tessel_test::smallRigScene();
  RigRenderOptions options;
  options.noiseLevel = 0.0;
  options.hiddenDots = 4;
  options.displacedDots = 3;
  const RigDotPlan plan = planRigDots(scene.pattern, options);
  RigChannelCaptures captures;
  ASSERT_TRUE(renderRigChannel(scene, options, plan, 1, captures));
  // The visibility counts must agree with the plan: the 4 hidden dots, and every other dot inside
  // the view.
  EXPECT_EQ(captures.visibility.hidden, 4);
  EXPECT_EQ(captures.visibility.inside, static_cast<int32_t>(scene.pattern.dots.size()) - 4);
  std::vector<cv::Point2d> drawn;
  // Displaced dots are projected from where they were drawn, not from their pattern positions.
  for (const PatternDot& dot : plan.drawnAt) drawn.push_back(sensorProjection(scene, 1, dot.x, dot.y));
  const std::vector<ImageDot> found = rawDots(captures, 0);
  ASSERT_EQ(found.size(), scene.pattern.dots.size() - 4);
  for (const ImageDot& dot : found) {
    double distance = 0.0;
    const size_t i = nearestIndex(drawn, dot, distance);
    // A found dot that lies nearest a hidden dot would mean a hidden dot was drawn.
    EXPECT_NE(plan.fates[i], RigDotFate::kHidden);
    EXPECT_LT(distance, 0.1);
  }
}

TEST(RigRender, EdgeCutNarrowsTheView) {
  RigScene scene = tessel_test::smallRigScene();
  // The principal point measured from the sensor's own left edge, allowing for the margin of the
  // undistorted width.
  const double cx = scene.camera.center_x - (scene.camera.undist_width - scene.camera.width) / 2.0;
  // A cut of 150 from each side: 640 − 2 × 150 = 340 and 480 − 2 × 150 = 180.
  ASSERT_TRUE(cutRigCameraView(scene.camera, 150));
  EXPECT_EQ(scene.camera.width, 340);
  EXPECT_EQ(scene.camera.height, 180);
  // Removing 150 columns on the left moves the principal point 150 pixels left in sensor
  // coordinates.
  EXPECT_DOUBLE_EQ(scene.camera.center_x - (scene.camera.undist_width - scene.camera.width) / 2.0, cx - 150.0);
  RigRenderOptions options;
  const RigDotPlan plan = planRigDots(scene.pattern, options);
  RigChannelCaptures captures;
  ASSERT_TRUE(renderRigChannel(scene, options, plan, 1, captures));
  EXPECT_EQ(captures.blackFrame.cols, 340);
  // A narrowed view must now lose some dots at the cut edge and leave others wholly outside.
  EXPECT_GT(captures.visibility.cut, 0);
  EXPECT_GT(captures.visibility.outside, 0);
  // Every dot falls into exactly one of the three visibility classes.
  EXPECT_EQ(captures.visibility.inside + captures.visibility.cut + captures.visibility.outside,
            static_cast<int32_t>(scene.pattern.dots.size()));
  // A cut that would leave less than 16 pixels is refused.
  EXPECT_FALSE(cutRigCameraView(scene.camera, 83));
  // A refused cut leaves the camera as it was.
  EXPECT_EQ(scene.camera.width, 340);
}

TEST(RigRender, RefusesUnusableOptions) {
  struct Case {
    RigRenderOptions options;
    const char* message;
  };
  // Each case breaks one option and keeps the defaults for all the others.
  std::vector<Case> cases(8);
  cases[0].options.dotDiameter = 0;
  cases[0].message = "dot diameter";
  cases[1].options.noiseLevel = -1.0;
  cases[1].message = "noise level";
  cases[2].options.supersample = 17;
  cases[2].message = "cells per display pixel";
  // 6 + 5 = 11 dots to hide or displace, more than the 10 dots passed to the check below.
  cases[3].options.hiddenDots = 6;
  cases[3].options.displacedDots = 5;
  cases[3].message = "hidden and displaced";
  cases[4].options.exposure = NAN;
  cases[4].message = "exposure";
  cases[5].options.blur = INFINITY;
  cases[5].message = "blur";
  cases[6].options.defocus = 101.0;
  cases[6].message = "defocus radius";
  cases[7].options.occluder[3] = 1.5;
  cases[7].message = "occluder edges";
  for (const Case& c : cases) {
    const std::string out =
        tessel_test::printed([&] { EXPECT_FALSE(checkRigRenderOptions(c.options, 10)) << c.message; });
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // The defaults themselves must pass with the same dot count.
  EXPECT_TRUE(checkRigRenderOptions(RigRenderOptions(), 10));
}

}  // namespace

namespace {

// A defocus disc spreads each dot without moving it or losing its light; an
// occluder darkens its rectangle of the sensor and nothing else.
TEST(RigRender, DefocusDiscAndOccluder) {
  const RigScene scene = tessel_test::smallRigScene(60);
  RigRenderOptions sharp;
  sharp.noiseLevel = 0.0;
  const RigDotPlan plan = planRigDots(scene.pattern, sharp);
  RigChannelCaptures sharpCaptures;
  ASSERT_TRUE(renderRigChannel(scene, sharp, plan, 1, sharpCaptures));

  RigRenderOptions defocused = sharp;
  // A defocus radius of 8 camera pixels spreads each dot into a disc.
  defocused.defocus = 8.0;
  RigChannelCaptures defocusedCaptures;
  ASSERT_TRUE(renderRigChannel(scene, defocused, plan, 1, defocusedCaptures));
  const std::vector<ImageDot> sharpDots = rawDots(sharpCaptures, 0);
  const std::vector<ImageDot> defocusedDots = rawDots(defocusedCaptures, 0);
  ASSERT_EQ(defocusedDots.size(), sharpDots.size());
  std::vector<cv::Point2d> sharpCentres;
  for (const ImageDot& dot : sharpDots) sharpCentres.emplace_back(dot.x, dot.y);
  for (const ImageDot& dot : defocusedDots) {
    double distance = 0.0;
    // Every defocused centroid must lie within 0.1 pixel of a sharp one.
    nearestIndex(sharpCentres, dot, distance);
    EXPECT_LT(distance, 0.1);
  }
  double sharpPeak = 0.0, defocusedPeak = 0.0;
  cv::minMaxLoc(sharpCaptures.images[0], nullptr, &sharpPeak);
  cv::minMaxLoc(defocusedCaptures.images[0], nullptr, &defocusedPeak);
  // The peak above black level must drop to less than half of the sharp peak.
  EXPECT_LT(defocusedPeak - sharp.blackLevel, 0.5 * (sharpPeak - sharp.blackLevel));
  // The same light (rounding to grey levels aside), spread out.
  const double sharpSum = cv::sum(sharpCaptures.images[0])[0];
  const double defocusedSum = cv::sum(defocusedCaptures.images[0])[0];
  // Both sums also hold the same black level at every pixel, so the ratio compares the dots' light
  // within 2%.
  EXPECT_NEAR(defocusedSum / sharpSum, 1.0, 0.02);

  // The left half of the sensor hidden.
  RigRenderOptions occluded = sharp;
  occluded.occluder[2] = 0.5;
  // These two edges cover the left half of the sensor, as the comment above states.
  occluded.occluder[3] = 1.0;
  RigChannelCaptures occludedCaptures;
  ASSERT_TRUE(renderRigChannel(scene, occluded, plan, 1, occludedCaptures));
  const cv::Mat& all = occludedCaptures.images[0];
  const int half = scene.camera.width / 2;
  double leftMax = 0.0;
  cv::minMaxLoc(all(cv::Rect(0, 0, half, all.rows)), nullptr, &leftMax);
  // Behind the occluder there is nothing brighter than the black level.
  EXPECT_EQ(leftMax, sharp.blackLevel);
  const cv::Rect right(half, 0, all.cols - half, all.rows);
  // The uncovered right half must match the sharp render pixel for pixel.
  EXPECT_EQ(cv::norm(all(right), sharpCaptures.images[0](right), cv::NORM_INF), 0.0);
}

}  // namespace
