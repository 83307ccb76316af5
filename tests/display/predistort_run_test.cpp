#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "display/predistortion.h"
#include "display/scanout_channels.h"
#include "headset/headset_config.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

namespace {

using tessel_test::fileExists;
using tessel_test::ScratchDir;

std::string fixture(const std::string& name) { return std::string(TESSEL_TEST_DATA) + "/display/" + name; }

tessel::ViewOptions viewOf(const std::string& config) {
  tessel::ViewOptions view;
  view.headsetConfigPath = config;
  return view;
}

struct PredistortCall {
  tessel::ViewOptions view = viewOf(fixture("hmd_8x8.json"));
  std::string input;
  std::string output;
  std::array<int32_t, 3> color = {200, 210, 220};  // r, g, b
  std::array<int32_t, 2> pixel = {-1, -1};
  int32_t interpolation = 1;
  float focal = 8.0f;
  mutable bool written = false;  // what the last run returned

  std::string operator()() const {
    const tessel::PredistortionOptions options{input, output, color, pixel, interpolation, focal};
    return tessel_test::printed([&] { written = tessel::runPredistortion(view, options); });
  }
};

// A 16 x 12 input whose channels are linear in the pixel position: blue
// 3x + y + 1, green x + 5y, red 2x + 2y + 7, alpha (with four channels)
// 100 + x + y.
cv::Mat linearInput(int channels) {
  cv::Mat image(12, 16, CV_8UC(channels));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      uchar* p = image.ptr<uchar>(y) + channels * x;
      p[0] = uchar(3 * x + y + 1);
      p[1] = uchar(x + 5 * y);
      p[2] = uchar(2 * x + 2 * y + 7);
      if (channels == 4) p[3] = uchar(100 + x + y);
    }
  return image;
}

// For the 8 x 8 eyes of hmd_8x8.json (identity intrinsics and rotation, no
// distortion: fx = fy = cx = cy = 4) and focal length 8 on a 16 x 12 input,
// display pixel (j, i) of either eye shows input point (2j, 2i - 2): rows 0
// and 7 fall outside the input.
bool showsInput(int i) { return i >= 1 && i <= 6; }

std::string uncalibratedWarning(const std::string& eye, const std::string& config) {
  return "WARNING:  The " + eye + " eye has no display distortion model (it is not calibrated); its half is "
         "predistorted as if its lens did not distort ( " + config + " ).\n";
}

// The first lines for the fixtures of this file, whose eyes have no display
// distortion model.
std::string header(const std::string& config) {
  return "Reading HMD configuration from:  " + config + "\n" + uncalibratedWarning("left", config) +
         uncalibratedWarning("right", config);
}

const char* kImageLines =
    "dst_width 8\ndst_height 8\nsrc_width 16\nsrc_height 12\nflSourceImageFocalLengthInPixels 8.000000\n"
    "bUseEyeToHeadRotation 1\n";

TEST(PredistortRun, RemapsBothEyesWithTheBackgroundColour) {
  ScratchDir dir;
  PredistortCall run;
  run.input = dir.file("in.png");
  run.output = dir.file("out.png");
  const cv::Mat input = linearInput(3);
  ASSERT_TRUE(cv::imwrite(run.input, input));

  EXPECT_EQ(header(run.view.headsetConfigPath) + kImageLines + "Applying remap to rgb\nWrote outputimage ( " + run.output + " ).\n",
            run());
  EXPECT_TRUE(run.written);
  const cv::Mat out = cv::imread(run.output, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(CV_8UC3, out.type());
  ASSERT_EQ(cv::Size(16, 8), out.size());
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 16; ++c) {
      const int j = c % 8;
      const cv::Vec3b expected = showsInput(i) ? input.at<cv::Vec3b>(2 * i - 2, 2 * j) : cv::Vec3b(220, 210, 200);
      ASSERT_EQ(expected, out.at<cv::Vec3b>(i, c)) << "row " << i << " column " << c;
    }
}

TEST(PredistortRun, BackgroundPixelAndAlpha) {
  ScratchDir dir;
  const cv::Mat input = linearInput(4);
  PredistortCall run;
  run.input = dir.file("in.png");
  run.output = dir.file("out.png");
  ASSERT_TRUE(cv::imwrite(run.input, input));

  struct Case {
    std::array<int32_t, 2> pixel;
    cv::Vec4b border;
  } cases[] = {
      {{-1, -1}, cv::Vec4b(220, 210, 200, 0)},  // the colour, alpha 0
      {{5, 7}, input.at<cv::Vec4b>(7, 5)},      // that pixel, its alpha too
      {{16, 0}, cv::Vec4b(0, 0, 0, 0)},         // outside the input: black
      {{-1, 3}, cv::Vec4b(220, 210, 200, 0)},   // only one coordinate given
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixel[0] << "," << c.pixel[1]);
    run.pixel = c.pixel;
    run();
    const cv::Mat out = cv::imread(run.output, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(CV_8UC4, out.type());
    for (int i = 0; i < 8; ++i) {
      const cv::Vec4b expected = showsInput(i) ? input.at<cv::Vec4b>(2 * i - 2, 2 * 3) : c.border;
      ASSERT_EQ(expected, out.at<cv::Vec4b>(i, 3)) << i;
      ASSERT_EQ(expected, out.at<cv::Vec4b>(i, 11)) << i;
    }
  }
}

TEST(PredistortRun, ScanoutScalingGivesRedAndBlueTheirOwnMaps) {
  ScratchDir dir;
  PredistortCall run;
  run.view.headsetConfigPath = fixture("hmd_8x8_scanout.json");
  run.input = dir.file("in.png");
  run.output = dir.file("out.png");
  ASSERT_TRUE(cv::imwrite(run.input, linearInput(4)));

  EXPECT_EQ(header(run.view.headsetConfigPath) + kImageLines +
                "Applying remap WITH scanout scaling\n"
                "    eye 0\n    red src 1 1 6 6\n    red dst 0 0 8 8\n    blue src 0 0 8 8\n    blue dst 2 2 4 4\n"
                "    eye 1\n    red src 9 1 6 6\n    red dst 8 0 8 8\n    blue src 8 0 8 8\n    blue dst 10 2 4 4\n"
                "Wrote outputimage ( " +
                run.output + " ).\n",
            run());
  const cv::Mat out = cv::imread(run.output, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(CV_8UC3, out.type());  // alpha is not carried over
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 16; ++c) {
      const int j = c % 8;
      SCOPED_TRACE(testing::Message() << "row " << i << " column " << c);
      const cv::Vec3b got = out.at<cv::Vec3b>(i, c);
      // Green: the map itself, input point (2j, 2i - 2).
      EXPECT_EQ(showsInput(i) ? 2 * j + 5 * (2 * i - 2) : 210, got[1]);
      // Red: the whole eye shows the map's region shrunk by one pixel, the
      // map sampled at (0.75 j + 1, 0.75 i + 1): input point (1.5 j + 2, 1.5 i).
      EXPECT_EQ(2 * (1.5 * j + 2) + 2 * (1.5 * i) + 7, got[2]);
      // Blue: the whole map squeezed into (2, 2, 4, 4), sampled at
      // (2j - 4, 2i - 4): input point (4j - 8, 4i - 10); around it the map.
      if (j >= 2 && j <= 5 && i >= 2 && i <= 5)
        EXPECT_EQ(i == 2 ? 220 : 3 * (4 * j - 8) + (4 * i - 10) + 1, got[0]);
      else
        EXPECT_EQ(showsInput(i) ? 3 * (2 * j) + (2 * i - 2) + 1 : 220, got[0]);
    }
}

TEST(PredistortRun, SorrelDefaultsPlaceTheChannelsOnTheSorrelPanel) {
  ScratchDir dir;
  PredistortCall run;
  run.view.headsetDefaults = true;
  run.input = dir.file("in.png");
  run.output = dir.file("out.png");
  const cv::Mat input = linearInput(4);
  ASSERT_TRUE(cv::imwrite(run.input, input));

  EXPECT_EQ(header(run.view.headsetConfigPath) + "Using Sorrel default scanout scaling 3 6\n" + kImageLines +
                "Applying remap WITH scanout scaling\n"
                "    eye 0\n    red src 3 3 2154 2154\n    red dst 0 0 2160 2160\n"
                "    blue src 0 0 2160 2160\n    blue dst 6 6 2148 2148\n"
                "    eye 1\n    red src 2163 3 2154 2154\n    red dst 2160 0 2160 2160\n"
                "    blue src 2160 0 2160 2160\n    blue dst 2166 6 2148 2148\n"
                "Wrote outputimage ( " +
                run.output + " ).\n",
            run());
  const cv::Mat out = cv::imread(run.output, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(CV_8UC3, out.type());
  // The right eye's columns 8..15 lie left of its panel region (x from
  // 2160): all three channels follow the map itself there.
  for (int i = 0; i < 8; ++i)
    for (int c = 8; c < 16; ++c) {
      cv::Vec3b expected(220, 210, 200);
      if (showsInput(i)) {
        const cv::Vec4b in = input.at<cv::Vec4b>(2 * i - 2, 2 * (c - 8));
        expected = cv::Vec3b(in[0], in[1], in[2]);
      }
      ASSERT_EQ(expected, out.at<cv::Vec3b>(i, c)) << i << "," << c;
    }
}

// The map of the whole display for the call's configuration and focal length.
void wholeMap(const PredistortCall& call, int W, int H, int sw, int sh, tessel::HeadsetConfig& config, cv::Mat& map) {
  std::string error;
  ASSERT_TRUE(tessel::loadHeadsetConfig(config, error, call.view.headsetConfigPath));
  ASSERT_TRUE(tessel::buildPredistortionMap(map, config, W, H,
                                            tessel::makePredistortionView(tessel::ViewOptions(), sw, sh, call.focal)));
}

// The output is made band by band; it must be what one remap with the whole
// map gives, for any interpolation and with rows of the map that cross the
// bands unevenly (48 rows).
TEST(PredistortRun, OutputEqualsOneRemapWithTheWholeMap) {
  ScratchDir dir;
  cv::Mat input(80, 100, CV_8UC3);
  cv::randu(input, cv::Scalar::all(0), cv::Scalar::all(256));
  PredistortCall run;
  run.view.headsetConfigPath = fixture("hmd_64x48_roll.json");
  run.input = dir.file("in.png");
  run.output = dir.file("out.png");
  run.focal = 70.0f;
  ASSERT_TRUE(cv::imwrite(run.input, input));

  tessel::HeadsetConfig config;
  cv::Mat map;
  wholeMap(run, 64, 48, 100, 80, config, map);

  for (int interpolation : {cv::INTER_NEAREST, cv::INTER_LINEAR, cv::INTER_CUBIC, cv::INTER_LANCZOS4}) {
    SCOPED_TRACE(interpolation);
    run.interpolation = interpolation;
    run();
    cv::Mat expected;
    cv::remap(input, expected, map, cv::noArray(), interpolation, cv::BORDER_CONSTANT, cv::Scalar(220, 210, 200, 0));
    const cv::Mat out = cv::imread(run.output, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(expected.size(), out.size());
    EXPECT_EQ(0, cv::norm(expected, out, cv::NORM_INF));
  }
}

// With scanout scaling the bands also read map rows above and below them,
// up to the rows where the samples are clamped (a grown red source reaches
// past the map). The output must be what the whole maps give.
TEST(PredistortRun, ScanoutOutputEqualsRemapsWithTheWholeMaps) {
  ScratchDir dir;
  cv::Mat input(70, 90, CV_16UC3);
  cv::randu(input, cv::Scalar::all(0), cv::Scalar::all(65536));
  PredistortCall run;
  run.view.headsetConfigPath = fixture("hmd_40x80_scanout.json");
  run.input = dir.file("in.png");
  run.output = dir.file("out.png");
  run.focal = 50.0f;
  ASSERT_TRUE(cv::imwrite(run.input, input));
  run();

  tessel::HeadsetConfig config;
  cv::Mat map, red, blue;
  wholeMap(run, 40, 80, 90, 70, config, map);
  tessel::EyeChannelRects eyes[2] = {tessel::eyeChannelRects(config.eyes[0].scanout_scaling),
                                     tessel::eyeChannelRects(config.eyes[1].scanout_scaling)};
  ASSERT_EQ(-2, eyes[0].redSource.y);  // samples above the map's first row
  tessel::buildScanoutChannelMaps(map, eyes, 40, red, blue);
  std::vector<cv::Mat> channels, results(3);
  cv::split(input, channels);
  const cv::Mat* maps[3] = {&blue, &map, &red};
  const double background[3] = {220, 210, 200};
  for (int c = 0; c < 3; ++c)
    cv::remap(channels[c], results[c], *maps[c], cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar(background[c]));
  cv::Mat expected;
  cv::merge(results, expected);

  const cv::Mat out = cv::imread(run.output, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(CV_16UC3, out.type());
  ASSERT_EQ(expected.size(), out.size());
  EXPECT_EQ(0, cv::norm(expected, out, cv::NORM_INF));
}

TEST(PredistortRun, FailuresStopWithoutAnOutput) {
  ScratchDir dir;
  const std::string rgb = dir.file("rgb.png"), gray = dir.file("gray.png");
  ASSERT_TRUE(cv::imwrite(rgb, linearInput(3)));
  ASSERT_TRUE(cv::imwrite(gray, cv::Mat(12, 16, CV_8UC1, cv::Scalar(40))));

  struct Case {
    const char* what;
    PredistortCall run;
    std::string lastLine;
  };
  auto with = [&](auto change) {
    PredistortCall r;
    r.input = rgb;
    r.output = dir.file("out.png");
    change(r);
    return r;
  };
  const Case cases[] = {
      {"missing configuration", with([&](PredistortCall& r) { r.view.headsetConfigPath = dir.file("none.json"); }),
       "ERROR:  Could not read HMD JSON file ( " + dir.file("none.json") + " ).\n"},
      {"no eye target size", with([&](PredistortCall& r) { r.view.headsetConfigPath = fixture("controller_no_device.json"); }),
       "ERROR:  Invalid eye target size ( 0 x 0 ).\n"},
      {"missing input", with([&](PredistortCall& r) { r.input = dir.file("none.png"); }),
       "ERROR:  Could not read input image ( " + dir.file("none.png") + " ).\n"},
      {"one channel with scanout scaling", with([&](PredistortCall& r) { r.input = gray; r.view.headsetDefaults = true; }),
       "ERROR:  Scanout scaling needs an input image with at least three channels ( " + gray + " ).\n"},
      {"one channel under the background pixel", with([&](PredistortCall& r) { r.input = gray; r.pixel = {2, 2}; }),
       "ERROR:  /bgcolorpixel needs an 8- or 16-bit input image with 3 or 4 channels ( " + gray + " ).\n"},
      {"negative image width", with([&](PredistortCall& r) { r.view.imageWidth = -2.0; }), "ERROR:  Invalid image width ( -2.000000 ).\n"},
      {"pose without a rotation", with([&](PredistortCall& r) { r.view.imageWidth = 1.0; r.view.imagePose = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; }),
       "ERROR:  The provided matHeadFromImageCenter does not contain a valid rortation.\n"
       "The /withimagepose values are read as the rotation row by row, then the translation: "
       "r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3, then the image width [and the IPD].\n"},
      {"unknown interpolation", with([&](PredistortCall& r) { r.interpolation = 99; }),
       "ERROR:  Could not remap the input image ( " + rgb + " ).\n"},
      {"unwritable output", with([&](PredistortCall& r) { r.output = dir.file("missing/out.png"); }),
       "ERROR:  Could not write outputimage ( " + dir.file("missing/out.png") + " ).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string printed = c.run();
    EXPECT_FALSE(c.run.written);
    ASSERT_GE(printed.size(), c.lastLine.size());
    EXPECT_EQ(c.lastLine, printed.substr(printed.size() - c.lastLine.size())) << printed;
    EXPECT_FALSE(fileExists(c.run.output));
  }

  // A one-channel input is remapped as it is, with a background pixel
  // outside it giving black.
  PredistortCall plain = with([&](PredistortCall& r) { r.input = gray; r.pixel = {16, 3}; });
  plain();
  const cv::Mat out = cv::imread(plain.output, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(CV_8UC1, out.type());
  EXPECT_EQ(0, out.at<uchar>(0, 0));
  EXPECT_EQ(40, out.at<uchar>(3, 3));
}

// A configuration calibrated for one eye only: the other eye is still drawn,
// with a warning naming it, and the run succeeds.
TEST(PredistortRun, WarnsOfAnUncalibratedEye) {
  ScratchDir dir;
  PredistortCall run;
  run.view.headsetConfigPath = dir.file("half.json");
  run.input = dir.file("in.png");
  run.output = dir.file("out.png");
  tessel_test::writeBytes(run.view.headsetConfigPath, R"({
   "device" : { "eye_target_width_in_pixels" : 8, "eye_target_height_in_pixels" : 8, "num_windows" : 2 },
   "tracking_to_eye_transform" : [ { "distortion" : { "type" : "DISTORT_DPOLY3", "coeffs" : [ 0.1 ] } }, {} ]
})");
  ASSERT_TRUE(cv::imwrite(run.input, linearInput(3)));
  const std::string printed = run();
  EXPECT_TRUE(run.written);
  EXPECT_TRUE(fileExists(run.output));
  EXPECT_EQ(printed.find("WARNING:  The left eye"), std::string::npos) << printed;
  EXPECT_EQ(printed.rfind("Reading HMD configuration from:  " + run.view.headsetConfigPath + "\n" +
                              uncalibratedWarning("right", run.view.headsetConfigPath),
                          0),
            0u)
      << printed;
}

}  // namespace
