/*
 * Turns configuration text into a HeadsetConfig. The text is parsed with the JSON reader, then
 * readDocument resets the record and fills it one section at a time, each section supplying its
 * own fallbacks. The stereo setup is read before the EDIDs and eyes, because its first eye and
 * window count decide which array element belongs to which eye. An hmd whose device section fails
 * isStereoSetupValid is reset and rejected, so a caller never keeps a half-read display
 * description.
 */
#include "headset/headset_config.h"
#include "headset/edid_ids.h"
#include "headset/pose_json.h"
#include "headset/tracking_members.h"
#include "support/json_read.h"
#include "support/json_read_extra.h"
#include "support/text_files.h"

#include <json/reader.h>

#include <exception>

namespace tessel {

namespace {

// Millimetres to metres in double precision, rounded once to single: the
// writer's single-precision multiplication by 1000 then gives back exactly
// the millimetre value read, so a saved file saves again unchanged.
constexpr double kMillimetresToMetres = 0.001;

// Example: 63.5 mm is computed as 0.0635 in double precision and only then rounded to the nearest
// float.
float millimetresToMetres(float millimetres) { return static_cast<float>(millimetres * kMillimetresToMetres); }

// Only the bytes A to Z change; every other byte, including non-ASCII ones, passes through
// unchanged.
std::string asciiLowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The last argument of each getter is the value taken in place of the member; expected_controllers
// and expected_bases fall back to 2, the same as the struct's defaults.
void readIdentity(HeadsetConfig& config, const Json::Value& root) {
  config.device_class = deviceClassFromString(jsonGetString(root, "device_class", ""));
  config.revision = jsonGetUInt(root, "revision", 0);
  config.device_vid = jsonGetUInt(root, "device_vid", 0);
  config.device_pid = jsonGetUInt(root, "device_pid", 0);
  config.device_serial_number = jsonGetString(root, "device_serial_number", "");
  config.device_serial_number_gannet = jsonGetString(root, "device_serial_number_gannet", "");
  config.render_model = jsonGetString(root, "render_model", "");
  config.manufacturer = jsonGetString(root, "manufacturer", "");
  config.model_number = jsonGetString(root, "model_number", "");
  config.attached_device_id = jsonGetString(root, "attached_device_id", "");
  config.required_peer_driver = jsonGetString(root, "required_peer_driver", "");
  config.tracking_camera_intrinsics = jsonGetString(root, "tracking_camera_intrinsics", "");
  config.tracking_camera_unique_id = jsonGetUInt(root, "tracking_camera_unique_id", 0);
  config.tracked_controller_role = jsonGetString(root, "tracked_controller_role", "");
  // Lower-cased on reading, so the record always holds resource_root in the ASCII lower case noted
  // on the field.
  config.resource_root = asciiLowerCase(jsonGetString(root, "resource_root", ""));
  config.input_profile = jsonGetString(root, "input_profile", "");
  config.registered_device_type_prefix = jsonGetString(root, "registered_device_type_prefix", "");
  config.expected_controllers = jsonGetUInt(root, "expected_controllers", 2);
  config.expected_bases = jsonGetUInt(root, "expected_bases", 2);
}

void readUsbAndAudio(HeadsetConfig& config, const Json::Value& root) {
  config.display_usb_protocol = jsonGetString(root, "display_usb_protocol", "");
  config.display_usb_vid = jsonGetUInt16(root, "display_usb_vid", 0);
  config.display_usb_pid = jsonGetUInt16(root, "display_usb_pid", 0);
  config.audio_playback_device_vid = jsonGetUInt16(root, "audio_playback_device_vid", 0);
  config.audio_playback_device_pid = jsonGetUInt16(root, "audio_playback_device_pid", 0);
  config.audio_playback_device_name = jsonGetString(root, "audio_playback_device_name", "");
  config.audio_recording_device_vid = jsonGetUInt16(root, "audio_recording_device_vid", 0);
  config.audio_recording_device_pid = jsonGetUInt16(root, "audio_recording_device_pid", 0);
  config.audio_recording_device_name = jsonGetString(root, "audio_recording_device_name", "");
}

// The members of eyes first_eye..last_eye are elements 0, 1, ... of an array.
const Json::Value& eyeElement(const Json::Value& array, const StereoSetup& setup, int eye) {
  // Example: with first_eye equal to 1, eye 1 reads element 0 and eye 2 reads element 1. The
  // callers' loops start at first_eye, so the difference is never negative.
  return jsonElementOrNull(array, static_cast<unsigned>(eye - setup.first_eye));
}

void readEdids(HeadsetConfig& config, const Json::Value& root) {
  const Json::Value& edids = jsonMemberOrNull(root, "display_edid");
  // Only the eyes the stereo setup describes are read; the others keep the empty strings left by
  // the reset.
  for (int eye = config.device.first_eye; eye <= lastDescribedEye(config.device); ++eye) {
    config.display_edid[eye] = jsonAsString(eyeElement(edids, config.device, eye), "");
  }
  // A display that does not have exactly two windows keeps no right EDID. With two windows, an
  // empty right entry copies the left one, so both windows carry the same EDID when only the left
  // was given.
  if (config.device.num_windows != 2) {
    config.display_edid[EYE_RIGHT].clear();
  } else if (config.display_edid[EYE_RIGHT].empty()) {
    config.display_edid[EYE_RIGHT] = config.display_edid[EYE_LEFT];
  }
  config.direct_mode_edid_vid = readEdidVendorId(jsonMemberOrNull(root, "direct_mode_edid_vid"));
  config.direct_mode_edid_pid = readEdidProductId(jsonMemberOrNull(root, "direct_mode_edid_pid"));
}

void readDisplay(HeadsetConfig& config, const Json::Value& root) {
  config.seconds_from_vsync_to_photons = jsonGetFloat(root, "seconds_from_vsync_to_photons", 0.0f);
  config.seconds_from_photons_to_vblank = jsonGetFloat(root, "seconds_from_photons_to_vblank", 0.0f);
  config.display_hdr10 = jsonGetBool(root, "display_hdr10", false);
  config.display_multiframerate = jsonGetBool(root, "display_multiframerate", false);

  // Presence is recorded separately because the value alone cannot tell an explicit 90 apart from
  // the default.
  config.display_frequency_present = jsonFindMember(root, "display_frequency") != nullptr;
  config.display_frequency = jsonGetFloat(root, "display_frequency", kDefaultDisplayFrequency);

  // An all-zero triple for an eye is read as 1, 1, 1, the neutral multiplier; the present flag is
  // set whichever values the eyes hold.
  if (const Json::Value* colorMult = jsonFindMember(root, "display_color_mult")) {
    config.display_color_mult_present = true;
    for (int eye = EYE_LEFT; eye < EYE_COUNT; ++eye) {
      const Vec3f v = readVec3<float>(jsonElementOrNull(*colorMult, static_cast<unsigned>(eye)));
      const bool isZero = v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
      float* mult = config.display_color_mult[eye];
      mult[0] = isZero ? 1.0f : v.x;
      mult[1] = isZero ? 1.0f : v.y;
      mult[2] = isZero ? 1.0f : v.z;
    }
  }

  const Json::Value& mc = jsonMemberOrNull(root, "display_mc");
  config.display_mc.type = jsonGetInt(mc, "type", 0);
  config.display_mc.offset = jsonGetFloat(mc, "offset", 0.0f);
  config.display_mc.scale = jsonGetFloat(mc, "scale", 0.0f);
  config.display_mc.left = jsonGetString(mc, "left", "");
  config.display_mc.right = jsonGetString(mc, "right", "");

  const Json::Value& gc = jsonMemberOrNull(root, "display_gc");
  config.display_gc.black_clamp = jsonGetFloat(gc, "black_clamp", 0.0f);
  config.display_gc.type = jsonGetInt(gc, "type", 0);
  config.display_gc.offset = jsonGetFloat(gc, "offset", 0.0f);
  config.display_gc.scale = jsonGetFloat(gc, "scale", 0.0f);
  // prescale alone falls back to 1 rather than 0, matching the DisplayGc default.
  config.display_gc.prescale = jsonGetFloat(gc, "prescale", 1.0f);
  config.display_gc.image = jsonGetString(gc, "image", "");

  config.dsc_version = jsonGetUInt(root, "dsc_version", 0);
  config.dsc_slices = jsonGetUInt(root, "dsc_slices", 0);
  config.dsc_bppx16 = jsonGetUInt(root, "dsc_bppx16", 0);
}

void readEyes(HeadsetConfig& config, const Json::Value& root) {
  // Eye records live in tracking_to_eye_transform, one element per described eye in eye order;
  // eyes outside the described range keep their reset defaults.
  const Json::Value& eyes = jsonMemberOrNull(root, "tracking_to_eye_transform");
  for (int eye = config.device.first_eye; eye <= lastDescribedEye(config.device); ++eye) {
    readEyeConfig(config.eyes[eye], eyeElement(eyes, config.device, eye));
  }
}

void readIpd(HeadsetConfig& config, const Json::Value& root) {
  IpdRange& ipd = config.ipd;
  // Reset here as well, so an absent ipd object leaves low, high and the default at zero with
  // enable false.
  ipd = IpdRange();
  // The ipd object holds millimetres and is converted to metres. Without it, only the top-level
  // minimum_ipd_step is read, and it is taken as is with no conversion.
  if (const Json::Value* object = jsonFindMember(root, "ipd")) {
    ipd.high = millimetresToMetres(jsonGetFloat(*object, "high_mm", 0.0f));
    ipd.low = millimetresToMetres(jsonGetFloat(*object, "low_mm", 0.0f));
    // A missing minstep_mm converts -1 to -0.001. That is still negative, so "not given" stays
    // recognisable after conversion.
    ipd.minimum_step = millimetresToMetres(jsonGetFloat(*object, "minstep_mm", -1.0f));
    ipd.default_ipd = millimetresToMetres(jsonGetFloat(*object, "default_mm", 0.0f));
    ipd.enable = jsonGetBool(*object, "enable", false);
  } else {
    ipd.minimum_step = jsonGetFloat(root, "minimum_ipd_step", -1.0f);
  }
}

void readFlagsAndCarriedValues(HeadsetConfig& config, const Json::Value& root) {
  // The present flags are set only when the member exists, which separates an explicit false from
  // an absent member.
  if (const Json::Value* parallel = jsonFindMember(root, "parallel_render_cameras")) {
    config.parallel_render_cameras_present = true;
    config.parallel_render_cameras = jsonAsBool(*parallel, false);
  }
  if (const Json::Value* proximity = jsonFindMember(root, "proximity")) {
    config.proximity_present = true;
    config.proximity_enable = jsonGetBool(*proximity, "enable", false);
  }
  // An absent eye_tracking object is passed on through jsonMemberOrNull, with false as the
  // fallback for supported.
  config.eye_tracking_supported = jsonGetBool(jsonMemberOrNull(root, "eye_tracking"), "supported", false);
  // These four members are kept as JSON values for saving and are not interpreted here.
  config.firmware_config = jsonMemberOrNull(root, "firmware_config");
  config.mfg_build_info = jsonMemberOrNull(root, "mfg_build_info");
  config.vendor_data = jsonMemberOrNull(root, kVendorDataKey);
  config.factory_data = jsonMemberOrNull(root, kFactoryDataKey);
}

void readDocument(HeadsetConfig& config, const Json::Value& root) {
  // The reset runs first so that nothing from an earlier load of the same record survives into
  // members this file omits.
  resetHeadsetConfig(config);
  readIdentity(config, root);
  // The device section must be read before readEdids and readEyes, which index their arrays
  // through first_eye and the window count.
  readStereoSetup(config.device, jsonMemberOrNull(root, "device"));
  readEdids(config, root);
  readDisplay(config, root);
  readEyes(config, root);
  // The reset leaves formatStyle at the multi-camera style. It is lowered to legacy here, after
  // the eyes and before readTrackingMembers, which receives the whole record.
  config.formatStyle = FORMAT_STYLE_LEGACY;
  readTrackingMembers(config, root);
  readIpd(config, root);
  readUsbAndAudio(config, root);
  readFlagsAndCarriedValues(config, root);
}

}  // namespace

// The error string is cleared on entry, so after a success it is always empty.
bool parseHeadsetConfig(HeadsetConfig& config, std::string& error, const std::string& text) {
  error.clear();
  if (text.empty()) {
    error = "configuration string is empty";
    return false;
  }
  Json::Value root;
  // The reader runs inside a try block, so any std::exception becomes an error message instead of
  // leaving this function, and the record is not touched.
  try {
    Json::Reader reader;
    // The third argument asks the reader to collect comments.
    if (!reader.parse(text, root, true)) {
      error = reader.getFormattedErrorMessages();
      return false;
    }
  } catch (const std::exception&) {
    error = "exception thrown in JSON library";
    return false;
  }

  // The record is touched only after the text has parsed.
  readDocument(config, root);
  // Only the hmd class needs a valid device section; other device classes are accepted whatever
  // the section held.
  if (config.device_class == DEVICE_CLASS_HMD && !isStereoSetupValid(config.device)) {
    resetHeadsetConfig(config);
    error = "missing values from \"device\" section";
    return false;
  }
  return true;
}

// An empty text, whether from a missing file or an empty one, gets one shared message here, and
// parsing is not attempted.
bool loadHeadsetConfig(HeadsetConfig& config, std::string& error, const std::string& path) {
  const std::string text = readTextFile(path);
  if (text.empty()) {
    error = "file is empty or does not exist";
    return false;
  }
  return parseHeadsetConfig(config, error, text);
}

}  // namespace tessel
