// The sensor image of each dot of one channel, rendered once and added into
// every frame that shows the dot.
#pragma once

#include "rig/rig_render.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace tessel {

enum class RigStampPlace : uint8_t { kInside, kCut, kOutside, kHidden, kTooLarge };

struct RigDotStamp {
  int32_t x0 = 0;  // sensor pixel of irradiance(0, 0); may lie off the sensor
  int32_t y0 = 0;
  cv::Mat irradiance;  // CV_32F grey levels above the black level; empty when nothing is seen
  RigStampPlace place = RigStampPlace::kOutside;
};

// One stamp per pattern dot, built in parallel.
std::vector<RigDotStamp> buildRigDotStamps(const RigScene& scene, const RigRenderOptions& options,
                                           const RigDotPlan& plan, int channel);

// Adds the stamp into a CV_32F frame of the sensor's size, clipped to it.
void addRigDotStamp(const RigDotStamp& stamp, cv::Mat& frame);

// Sets the frame's pixels under the stamp (as addRigDotStamp clips it) to 0.
void clearRigDotStamp(const RigDotStamp& stamp, cv::Mat& frame);

}  // namespace tessel
