// Loading and parsing headset configurations: error texts, what a failure
// leaves in the record, and hostile input.
#include "headset/headset_config.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tessel;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// The smallest text these tests use as a valid hmd: a class, a manufacturer and a device section
// that includes num_windows.
const char* const kValidHmd =
    R"({"device_class": "hmd", "manufacturer": "Tessel",
        "device": {"eye_target_width_in_pixels": 1440, "eye_target_height_in_pixels": 1600, "num_windows": 1}})";

// A record that differs from a reset one, to see whether a failure touched it.
HeadsetConfig filledRecord() {
  HeadsetConfig config;
  config.manufacturer = "before";
  config.revision = 5;
  return config;
}

// Each case starts from filledRecord and the error "stale", so the test can see both a reset
// record and an error that was overwritten. Texts the JSON reader rejects leave the record as it
// was. An hmd without its device values leaves it reset, even though the manufacturer was given.
TEST(ParseHeadsetConfig, FailuresGiveTheirErrorTextAndLeaveTheRecordAsDocumented) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // exact text, or nullptr for the JSON reader's own messages
    bool leavesRecordReset;
  };
  const Case cases[] = {
      {"empty text", "", "configuration string is empty", false},
      {"truncated", R"({"device_class": "hmd", "device": {"num_windows": 2)", nullptr, false},
      {"not JSON", "device_class = hmd", nullptr, false},
      {"nested past the reader's limit", std::string(5000, '[') + std::string(5000, ']'),
       "exception thrown in JSON library", false},
      {"hmd without a window count",
       R"({"device_class": "hmd", "device": {"eye_target_width_in_pixels": 1440, "eye_target_height_in_pixels": 1600}})",
       "missing values from \"device\" section", true},
      {"hmd without a device section", R"({"device_class": "hmd", "manufacturer": "Tessel"})",
       "missing values from \"device\" section", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadsetConfig config = filledRecord();
    std::string error = "stale";
    EXPECT_FALSE(parseHeadsetConfig(config, error, c.text));
    if (c.error) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(error.rfind("* Line 1, Column ", 0), 0u) << error;
    }
    if (c.leavesRecordReset) {
      EXPECT_EQ(config.manufacturer, "");
      EXPECT_EQ(config.revision, 0u);
      EXPECT_EQ(config.device_class, DEVICE_CLASS_HMD);
    } else {
      EXPECT_EQ(config.manufacturer, "before");
      EXPECT_EQ(config.revision, 5u);
    }
  }
}

// On success the error becomes empty, and the revision reads 0 because the text gives none,
// replacing 5.
TEST(ParseHeadsetConfig, SuccessClearsTheErrorAndOnlyHmdsNeedADeviceSection) {
  HeadsetConfig config = filledRecord();
  std::string error = "stale";
  ASSERT_TRUE(parseHeadsetConfig(config, error, kValidHmd));
  EXPECT_EQ(error, "");
  EXPECT_EQ(config.manufacturer, "Tessel");
  EXPECT_EQ(config.revision, 0u);
  EXPECT_EQ(config.device.num_windows, 1);

  // Without "device_class" a file is of class unknown, which needs no device.
  for (const char* text : {R"({"manufacturer": "x"})", R"({"device_class": "Controller"})", "[1, 2]", "7"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parseHeadsetConfig(config, error, text));
    EXPECT_NE(config.device_class, DEVICE_CLASS_HMD);
  }
}

// A missing file, an empty file and a directory all give the same error and leave the record
// untouched. A byte-order mark with CRLF line ends loads normally.
TEST(LoadHeadsetConfig, MissingOrEmptyFilesAndFilesWithBomAndCrLf) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  writeBytes(dir.file("empty.json"), "");
  std::string withBom = std::string("\xEF\xBB\xBF") + kValidHmd;
  // A \r is inserted before each \n; the next search starts at at + 2 to step past both the
  // inserted \r and the \n just found.
  for (size_t at = withBom.find('\n'); at != std::string::npos; at = withBom.find('\n', at + 2)) withBom.insert(at, "\r");
  writeBytes(dir.file("bom.json"), withBom);

  // dir.path() is the directory itself, which loads as no file.
  for (const std::string& path : {dir.file("missing.json"), dir.file("empty.json"), dir.path()}) {
    HeadsetConfig config = filledRecord();
    std::string error;
    EXPECT_FALSE(loadHeadsetConfig(config, error, path)) << path;
    EXPECT_EQ(error, "file is empty or does not exist");
    EXPECT_EQ(config.manufacturer, "before");
  }
  HeadsetConfig config;
  std::string error;
  EXPECT_TRUE(loadHeadsetConfig(config, error, dir.file("bom.json"))) << error;
  EXPECT_EQ(config.manufacturer, "Tessel");
}

// Values of the wrong type, or numbers beyond a field's range, read as the
// field's default; a present null reads as zero.
TEST(ParseHeadsetConfig, WrongTypesAndOutOfRangeNumbersReadAsDefaults) {
  const char* text = R"({
    "device_class": "hmd",
    "device": {"eye_target_width_in_pixels": 1440.9, "eye_target_height_in_pixels": 1600,
               "num_windows": true, "render_target_scale": "big", "hidden_area_mesh": -1,
               "first_eye": "eEYE_RIGHT", "last_eye": "eNUM_EYES"},
    "revision": -3, "device_vid": "12", "device_pid": 4294967296, "tracking_camera_unique_id": 4294967295,
    "expected_bases": 1e20, "expected_controllers": null,
    "display_usb_vid": 65537, "display_usb_pid": -1,
    "display_frequency": "fast", "display_hdr10": 2, "display_multiframerate": "yes",
    "seconds_from_vsync_to_photons": 1e300,
    "display_edid": {"0": "x"}, "display_color_mult": [[0.5], "red"],
    "tracking_to_eye_transform": [{"intrinsics": "identity", "undistort_r2_cutoff": [1],
                                   "scanout_scaling": {"base": [1.9, "2", null], "red_src": 2.5, "blue_src": 1e12}}]
  })";
  HeadsetConfig config;
  std::string error;
  ASSERT_TRUE(parseHeadsetConfig(config, error, text)) << error;
  EXPECT_EQ(config.device.eye_target_width_in_pixels, 1440);
  EXPECT_EQ(config.device.num_windows, 1);
  EXPECT_FLOAT_EQ(config.device.render_target_scale, 1.4f);
  EXPECT_EQ(config.device.hidden_area_mesh, 1);
  // -3 cannot be an unsigned revision and reads 0. device_pid 4294967296 is one past the uint32
  // range and reads 0, while 4294967295 fits and is kept.
  EXPECT_EQ(config.revision, 0u);
  EXPECT_EQ(config.device_vid, 0u);
  EXPECT_EQ(config.device_pid, 0u);
  EXPECT_EQ(config.tracking_camera_unique_id, 4294967295u);
  // 1e20 is out of range and reads 2, and a present null reads 0.
  EXPECT_EQ(config.expected_bases, 2u);
  EXPECT_EQ(config.expected_controllers, 0u);
  // 65537 is 65536 + 1, so the result 1 is the value's low 16 bits, while -1 for the pid reads 0.
  EXPECT_EQ(config.display_usb_vid, 1u);
  EXPECT_EQ(config.display_usb_pid, 0u);
  // A frequency of the wrong type still counts as present and reads the default 90.
  EXPECT_TRUE(config.display_frequency_present);
  EXPECT_EQ(config.display_frequency, 90.0f);
  EXPECT_TRUE(config.display_hdr10);
  EXPECT_FALSE(config.display_multiframerate);
  // 1e300 is beyond single precision and becomes infinity, which a save later refuses.
  EXPECT_TRUE(std::isinf(config.seconds_from_vsync_to_photons));
  EXPECT_EQ(config.display_edid[EYE_RIGHT], "");
  // In [[0.5], "red"] the left row keeps 0.5 and reads 0 for its missing entries, while the
  // malformed right row keeps its default of 1.
  EXPECT_EQ(config.display_color_mult[EYE_LEFT][0], 0.5f);
  EXPECT_EQ(config.display_color_mult[EYE_LEFT][1], 0.0f);
  EXPECT_EQ(config.display_color_mult[EYE_RIGHT][2], 1.0f);

  // first_eye right and last_eye "eNUM_EYES": the array's element 0 is the
  // right eye, and nothing is read past it.
  const EyeConfig& right = config.eyes[EYE_RIGHT];
  // first_eye is right, so element 0 of the array fills the right eye.
  EXPECT_EQ(right.intrinsics, identityMatrix3<float>());
  EXPECT_EQ(right.undistort_r2_cutoff, 0.0f);
  const ScanoutScaling& scanout = right.scanout_scaling;
  // In [1.9, "2", null] the 1.9 becomes 1, the string and the null read 0, and the missing fourth
  // value reads 0. red_src and blue_src are not arrays and stay all zero.
  EXPECT_EQ(scanout.base, (ScanoutRect{1, 0, 0, 0}));
  EXPECT_EQ(scanout.red_src, (ScanoutRect{0, 0, 0, 0}));
  EXPECT_EQ(scanout.blue_src, (ScanoutRect{0, 0, 0, 0}));
}

// Texts are carried as bytes; a reader never fails on them, and the writer
// escapes what is not valid UTF-8 as the JSON library does.
TEST(ParseHeadsetConfig, InvalidUtf8TextsAndLargeDocuments) {
  HeadsetConfig config;
  std::string error;
  ASSERT_TRUE(parseHeadsetConfig(config, error, "{\"manufacturer\": \"a\xff\xc3\", \"model_number\": \"\xc3\xa9\"}"));
  EXPECT_EQ(config.manufacturer, "a\xff\xc3");
  const std::string text = headsetConfigToText(config, false);
  EXPECT_NE(text.find("\"manufacturer\" : \"a\\ufffd\\ufffd\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"model_number\" : \"\\u00e9\""), std::string::npos) << text;

  // A large carried value and a long list of cameras.
  std::string large = R"({"firmware_config": [)";
  // 200000 array entries in a carried value, and 2000 camera objects with no members.
  for (int i = 0; i < 200000; ++i) large += (i ? ",\"entry\"" : "\"entry\"");
  large += R"(], "tracked_cameras": [)";
  for (int i = 0; i < 2000; ++i) large += (i ? ",{}" : "{}");
  large += "]}";
  ASSERT_TRUE(parseHeadsetConfig(config, error, large));
  EXPECT_EQ(config.firmware_config.size(), 200000u);
  ASSERT_EQ(config.tracked_cameras.size(), 2000u);
  // A camera without a name is named "Camera" followed by its index, so the last of the 2000 is
  // Camera1999.
  EXPECT_EQ(config.tracked_cameras.back().name, "Camera1999");

  // Nesting within the reader's limit is carried whole.
  const std::string deep = std::string(900, '[') + std::string(900, ']');
  ASSERT_TRUE(parseHeadsetConfig(config, error, "{\"mfg_build_info\": " + deep + "}")) << error;
  HeadsetConfig again;
  ASSERT_TRUE(parseHeadsetConfig(again, error, headsetConfigToText(config, false))) << error;
  EXPECT_EQ(again.mfg_build_info, config.mfg_build_info);
}

}  // namespace
