#include "calibration/undistorted_rows.h"

#include "camera/camera_intrinsics.h"
#include "../rig/rig_test_scenes.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

using namespace tessel;

namespace {

// The undistorted image made band by band, bands of `bandRows`; with
// `tiled`, skipping the tiles that read no lit block.
cv::Mat byBands(const cv::Mat& capture, const UndistortMaps& maps, int bandRows, bool tiled) {
  const UndistortReach reach = FindUndistortReach(maps, capture.size());
  LitBlocks lit;
  FindLitBlocks(capture, lit);
  cv::Mat whole(maps.xy.size(), CV_8UC1, cv::Scalar(77));
  for (int top = 0; top < whole.rows; top += bandRows) {
    cv::Mat band = whole.rowRange(top, std::min(whole.rows, top + bandRows));
    UndistortRows(capture, maps, top, band, tiled ? &reach : nullptr, tiled ? &lit : nullptr);
  }
  return whole;
}

// The image library's remap of the same tables: the values to match.
cv::Mat remapped(const cv::Mat& capture, const UndistortMaps& maps) {
  cv::Mat out;
  cv::remap(capture, out, maps.xy, maps.fraction, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return out;
}

// Tables pointing anywhere in and around a small photograph (up to three
// pixels beyond each edge, where only some of the four pixels exist), with
// every fraction on every row; the photograph random grey with dark
// patches, so that both the dark shortcut and the weighting are taken.
TEST(UndistortedRows, SameValuesAsTheLibrarysRemapEverywhere) {
  cv::RNG rng(77);
  for (const cv::Size photo : {cv::Size(61, 47), cv::Size(2, 2), cv::Size(1, 5)}) {
    SCOPED_TRACE(std::to_string(photo.width) + " x " + std::to_string(photo.height));
    cv::Mat capture(photo, CV_8UC1);
    rng.fill(capture, cv::RNG::UNIFORM, 0, 256);
    if (photo.width > 20) {
      capture(cv::Rect(5, 5, 20, 15)).setTo(0);
      capture.colRange(40, 50).setTo(0);
    }
    UndistortMaps maps;
    maps.xy.create(1024, 300, CV_16SC2);
    maps.fraction.create(1024, 300, CV_16UC1);
    for (int v = 0; v < maps.xy.rows; ++v) {
      for (int u = 0; u < maps.xy.cols; ++u) {
        maps.xy.at<cv::Vec2s>(v, u) = cv::Vec2s(short(rng.uniform(-4, photo.width + 4)),
                                                short(rng.uniform(-4, photo.height + 4)));
        // Every fraction once per column block; the upper bits are ignored.
        maps.fraction.at<uint16_t>(v, u) = uint16_t(v + (u % 3) * 1024);
      }
    }
    const cv::Mat expected = remapped(capture, maps);
    for (const int bandRows : {32, 1000}) {
      for (const bool tiled : {false, true}) {
        EXPECT_EQ(cv::countNonZero(byBands(capture, maps, bandRows, tiled) != expected), 0)
            << bandRows << " rows a band" << (tiled ? ", tiled" : "");
      }
    }
  }
}

// A small camera's own undistortion tables, on thresholded photographs of
// soft dots and of lone lit pixels (which light one block and the tiles
// that read it, wherever they fall), whole and skipping the dark tiles.
TEST(UndistortedRows, SameValuesAsTheLibrarysRemapOnACamerasTables) {
  const CameraIntrinsics camera = tessel_test::smallRigScene().camera;
  const UndistortMaps maps = undistort_setup(camera, camera.undist_width, camera.undist_height);
  ASSERT_FALSE(maps.empty());
  cv::RNG rng(5);
  cv::Mat dots(camera.height, camera.width, CV_8UC1, cv::Scalar(0));
  for (int dot = 0; dot < 300; ++dot) {
    cv::circle(dots, cv::Point(rng.uniform(-5, camera.width + 5), rng.uniform(-5, camera.height + 5)),
               rng.uniform(2, 8), cv::Scalar(rng.uniform(30, 256)), cv::FILLED, cv::LINE_AA);
  }
  cv::GaussianBlur(dots, dots, cv::Size(5, 5), 1.2);
  cv::threshold(dots, dots, 20, 0, cv::THRESH_TOZERO);
  cv::Mat lone(camera.height, camera.width, CV_8UC1, cv::Scalar(0));
  for (int pixel = 0; pixel < 400; ++pixel) {
    lone.at<uint8_t>(rng.uniform(0, camera.height), rng.uniform(0, camera.width)) = uint8_t(rng.uniform(1, 256));
  }
  for (int x = 0; x < camera.width; x += 7) lone.at<uint8_t>(x % 2 ? 0 : camera.height - 1, x) = 255;
  for (const cv::Mat& capture : {dots, lone}) {
    const cv::Mat expected = remapped(capture, maps);
    ASSERT_GT(cv::countNonZero(expected), 0);
    EXPECT_EQ(cv::countNonZero(byBands(capture, maps, 32, false) != expected), 0);
    EXPECT_EQ(cv::countNonZero(byBands(capture, maps, 32, true) != expected), 0);
  }
}

}  // namespace
