/*
 * Builds the JSON tree of a headset configuration record, and its styled text, for saving.
 * headsetConfigToJson writes the identity members first. Only for an HMD does it then add the
 * display, compression, timing and IPD members through writeHmdMembers. After that come tracking
 * members, the carried JSON blocks, and the USB and audio members. Most optional members are left
 * out when they are zero, empty or null, so reading the file back gives the same defaults.
 * headsetConfigToText turns the tree into text and can raise the revision by one.
 */
#include "headset/edid_ids.h"
#include "headset/headset_config.h"
#include "headset/tracking_members.h"

namespace tessel {

namespace {

// The record holds IPD values in metres and the "_mm" keys take millimetres, e.g. 0.063 m is
// written as 63.
constexpr float kMetresToMillimetres = 1000.0f;

// Empty text leaves the key out.
void setText(JsonNode& root, const char* key, const std::string& text) {
  if (!text.empty()) root[key] = jsonString(text);
}

// Zero leaves the key out, so a revision of 0 is not written at all.
void setUInt(JsonNode& root, const char* key, uint32_t value) {
  if (value != 0) root[key] = jsonUInt(value);
}

// A null value leaves the key out; any other value is copied into the tree as it stands.
void setCarried(JsonNode& root, const char* key, const Json::Value& value) {
  if (!value.isNull()) root[key] = jsonFromValue(value);
}

// Writes one element for each eye from first_eye through lastDescribedEye, which caps the last eye
// at right. For example, left..right gives two elements and right..right gives one. A first eye
// past the last eye gives an empty array.
JsonNode perEyeArray(const HeadsetConfig& config, JsonNode (*element)(const HeadsetConfig&, int eye)) {
  JsonNode array = jsonArray();
  for (int eye = config.device.first_eye; eye <= lastDescribedEye(config.device); ++eye) {
    array.append(element(config, eye));
  }
  return array;
}

JsonNode edidOf(const HeadsetConfig& config, int eye) { return jsonString(config.display_edid[eye]); }

JsonNode eyeRecordOf(const HeadsetConfig& config, int eye) { return eyeConfigToJson(config.eyes[eye]); }

// The "display_mc" object is written only for a non-zero type. "display_gc" can still appear with
// just black_clamp when its type is 0.
void writeDisplayCorrection(const HeadsetConfig& config, JsonNode& root) {
  const DisplayMc& mc = config.display_mc;
  if (mc.type != 0) {
    JsonNode& node = root["display_mc"];
    node["type"] = jsonInt(mc.type);
    node["offset"] = jsonDouble(mc.offset);
    node["scale"] = jsonDouble(mc.scale);
    node["left"] = jsonString(mc.left);
    node["right"] = jsonString(mc.right);
  }
  const DisplayGc& gc = config.display_gc;
  // Built apart from root so that it can be dropped when neither black_clamp nor a type put
  // anything in it.
  JsonNode node = jsonObject();
  if (gc.black_clamp != 0.0f) node["black_clamp"] = jsonFloat(gc.black_clamp);
  if (gc.type != 0) {
    node["type"] = jsonInt(gc.type);
    node["offset"] = jsonDouble(gc.offset);
    node["scale"] = jsonDouble(gc.scale);
    node["prescale"] = jsonDouble(gc.prescale);
    node["image"] = jsonString(gc.image);
  }
  if (!node.members.empty()) root["display_gc"] = node;
}

// In the legacy style, a range with low == high is written only as the top-level
// "minimum_ipd_step", in the record's unit without millimetre conversion, and with no "ipd"
// object. Otherwise the range and enable flag go into "ipd" when the style is legacy, the range is
// real or it is enabled. For example, low 0.058 and high 0.072 give low_mm 58 and high_mm 72.
void writeIpd(const HeadsetConfig& config, JsonNode& root) {
  const IpdRange& ipd = config.ipd;
  const bool legacy = config.formatStyle == FORMAT_STYLE_LEGACY;
  if (legacy && ipd.low == ipd.high) {
    root["minimum_ipd_step"] = jsonFloat(ipd.minimum_step);
    return;
  }
  if (ipd.minimum_step >= 0.0f) root["ipd"]["minstep_mm"] = jsonFloat(ipd.minimum_step * kMetresToMillimetres);
  if (legacy || ipd.low != ipd.high || ipd.enable) {
    root["ipd"]["high_mm"] = jsonFloat(ipd.high * kMetresToMillimetres);
    root["ipd"]["low_mm"] = jsonFloat(ipd.low * kMetresToMillimetres);
    root["ipd"]["enable"] = jsonBool(ipd.enable);
  }
  if (ipd.default_ipd != 0.0f) root["ipd"]["default_mm"] = jsonFloat(ipd.default_ipd * kMetresToMillimetres);
}

void writeHmdMembers(const HeadsetConfig& config, JsonNode& root) {
  // The EDID id writers get true for every style except legacy.
  const bool textIds = config.formatStyle != FORMAT_STYLE_LEGACY;
  root["device"] = stereoSetupToJson(config.device);
  root["display_edid"] = perEyeArray(config, edidOf);
  writeDisplayCorrection(config, root);
  // The three compression members are written together, and only when a version is set.
  if (config.dsc_version != 0) {
    root["dsc_version"] = jsonUInt(config.dsc_version);
    root["dsc_slices"] = jsonUInt(config.dsc_slices);
    root["dsc_bppx16"] = jsonUInt(config.dsc_bppx16);
  }
  root["tracking_to_eye_transform"] = perEyeArray(config, eyeRecordOf);
  if (config.direct_mode_edid_vid != 0) {
    root["direct_mode_edid_vid"] = edidVendorIdToJson(config.direct_mode_edid_vid, textIds);
  }
  if (config.direct_mode_edid_pid != 0) {
    root["direct_mode_edid_pid"] = edidProductIdToJson(config.direct_mode_edid_pid, textIds);
  }
  if (config.display_color_mult_present) {
    JsonNode& mult = root["display_color_mult"];
    mult = jsonArray();
    // Writes one array of three floats for each entry of display_color_mult.
    for (const float* eye : config.display_color_mult) mult.append(jsonFloatArray(eye, 3));
  }
  if (config.seconds_from_vsync_to_photons != 0.0f) {
    root["seconds_from_vsync_to_photons"] = jsonFloat(config.seconds_from_vsync_to_photons);
  }
  if (config.seconds_from_photons_to_vblank != 0.0f) {
    root["seconds_from_photons_to_vblank"] = jsonFloat(config.seconds_from_photons_to_vblank);
  }
  // A frequency read from the file stays in it even when it equals the default; otherwise it is
  // written only when it differs from the default.
  if (config.display_frequency_present || config.display_frequency != kDefaultDisplayFrequency) {
    root["display_frequency"] = jsonFloat(config.display_frequency);
  }
  if (config.display_hdr10) root["display_hdr10"] = jsonBool(true);
  if (config.display_multiframerate) root["display_multiframerate"] = jsonBool(true);
  // Always written: a 0 left out would read back as the default 2.
  root["expected_controllers"] = jsonUInt(config.expected_controllers);
  root["expected_bases"] = jsonUInt(config.expected_bases);
  writeIpd(config, root);
  // Same rule as the frequency: written when it was read from the file or when it is enabled.
  if (config.proximity_present || config.proximity_enable) root["proximity"]["enable"] = jsonBool(config.proximity_enable);
  if (config.parallel_render_cameras_present) root["parallel_render_cameras"] = jsonBool(config.parallel_render_cameras);
}

// The USB ids go out only with a protocol. Each audio vid/pid pair is written only when both ids
// are non-zero, while the device names are written whenever they are non-empty.
void writeUsbAndAudio(const HeadsetConfig& config, JsonNode& root) {
  if (!config.display_usb_protocol.empty()) {
    root["display_usb_protocol"] = jsonString(config.display_usb_protocol);
    root["display_usb_vid"] = jsonUInt(config.display_usb_vid);
    root["display_usb_pid"] = jsonUInt(config.display_usb_pid);
  }
  if (config.audio_playback_device_vid != 0 && config.audio_playback_device_pid != 0) {
    root["audio_playback_device_vid"] = jsonUInt(config.audio_playback_device_vid);
    root["audio_playback_device_pid"] = jsonUInt(config.audio_playback_device_pid);
  }
  setText(root, "audio_playback_device_name", config.audio_playback_device_name);
  if (config.audio_recording_device_vid != 0 && config.audio_recording_device_pid != 0) {
    root["audio_recording_device_vid"] = jsonUInt(config.audio_recording_device_vid);
    root["audio_recording_device_pid"] = jsonUInt(config.audio_recording_device_pid);
  }
  setText(root, "audio_recording_device_name", config.audio_recording_device_name);
}

}  // namespace

JsonNode headsetConfigToJson(const HeadsetConfig& config) {
  JsonNode root = jsonObject();
  setUInt(root, "revision", config.revision);
  // Always written; a class outside 1..4 is written as "unknown".
  root["device_class"] = jsonString(deviceClassToString(config.device_class));
  setUInt(root, "device_vid", config.device_vid);
  setUInt(root, "device_pid", config.device_pid);
  setText(root, "device_serial_number", config.device_serial_number);
  setText(root, "device_serial_number_gannet", config.device_serial_number_gannet);
  setText(root, "render_model", config.render_model);
  setText(root, "manufacturer", config.manufacturer);
  setText(root, "model_number", config.model_number);
  setText(root, "attached_device_id", config.attached_device_id);
  setText(root, "required_peer_driver", config.required_peer_driver);
  // Display, compression, IPD and proximity members exist in the file only for an HMD; other
  // classes skip them entirely.
  if (config.device_class == DEVICE_CLASS_HMD) writeHmdMembers(config, root);
  setText(root, "tracking_camera_intrinsics", config.tracking_camera_intrinsics);
  setUInt(root, "tracking_camera_unique_id", config.tracking_camera_unique_id);
  writeTrackingMembers(config, root);
  setText(root, "tracked_controller_role", config.tracked_controller_role);
  setText(root, "resource_root", config.resource_root);
  setCarried(root, "firmware_config", config.firmware_config);
  setCarried(root, kVendorDataKey, config.vendor_data);
  setCarried(root, kFactoryDataKey, config.factory_data);
  setCarried(root, "mfg_build_info", config.mfg_build_info);
  setText(root, "input_profile", config.input_profile);
  setText(root, "registered_device_type_prefix", config.registered_device_type_prefix);
  writeUsbAndAudio(config, root);
  if (config.eye_tracking_supported) root["eye_tracking"]["supported"] = jsonBool(true);
  return root;
}

std::string headsetConfigToText(const HeadsetConfig& config, bool bumpRevision) {
  JsonNode root = headsetConfigToJson(config);
  // Assigned directly rather than through setUInt, so a record with revision 0, whose revision the
  // tree left out, is saved with revision 1.
  if (bumpRevision) root["revision"] = jsonUInt(uint32_t(config.revision + 1u));
  return writeStyledJson(root);
}

}  // namespace tessel
