// The tracking members of the configuration's root object: "imu", "head",
// "trackref_from_imu", "trackref_from_head", the IMU vectors at the root in
// the legacy layout, "marlin_config", "isps", and the tracked cameras
// ("tracked_camera", "tracked_camera1", "second_tracked_camera" with
// "dual_extrinsics", "tracked_cameras").
#pragma once

#include "headset/headset_config.h"
#include "support/json_write.h"

#include <json/value.h>

namespace tessel {

// Fills the tracking data from the root and raises config.formatStyle from
// the legacy layout to the pose-object or multi-camera one where the file
// uses them.
void readTrackingMembers(HeadsetConfig& config, const Json::Value& root);

// Adds the tracking members to the document, in the layout of
// config.formatStyle.
void writeTrackingMembers(const HeadsetConfig& config, JsonNode& root);

}  // namespace tessel
