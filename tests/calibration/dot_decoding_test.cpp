#include "calibration/dot_decoding.h"

#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessel;

namespace {

using tessel_test::printed;

// Five reference dots: nbits = 3, bit images 0 ... 3 (3 is the parity image).
// Codes by pattern index: 0 -> bits 0, 3; 1 -> 1, 3; 2 -> 0, 1; 3 -> 2, 3;
// 4 -> 0, 2.
DotPattern fiveDotPattern() {
  DotPattern pattern;
  pattern.width = 640;
  pattern.height = 480;
  pattern.dots = {{100, 200}, {300, 200}, {500, 200}, {100, 400}, {300, 400}};
  return pattern;
}

TEST(DotDecoding, IdentifiesEveryCodeAndPairsInBaseOrder) {
  // Base dots showing pattern indices 2, 0, 4, 3, 1; bit dots a few pixels off.
  const std::vector<ImageDot> base = {{50, 50}, {150, 50}, {250, 50}, {50, 150}, {150, 150}};
  const std::vector<std::vector<ImageDot>> lists = {
      base,
      // Bit 0, with one dot exactly 10 pixels from base dot 3 (not a match)
      // and one far from every base dot.
      {{53, 54}, {147, 46}, {250, 45}, {60, 150}, {500, 500}},
      {{52, 48}, {154, 153}},
      {{248, 52}, {50, 140.5}},
      {{150, 57}, {41, 150}, {150, 150}},
  };
  std::vector<int32_t> ids;
  EXPECT_EQ(printed([&] { ids = DecodeDotIds(lists); }), "");
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 0, 4, 3, 1}));

  std::vector<cv::Point2d> displayPoints = {{-1, -1}};
  std::vector<cv::Point2d> cameraPoints = {{-2, -2}};
  EXPECT_EQ(printed([&] { PairChannelDots(fiveDotPattern(), base, ids, displayPoints, cameraPoints); }), "");
  EXPECT_EQ(displayPoints,
            (std::vector<cv::Point2d>{{-1, -1}, {500, 200}, {100, 200}, {300, 400}, {100, 400}, {300, 200}}));
  EXPECT_EQ(cameraPoints,
            (std::vector<cv::Point2d>{{-2, -2}, {50, 50}, {150, 50}, {250, 50}, {50, 150}, {150, 150}}));
}

TEST(DotDecoding, DropsAmbiguousAndInconsistentDots) {
  const std::vector<ImageDot> base = {
      {50, 50},    // 0: lit in bit 0 only (parity error)
      {150, 50},   // 1: lit nowhere
      {250, 50},   // 2 and 3, 8 pixels apart: one bit-1 dot lies between them
      {258, 50},   // 3
      {50, 150},   // 4: two bit-1 dots on it
      {150, 150},  // 5 and 6: both carry the code of index 2
      {250, 150},  // 6
      {350, 150},  // 7: code 6, index 5, beyond the pattern
      {450, 150},  // 8: index 0
  };
  const std::vector<std::vector<ImageDot>> lists = {
      base,
      {{50, 50}, {246, 50}, {150, 150}, {250, 150}, {450, 150}},
      {{254, 50}, {47, 150}, {53, 150}, {150, 150}, {250, 150}, {350, 150}},
      {{350, 150}},
      {{50, 152}, {450, 150}},
  };
  std::vector<int32_t> ids;
  std::vector<DroppedDot> dropped;
  EXPECT_EQ(printed([&] { ids = DecodeDotIds(lists, &dropped); }),
            "WARNING:  Bit 1 dot at ( 254.00 , 50.00 ) matched multiple base dots ( 3 and 2 ).\n"
            "WARNING:  Base dot 4 at ( 50.00 , 150.00 ) matched multiple bit code dots in bit 1.\n"
            "WARNING:  Dot dropped (parity error).  Dot 0 ID bits 1 at ( 50.00 , 50.00 ).\n"
            "WARNING:  Duplicate dot ID.  Dot ID 2, 2 instances, at ( 150.00 , 150.00 ).\n"
            "WARNING:  Duplicate dot ID.  Dot ID 2, 2 instances, at ( 250.00 , 150.00 ).\n");
  EXPECT_EQ(ids, (std::vector<int32_t>{9999, 9999, 9999, 9999, 9999, 9999, 9999, 5, 0}));

  std::vector<cv::Point2d> displayPoints, cameraPoints;
  std::vector<int32_t> pairIds;
  EXPECT_EQ(printed([&] {
              PairChannelDots(fiveDotPattern(), base, ids, displayPoints, cameraPoints, &pairIds, &dropped);
            }),
            "WARNING:  Dot dropped (ID 5 beyond the 5 pattern dots).  Dot 7 at ( 350.00 , 150.00 ).\n");
  EXPECT_EQ(displayPoints, (std::vector<cv::Point2d>{{100, 200}}));
  EXPECT_EQ(cameraPoints, (std::vector<cv::Point2d>{{450, 150}}));
  EXPECT_EQ(pairIds, (std::vector<int32_t>{1}));

  // Every dot but the paired one is accounted for, with its reason; only a
  // duplicate knows the (1-based) id it claimed.
  struct Drop {
    int32_t id;
    DotDropReason reason;
    cv::Point2d camera;
  };
  const Drop expected[] = {
      {0, DotDropReason::kParity, {50, 50}},       {0, DotDropReason::kNoMatch, {150, 50}},
      {0, DotDropReason::kNoMatch, {250, 50}},     {0, DotDropReason::kNoMatch, {258, 50}},
      {0, DotDropReason::kNoMatch, {50, 150}},     {3, DotDropReason::kDuplicateId, {150, 150}},
      {3, DotDropReason::kDuplicateId, {250, 150}}, {0, DotDropReason::kNoMatch, {350, 150}},
  };
  ASSERT_EQ(dropped.size(), std::size(expected));
  for (size_t j = 0; j < dropped.size(); ++j) {
    EXPECT_EQ(dropped[j].id, expected[j].id) << j;
    EXPECT_EQ(DotDropReasonName(dropped[j].reason), std::string(DotDropReasonName(expected[j].reason))) << j;
    EXPECT_EQ(dropped[j].camera, expected[j].camera) << j;
  }
}

TEST(DotDecoding, CodeWidth) {
  // Fifteen code bits and the parity bit: base dot 0 is lit in bits 0 and
  // 15 (index 0); base dot 1 collects the bits of 9999 (0-3, 8-10, 13),
  // which marks it unidentified.
  const std::vector<ImageDot> base = {{20, 20}, {80, 20}};
  std::vector<std::vector<ImageDot>> lists(17);
  lists[0] = base;
  lists[1].push_back(base[0]);
  lists[16].push_back(base[0]);
  for (int bit : {0, 1, 2, 3, 8, 9, 10, 13}) lists[size_t(bit) + 1].push_back(base[1]);
  EXPECT_EQ(printed([&] { EXPECT_EQ(DecodeDotIds(lists), (std::vector<int32_t>{0, 9999})); }), "");

  // Fewer than one code bit, or more than fifteen, identify nothing.
  for (size_t listCount : {1u, 2u, 18u}) {
    std::vector<std::vector<ImageDot>> wrong(listCount, base);
    EXPECT_EQ(DecodeDotIds(wrong), std::vector<int32_t>(2, 9999)) << listCount;
  }
  EXPECT_TRUE(DecodeDotIds({}).empty());
}

}  // namespace
