// The check of decoded dot identities against the geometry of their
// neighbours.
//
// Two flipped bits keep a code's parity, so a dot can decode to the id of a
// dot elsewhere on the display. Such a pair contradicts its neighbours: the
// optics map a small patch of the camera image to a small patch of the
// display almost affinely, so an affine map fitted to the dot's nearest
// identified neighbours (camera -> display) predicts where on the display
// the dot must be. A dot whose pattern position misses that prediction by a
// sizeable fraction of the dot spacing is not the dot its code names (or is
// not shown where it belongs); it is dropped whatever the fit's parameters
// say.
//
// The local fit is robust: the neighbour that disagrees most with the others
// is left out while it disagrees by more than the limit, and the whole check
// is repeated with the dots flagged so far no longer serving as neighbours,
// until the flags settle.
#pragma once

#include "calibration/display_calibrator.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <vector>

namespace tessel {

// Neighbours fitted per dot.
constexpr int32_t kIdentityNeighbours = 12;
// Fewest neighbours left for a judgement; a dot with fewer is kept unjudged.
constexpr int32_t kIdentityMinNeighbours = 6;
// A miss beyond this fraction of the dot spacing flags the dot.
constexpr double kIdentityMissFraction = 0.15;

struct IdentityCheck {
  double spacing = 0.0;          // typical display distance between neighbouring dots (median)
  double limit = 0.0;            // display pixels: kIdentityMissFraction * spacing
  std::vector<double> misses;    // per pair, display pixels (0 when not judged)
  std::vector<uint8_t> flagged;  // per pair, 1 when its identity is contradicted
};

// Judges every pair (display: pattern positions; camera: centroids, element
// j of both belonging together).
IdentityCheck CheckDotIdentities(const std::vector<cv::Point2d>& display, const std::vector<cv::Point2d>& camera);

// Checks the identities of one channel's pairs and removes the contradicted
// ones, each with a warning line naming it and an entry in the channel's dot
// accounting. Returns the number removed.
int32_t DropChannelMisidentifiedDots(DisplayCalibrator& calibrator, int32_t channel);

// DropChannelMisidentifiedDots for each processed channel (green alone, its
// result copied to red and blue, with green_only_calibration). Returns the
// number removed over all channels checked.
int32_t DropMisidentifiedDots(DisplayCalibrator& calibrator);

}  // namespace tessel
