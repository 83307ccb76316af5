// The stereo render set-up: the "device" section of a headset configuration.
//
// JSON object (every member optional when reading):
//   "eye_target_width_in_pixels", "eye_target_height_in_pixels",
//   "num_windows"                    integers, default 0, written when != 0
//   "first_eye", "last_eye"          eye names, default "eEYE_LEFT", always written
//   "subpixel_shift_red_in_pixels",
//   "subpixel_shift_blue_in_pixels"  [x, y], default 0, written when x^2 + y^2 > 0
//   "hidden_area_mesh"               integer 0..6 (others read as 1), written when != 0
//   "render_target_scale"            real, default 1.4, written when it differs
#pragma once

#include "headset/headset_names.h"
#include "support/json_write.h"

#include <json/value.h>

#include <cstdint>

namespace tessel {

constexpr float kDefaultRenderTargetScale = 1.4f;

struct StereoSetup {
  int32_t eye_target_width_in_pixels = 0;
  int32_t eye_target_height_in_pixels = 0;
  int32_t num_windows = 0;
  int32_t device_type = 0;  // stereo device kind: always 0 after a read, never written
  Eye first_eye = EYE_LEFT;
  Eye last_eye = EYE_LEFT;
  float subpixel_shift_red_in_pixels[2] = {0.0f, 0.0f};
  float subpixel_shift_blue_in_pixels[2] = {0.0f, 0.0f};
  int32_t hidden_area_mesh = 0;
  float render_target_scale = kDefaultRenderTargetScale;
};

// Positive render target width and height and a positive window count.
bool isStereoSetupValid(const StereoSetup& setup);

// The last eye whose records the file holds: last_eye, but never past the
// right eye (a last_eye of eNUM_EYES names no third record). The file
// describes first_eye up to this eye, none when first_eye comes after it.
Eye lastDescribedEye(const StereoSetup& setup);

// Resets the set-up and fills it from the object (missing or not an object:
// all defaults).
void readStereoSetup(StereoSetup& setup, const Json::Value& object);
JsonNode stereoSetupToJson(const StereoSetup& setup);

}  // namespace tessel
