// The records inside a headset configuration: names, EDID ids, scanout
// rectangles, signal processor streams and the per-eye completion rules.
#include "headset/edid_ids.h"
#include "headset/headset_config.h"
#include "headset/headset_scanout.h"
#include "support/json_read.h"
#include "test_support/captured_output.h"
#include "test_support/json_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;
using tessel_test::parsedJson;

namespace {

std::string styledText(const JsonNode& node) { return writeStyledJson(node); }

TEST(HeadsetNames, DeviceClassesAndEyes) {
  EXPECT_EQ(deviceClassFromString("TRACKING_reference"), DEVICE_CLASS_TRACKING_REFERENCE);
  EXPECT_EQ(deviceClassFromString("unknown"), DEVICE_CLASS_UNKNOWN);
  EXPECT_EQ(deviceClassFromString(""), DEVICE_CLASS_UNKNOWN);
  EXPECT_EQ(deviceClassFromString("hmd "), DEVICE_CLASS_UNKNOWN);
  EXPECT_STREQ(deviceClassToString(DEVICE_CLASS_GENERIC_TRACKER), "generic_tracker");
  EXPECT_STREQ(deviceClassToString(static_cast<DeviceClass>(5)), "unknown");
  EXPECT_STREQ(deviceClassToString(static_cast<DeviceClass>(-1)), "unknown");

  const struct {
    const char* text;
    Eye eye;
  } eyes[] = {{"eEYE_LEFT", EYE_LEFT}, {"eeye_l", EYE_LEFT},  {"EEYE_FIRST", EYE_LEFT}, {"eEYE_RIGHT", EYE_RIGHT},
              {"eEYE_R", EYE_RIGHT},   {"eNUM_EYES", EYE_COUNT}, {"right", EYE_LEFT},   {"", EYE_LEFT}};
  for (const auto& c : eyes) EXPECT_EQ(eyeFromString(c.text), c.eye) << c.text;
  EXPECT_STREQ(eyeToString(EYE_RIGHT), "eEYE_RIGHT");
  EXPECT_STREQ(eyeToString(EYE_COUNT), "eNUM_EYES");
  EXPECT_STREQ(eyeToString(static_cast<Eye>(3)), "Unknown");
}

// ABC packs as 1*1024 + 2*32 + 3 = 0x0443, stored byte-swapped as 0x4304;
// ZZZ as 26*1024 + 26*32 + 26 = 0x6B5A, stored as 0x5A6B.
TEST(EdidIds, ManufacturerIdTextAndNumber) {
  EXPECT_EQ(edidVendorIdFromText("ABC"), 0x4304);
  EXPECT_EQ(edidVendorIdFromText("abc"), 0x4304);
  EXPECT_EQ(edidVendorIdFromText("ZZZ"), 0x5A6B);
  EXPECT_EQ(edidVendorIdFromText("AB"), 0);
  EXPECT_EQ(edidVendorIdFromText("ABCD"), 0);
  EXPECT_EQ(edidVendorIdToText(0x4304), "ABC");
  EXPECT_EQ(edidVendorIdToText(0x5A6B), "ZZZ");

  EXPECT_EQ(readEdidVendorId(parsedJson(R"("ABC")")), 0x4304);
  EXPECT_EQ(readEdidVendorId(parsedJson("17156")), 0x4304);
  EXPECT_EQ(readEdidVendorId(parsedJson("65537")), 1);
  EXPECT_EQ(readEdidVendorId(parsedJson("-2")), 0);

  EXPECT_EQ(styledText(edidVendorIdToJson(0x4304, true)), "\"ABC\"\n");
  EXPECT_EQ(styledText(edidVendorIdToJson(0x4304, false)), "17156\n");
  // Bit 7 has no letter: such a value stays a number so that it reads back.
  EXPECT_EQ(styledText(edidVendorIdToJson(0x4384, true)), "17284\n");
}

TEST(EdidIds, ProductCodeTextAndNumber) {
  const struct {
    const char* json;
    uint32_t value;
  } cases[] = {
      {R"("1a2b")", 0x1A2B}, {R"("0x1F")", 0x1F}, {R"(" 0xA")", 0xA}, {R"("0X")", 0},   {R"("7g")", 7},   {R"("zz")", 0},
      {R"("")", 0},          {R"("12345")", 0},    {R"("-1")", 0},   {"4660", 4660},   {"74565", 74565},
      {"-1", 0},             {"true", 1},          {"2.9", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(readEdidProductId(parsedJson(c.json)), c.value) << c.json;

  EXPECT_EQ(styledText(edidProductIdToJson(0x1A2B, true)), "\"1A2B\"\n");
  EXPECT_EQ(styledText(edidProductIdToJson(0x1A, true)), "\"001A\"\n");
  EXPECT_EQ(styledText(edidProductIdToJson(0x1A2B, false)), "6699\n");
  // More than four hexadecimal digits would read back as 0: kept a number.
  EXPECT_EQ(styledText(edidProductIdToJson(0x12345, true)), "74565\n");
}

TEST(ScanoutScaling, ShorthandEffectiveRectanglesAndActivity) {
  const ScanoutScaling s = makeScanoutScaling(ScanoutRect{10, 20, 100, 50}, 3, -2);
  EXPECT_EQ(s.base, (ScanoutRect{10, 20, 100, 50}));
  EXPECT_EQ(s.red_src, (ScanoutRect{3, 3, -6, -6}));
  EXPECT_EQ(s.blue_dest, (ScanoutRect{-2, -2, 4, 4}));
  EXPECT_EQ(s.red_dest, ScanoutRect());
  EXPECT_EQ(s.blue_src, ScanoutRect());
  EXPECT_EQ(effectiveScanoutRect(s.base, s.red_src), (ScanoutRect{13, 23, 94, 44}));
  EXPECT_EQ(effectiveScanoutRect(s.base, s.blue_dest), (ScanoutRect{8, 18, 104, 54}));
  EXPECT_EQ(effectiveScanoutRect(s.base, ScanoutRect{0, 0, -200, -51}), (ScanoutRect{10, 20, 0, 0}));

  EXPECT_TRUE(isScanoutActive(ScanoutScaling{ScanoutRect{0, 0, 0, 1}, {}, {}, {}, {}}));
  EXPECT_FALSE(isScanoutActive(ScanoutScaling{ScanoutRect(), ScanoutRect{1, 1, 1, 1}, {}, {}, {}}));
}

TEST(ScanoutScaling, SorrelDefaultsReplaceBothEyesUnlessBothArePlaced) {
  EXPECT_FALSE(applySorrelScanoutDefaults(nullptr));

  HeadsetConfig config;
  config.eyes[EYE_LEFT].scanout_scaling.base = ScanoutRect{0, 0, 100, 100};
  EXPECT_FALSE(isScanoutScalingActive(config));
  EXPECT_EQ(tessel_test::printed([&] { EXPECT_TRUE(applySorrelScanoutDefaults(&config)); }),
            "Using Sorrel default scanout scaling 3 6\n");
  const ScanoutScaling& left = config.eyes[EYE_LEFT].scanout_scaling;
  const ScanoutScaling& right = config.eyes[EYE_RIGHT].scanout_scaling;
  EXPECT_EQ(left.base, (ScanoutRect{0, 0, 2160, 2160}));
  EXPECT_EQ(right.base, (ScanoutRect{2160, 0, 2160, 2160}));
  for (const ScanoutScaling* s : {&left, &right}) {
    EXPECT_EQ(s->red_src, (ScanoutRect{3, 3, -6, -6}));
    EXPECT_EQ(s->blue_dest, (ScanoutRect{6, 6, -12, -12}));
    EXPECT_EQ(s->red_dest, ScanoutRect());
    EXPECT_EQ(s->blue_src, ScanoutRect());
  }
  EXPECT_TRUE(isScanoutScalingActive(config));

  config.eyes[EYE_RIGHT].scanout_scaling = makeScanoutScaling(ScanoutRect{1, 2, 3, 4}, 0, 0);
  EXPECT_EQ(tessel_test::printed([&] { EXPECT_TRUE(applySorrelScanoutDefaults(&config)); }), "");
  EXPECT_EQ(config.eyes[EYE_RIGHT].scanout_scaling.base, (ScanoutRect{1, 2, 3, 4}));
}

TEST(EyeConfig, ClampFlagsFollowEachColourModelsKind) {
  EyeConfig eye;
  readEyeConfig(eye, parsedJson(R"({"distortion": {"type": "DISTORT_BSPLINE", "coeffs": [1, 1, 1, 1]},
                                "distortion_red": {"type": "DISTORT_DPOLY3", "coeffs": [0.1]},
                                "inverse_distortion": {"type": "DISTORT_BSPLINE"}})"));
  EXPECT_FALSE(eye.distortion.clampR2);
  EXPECT_TRUE(eye.distortion_red.clampR2);
  EXPECT_EQ(eye.distortion_blue.type, DISTORT_BSPLINE);
  EXPECT_FALSE(eye.distortion_blue.clampR2);
  EXPECT_TRUE(eye.inverse_distortion.clampR2);

  // A trivial green model completes nothing: red and blue stay as given.
  readEyeConfig(eye, parsedJson(R"({"distortion": {"type": "DISTORT_POLY2_TANGENT"},
                                "distortion_blue": {"type": "DISTORT_BSPLINE"}})"));
  EXPECT_EQ(eye.distortion_red.type, DISTORT_NONE);
  EXPECT_EQ(eye.distortion_blue.type, DISTORT_BSPLINE);
  EXPECT_FALSE(eye.distortion_blue.clampR2);
}

TEST(IspStreams, FieldsOfAStreamText) {
  const IspStream mjpg = parseIspStream("1,2,'MJPG',3");
  EXPECT_EQ(mjpg.a, 1);
  EXPECT_EQ(mjpg.b, 2);
  EXPECT_EQ(mjpg.fourcc, (uint32_t('M') << 24) | (uint32_t('J') << 16) | (uint32_t('P') << 8) | uint32_t('G'));
  EXPECT_EQ(mjpg.c, 3);

  const IspStream partial = parseIspStream("300,2");  // low byte of 300 is 44
  EXPECT_EQ(partial.a, 44);
  EXPECT_EQ(partial.b, 2);
  EXPECT_EQ(partial.fourcc, 0u);
  EXPECT_EQ(partial.c, 0);

  const IspInfo info = readIspInfo(parsedJson(R"({"driver": "uvc", "usbVID": 4617, "streams": ["", 5]})"));
  EXPECT_EQ(info.driver, "uvc");
  EXPECT_EQ(info.usbVID, 4617u);
  EXPECT_EQ(info.usbPID, 0u);
  ASSERT_EQ(info.streams.size(), 2u);
  EXPECT_EQ(info.streams[1].a, 5);
}

}  // namespace
