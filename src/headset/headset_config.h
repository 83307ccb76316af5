// The headset configuration: the one file tessel both reads and rewrites.
//
// It describes one tracked device of the headset family: identity, display
// (timing, panel data, colour and gamma correction, compression), the stereo
// render set-up, one display record per eye, the IPD mechanism, audio and
// USB identities, and the tracking description. Saving regenerates the file
// from the record: members the reader does not know are dropped, and members
// holding their defaults are left out.
#pragma once

#include "headset/eye_config.h"
#include "headset/headset_names.h"
#include "geometry/pose_math.h"
#include "headset/stereo_setup.h"
#include "headset/tracking_records.h"
#include "support/json_write.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// Which layout a file used; it decides parts of the layout it is saved in.
enum HeadsetFormatStyle : int32_t {
  FORMAT_STYLE_LEGACY = 0,        // flat pose arrays, IPD as one value, numeric panel ids
  FORMAT_STYLE_POSE_OBJECTS = 1,  // "imu" / "head" objects
  FORMAT_STYLE_MULTI_CAMERA = 2,  // "second_tracked_camera" or "tracked_cameras"
};

constexpr float kDefaultDisplayFrequency = 90.0f;

struct DisplayMc {
  int32_t type = 0;
  float offset = 0.0f;
  float scale = 0.0f;
  std::string left;
  std::string right;
};

struct DisplayGc {
  float black_clamp = 0.0f;
  int32_t type = 0;
  float offset = 0.0f;
  float scale = 0.0f;
  float prescale = 1.0f;
  std::string image;
};

// Inter-pupillary distance mechanism, in metres.
struct IpdRange {
  float minimum_step = -1.0f;  // negative: not given
  float low = 0.0f;
  float high = 0.0f;
  bool enable = false;
  float default_ipd = 0.0f;
};

struct HeadsetConfig {
  DeviceClass device_class = DEVICE_CLASS_HMD;
  int32_t formatStyle = FORMAT_STYLE_MULTI_CAMERA;
  uint32_t revision = 0;
  uint32_t device_vid = 0;
  uint32_t device_pid = 0;
  std::string device_serial_number;
  std::string device_serial_number_gannet;  // serial number of the tracking board
  std::string render_model;
  std::string manufacturer;
  std::string model_number;
  std::string attached_device_id;
  std::string required_peer_driver;
  StereoSetup device;
  EyeConfig eyes[EYE_COUNT];  // indexed by Eye
  bool parallel_render_cameras_present = false;
  bool parallel_render_cameras = false;
  std::string tracking_camera_intrinsics;
  uint32_t tracking_camera_unique_id = 0;
  std::string display_edid[EYE_COUNT];
  uint16_t direct_mode_edid_vid = 0;  // EDID manufacturer id, in EDID byte order
  uint32_t direct_mode_edid_pid = 0;  // EDID product code
  float display_color_mult[EYE_COUNT][3] = {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
  bool display_color_mult_present = false;
  float seconds_from_vsync_to_photons = 0.0f;
  float seconds_from_photons_to_vblank = 0.0f;
  float display_frequency = kDefaultDisplayFrequency;  // Hz
  bool display_hdr10 = false;
  bool display_multiframerate = false;
  bool display_frequency_present = false;
  DisplayMc display_mc;
  DisplayGc display_gc;
  uint32_t dsc_version = 0;
  uint32_t dsc_slices = 0;
  uint32_t dsc_bppx16 = 0;
  RigidPose trackref_from_imu;
  RigidPose trackref_from_head;
  ImuCalibration imu;
  SensorModel sensor_model;
  std::vector<IspInfo> isps;
  std::vector<TrackedCamera> tracked_cameras;
  std::string tracked_controller_role;
  std::string resource_root;  // ASCII lower case
  Json::Value firmware_config;
  Json::Value vendor_data;   // carried whole under kVendorDataKey
  Json::Value factory_data;  // carried whole under kFactoryDataKey
  uint32_t expected_bases = 2;
  uint32_t expected_controllers = 2;
  std::string input_profile;
  std::string registered_device_type_prefix;
  std::string display_usb_protocol;
  uint16_t display_usb_vid = 0;
  uint16_t display_usb_pid = 0;
  IpdRange ipd;
  bool proximity_enable = false;
  bool proximity_present = false;
  Json::Value mfg_build_info;
  uint16_t audio_playback_device_vid = 0;
  uint16_t audio_playback_device_pid = 0;
  std::string audio_playback_device_name;
  uint16_t audio_recording_device_vid = 0;
  uint16_t audio_recording_device_pid = 0;
  std::string audio_recording_device_name;
  bool eye_tracking_supported = false;
};

// Key names of the two top-level members carried whole without being read.
extern const char* const kVendorDataKey;
extern const char* const kFactoryDataKey;

// Every field back to its default (as constructed), both eyes, the tracking
// data and the carried JSON values included.
void resetHeadsetConfig(HeadsetConfig& config);

// Reads the file and parses it. "file is empty or does not exist" when the
// file gives no text. The caller prints its own message with *error.
bool loadHeadsetConfig(HeadsetConfig& config, std::string& error, const std::string& path);

// Parses a configuration text. On a JSON error the record is untouched and
// error holds the reader's messages; an hmd whose "device" section lacks a
// positive width, height or window count leaves the record reset.
bool parseHeadsetConfig(HeadsetConfig& config, std::string& error, const std::string& text);

// The document the writing rules give.
JsonNode headsetConfigToJson(const HeadsetConfig& config);

// The document's text in the styled layout; with bumpRevision its
// "revision" is the record's plus one.
std::string headsetConfigToText(const HeadsetConfig& config, bool bumpRevision);

// Writes the text with the revision raised by one, replacing the file
// atomically: the old file stays whole on any failure. A configuration
// holding a non-finite number is refused (its text could not be read back)
// with an error line naming the member; a file that cannot be replaced
// gets an error line with the reason. The record keeps its revision.
// *error, when given, receives the reason of a failure. Callers that read
// the file first update it through updateHeadsetConfig
// (headset_config_update.h), under its lock.
bool saveHeadsetConfig(const HeadsetConfig& config, const std::string& path, std::string* error = nullptr);

}  // namespace tessel
