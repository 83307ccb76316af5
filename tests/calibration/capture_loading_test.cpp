#include "calibration/capture_loading.h"

#include "calibration/display_calibrator.h"
#include "rig/rig_directory.h"
#include "rig/rig_test_scenes.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace tessel;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

using tessel_test::printed;

constexpr int kWidth = 16;
constexpr int kHeight = 12;
const cv::Size kCamera(kWidth, kHeight);

// A camera whose tables leave an image as it is: no lens, unit focal
// lengths and its principal point at the origin.
CameraIntrinsics identityCamera(int width, int height) {
  CameraIntrinsics camera;
  camera.width = camera.undist_width = width;
  camera.height = camera.undist_height = height;
  camera.focal_x = camera.focal_y = 1.0;
  return camera;
}

UndistortMaps identityMaps() { return undistort_setup(identityCamera(kWidth, kHeight), kWidth, kHeight); }

cv::Mat grey(uint8_t background) { return cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(background)); }

void writePng(const std::string& path, const cv::Mat& image) { ASSERT_TRUE(cv::imwrite(path, image)) << path; }

// A one-dot pattern: bit images 0 and 1. The black frame is 5 everywhere
// and 40 at (3, 3).
void writeOneDotCaptures(const ScratchDir& dir) {
  cv::Mat black = grey(5);
  black.at<uint8_t>(3, 3) = 40;
  writePng(dir.file("blackframe_green.png"), black);

  cv::Mat all = grey(5);
  all.at<uint8_t>(1, 1) = 35;  // 30 above the black frame: not above 20 + 10
  all.at<uint8_t>(1, 2) = 36;  // 31 above
  all.at<uint8_t>(3, 3) = 90;  // 50 above the bright black-frame pixel
  writePng(dir.file("darts_green_all.png"), all);

  cv::Mat bit0 = grey(5);
  bit0.at<uint8_t>(1, 1) = 35;  // 30 above: kept in a bit image
  bit0.at<uint8_t>(1, 2) = 25;  // 20 above: not above 20
  bit0.at<uint8_t>(3, 3) = 10;  // darker than the black frame
  writePng(dir.file("darts_green_0.png"), bit0);

  // Identical to the black frame, stored in colour.
  cv::Mat bit1;
  cv::cvtColor(black, bit1, cv::COLOR_GRAY2BGR);
  writePng(dir.file("darts_green_1.png"), bit1);

  // There is no bit image 2 for one dot; this file would fail the channel.
  writeBytes(dir.file("darts_green_2.png"), "not an image");
}

TEST(CaptureLoading, ReadsThresholdsAndUndistortsAChannel) {
  ScratchDir dir;
  writeOneDotCaptures(dir);
  std::vector<cv::Mat> captures;
  bool ok = false;
  EXPECT_EQ(printed([&] { ok = LoadChannelCaptures(dir.path(), "green", 1, 20, kCamera, identityMaps(), captures); }), "");
  ASSERT_TRUE(ok);
  ASSERT_EQ(captures.size(), 3u);
  for (const cv::Mat& c : captures) {
    EXPECT_EQ(c.type(), CV_8UC1);
    EXPECT_EQ(c.size(), cv::Size(kWidth, kHeight));
  }

  cv::Mat expectedAll = grey(0);
  expectedAll.at<uint8_t>(1, 2) = 31;
  expectedAll.at<uint8_t>(3, 3) = 50;
  EXPECT_EQ(cv::countNonZero(captures[0] != expectedAll), 0);

  cv::Mat expectedBit0 = grey(0);
  expectedBit0.at<uint8_t>(1, 1) = 30;
  EXPECT_EQ(cv::countNonZero(captures[1] != expectedBit0), 0);

  EXPECT_EQ(cv::countNonZero(captures[2]), 0);
}

TEST(CaptureLoading, FailuresEndTheChannelInOrder) {
  const UndistortMaps maps = identityMaps();
  ScratchDir dir;
  writeOneDotCaptures(dir);
  std::vector<cv::Mat> captures(1, grey(1));

  // A pattern outside the code's range is refused before anything is read:
  // the red captures do not exist.
  for (size_t dotCount : {size_t(0), size_t(32768)}) {
    EXPECT_EQ(printed([&] { EXPECT_FALSE(LoadChannelCaptures(dir.path(), "red", dotCount, 20, kCamera, maps, captures)); }),
              "ERROR:  A dot pattern of " + std::to_string(dotCount) +
                  " dots cannot be identified by bit codes (1 to 32767 dots).\n");
    EXPECT_TRUE(captures.empty());
  }

  // Two dots: bit images 0, 1 and 2, and the file named for bit 2 is no image.
  captures.assign(1, grey(1));
  EXPECT_EQ(printed([&] { EXPECT_FALSE(LoadChannelCaptures(dir.path(), "green", 2, 20, kCamera, maps, captures)); }),
            "ERROR:  Could not read input image ( " + dir.file("darts_green_2.png") + " ).\n");
  EXPECT_TRUE(captures.empty());

  // A photograph of another size than the camera's is refused before it is
  // decoded, even when the black frame has the same size.
  writePng(dir.file("darts_green_0.png"), cv::Mat(kHeight + 1, kWidth, CV_8UC1, cv::Scalar(9)));
  EXPECT_EQ(printed([&] { EXPECT_FALSE(LoadChannelCaptures(dir.path(), "green", 1, 20, kCamera, maps, captures)); }),
            "ERROR:  Input image ( " + dir.file("darts_green_0.png") +
                " ) is 16 x 13 pixels, not the camera's 16 x 12.\n");
  EXPECT_TRUE(captures.empty());
  EXPECT_EQ(printed([&] {
              EXPECT_FALSE(LoadChannelCaptures(dir.path(), "green", 1, 20, cv::Size(kWidth, kHeight + 1), maps, captures));
            }),
            "ERROR:  Input image ( " + dir.file("blackframe_green.png") +
                " ) is 16 x 12 pixels, not the camera's 16 x 13.\n");

  EXPECT_EQ(printed([&] { EXPECT_FALSE(LoadChannelCaptures(dir.path(), "blue", 1, 20, kCamera, maps, captures)); }),
            "ERROR:  Could not read input image ( " + dir.file("blackframe_blue.png") + " ).\n");

  // Tables that could not be built leave nothing to undistort with.
  EXPECT_EQ(printed([&] { EXPECT_FALSE(LoadChannelCaptures(dir.path(), "green", 1, 20, kCamera, UndistortMaps(), captures)); }),
            "ERROR:  Could not undistort input image ( " + dir.file("darts_green_all.png") + " ).\n");
}

TEST(CaptureLoading, PrepareRefusesMismatchedImages) {
  const UndistortMaps maps = identityMaps();
  EXPECT_TRUE(PrepareCapture(grey(9), cv::Mat(kHeight, kWidth + 1, CV_8UC1), 0, maps).empty());
  EXPECT_TRUE(PrepareCapture(cv::Mat(kHeight, kWidth, CV_8UC3), cv::Mat(kHeight, kWidth, CV_8UC3), 0, maps).empty());
}

}  // namespace

namespace {

// The one-thread way: each channel's photographs prepared with
// LoadChannelCaptures and searched with ExtractImageDots, one after the
// other, with the channel heading first.
std::string sequentialChannelDots(const std::string& dir, const std::vector<int32_t>& channels, size_t dotCount,
                                  cv::Size camera, const UndistortMaps& maps, std::vector<ChannelDotLists>& lists) {
  return printed([&] {
    for (int32_t channel : channels) {
      std::printf("CHANNEL:  %s\n", CalibrationChannelName(channel));
      std::vector<cv::Mat> captures;
      if (!LoadChannelCaptures(dir, CalibrationChannelName(channel), dotCount, 17, camera, maps, captures)) return;
      lists.push_back(ExtractImageDots(captures, true));
    }
  });
}

bool sameDots(const std::vector<ChannelDotLists>& a, const std::vector<ChannelDotLists>& b) {
  if (a.size() != b.size()) return false;
  for (size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return false;
    for (size_t k = 0; k < a[c].size(); ++k) {
      if (a[c][k].size() != b[c][k].size()) return false;
      for (size_t i = 0; i < a[c][k].size(); ++i) {
        if (a[c][k][i].x != b[c][k][i].x || a[c][k][i].y != b[c][k][i].y) return false;
      }
    }
  }
  return true;
}

// The rig's photographs of a small noisy scene (three channels), read on
// one thread and on many, in listed order or green's first: the same lines,
// in the same order, and the same dot lists as preparing and searching them
// one after the other; a broken photograph stops the run at its turn,
// whichever photograph a thread reached first and whichever channel was
// read first. The lists are handed on in reading order.
// Photographs that fail before they need the tables (here every one: the
// black frame is missing) may all end while the tables are still being
// made. The tables are released only once made: a release beside their
// making freed them under the search for their reach (a crash, seen in about
// 1 run in 100 of a failing calibration on a busy machine). Tables large
// enough for that search to take a while, owned by the run alone, make the
// overlap near certain.
TEST(CaptureLoading, PhotographsFailingWhileTheTablesAreMadeLeaveThemAlone) {
  ScratchDir dir;
  const CameraIntrinsics camera = identityCamera(2048, 2048);
  const cv::Size cameraSize(camera.width, camera.height);
  const int saved = cv::getNumThreads();
  cv::setNumThreads(4);
  for (int run = 0; run < 3; ++run) {
    UndistortMaps tables = undistort_setup(camera, camera.undist_width, camera.undist_height);
    ASSERT_FALSE(tables.empty());
    const std::function<UndistortMaps()> makeMaps = [&] { return std::move(tables); };
    bool ok = true;
    const std::string lines = printed([&] {
      ok = FindChannelDots(dir.path(), {kChannelGreen}, 1000, 20, cameraSize, makeMaps,
                           [](int32_t, const ChannelDotLists&) { return true; });
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, "CHANNEL:  green\nERROR:  Could not read input image ( " + dir.file("blackframe_green.png") +
                         " ).\n");
  }
  cv::setNumThreads(saved);
}

TEST(CaptureLoading, ChannelDotsWhateverTheThreads) {
  ScratchDir dir;
  const RigScene scene = tessel_test::smallRigScene();
  RigRenderOptions options;
  options.noiseLevel = 6.0;  // noise above the threshold: blobs too small to count
  ASSERT_TRUE(writeRigDirectory(scene, options, RigCalibrationSetup(), dir.path()));
  const CameraIntrinsics& camera = scene.camera;
  const cv::Size cameraSize(camera.width, camera.height);
  const UndistortMaps maps = undistort_setup(camera, camera.undist_width, camera.undist_height);
  const size_t dotCount = scene.pattern.dots.size();
  const std::vector<int32_t> channels = {kChannelRed, kChannelGreen, kChannelBlue};

  const int saved = cv::getNumThreads();
  for (const bool broken : {false, true}) {
    if (broken) writeBytes(dir.file("darts_green_3.png"), "cut short");
    std::vector<ChannelDotLists> expected;
    const std::string expectedLines = sequentialChannelDots(dir.path(), channels, dotCount, cameraSize, maps, expected);
    ASSERT_NE(expectedLines.find("image dot extraction:\nWARNING:  Dot dropped"), std::string::npos);
    ASSERT_EQ(expected.size(), broken ? 1u : 3u);
    for (const int readFirst : {-1, int(kChannelGreen)}) {
      for (const int threads : {1, 7}) {
        SCOPED_TRACE(std::string(broken ? "broken, " : "") + std::to_string(threads) + " threads" +
                     (readFirst < 0 ? "" : ", green read first"));
        cv::setNumThreads(threads);
        std::vector<ChannelDotLists> found(3);
        std::vector<int32_t> order;
        bool ok = false;
        const std::string lines = printed([&] {
          ok = FindChannelDots(
              dir.path(), channels, dotCount, 17, cameraSize, maps,
              [&](int32_t channel, const ChannelDotLists& lists) {
                order.push_back(channel);
                found[size_t(channel)] = lists;
                return true;
              },
              readFirst);
        });
        // Green read first but broken: red, listed first, is still read,
        // printed and handed on; blue is not handed on.
        EXPECT_EQ(ok, !broken);
        EXPECT_EQ(lines, expectedLines);
        for (size_t c = 0; c < expected.size(); ++c) EXPECT_TRUE(sameDots({found[c]}, {expected[c]})) << c;
        const std::vector<int32_t> readOrder =
            readFirst < 0 ? channels : std::vector<int32_t>{kChannelGreen, kChannelRed, kChannelBlue};
        EXPECT_EQ(order, broken ? std::vector<int32_t>{kChannelRed} : readOrder);
      }
    }
  }
  cv::setNumThreads(saved);
}

}  // namespace
