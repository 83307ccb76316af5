#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <string>

#include "display/predistortion_map.h"
#include "distortion/distortion_model.h"
#include "test_support/captured_output.h"

namespace {

using tessel::buildPredistortionMapForEyes;
using tessel::PredistortionEye;
using tessel::PredistortionView;

cv::Vec2f at(const cv::Mat& map, int row, int column) { return map.at<cv::Vec2f>(row, column); }

void expectPoint(const cv::Vec2f& actual, double x, double y, double tolerance = 1e-4) {
  EXPECT_NEAR(x, actual[0], tolerance);
  EXPECT_NEAR(y, actual[1], tolerance);
}

// Two plain eyes: identity intrinsics and eye rotation, no distortion.
struct PlainEyes {
  PredistortionEye eyes[2];
};

PredistortionView pinhole(int sw, int sh, float f, bool rotate = true) {
  tessel::ViewOptions options;
  options.rotate = rotate;
  return tessel::makePredistortionView(options, sw, sh, f);
}

PredistortionView posed(int sw, int sh, const tessel::ImagePose& pose, double width, double ipd, bool rotate) {
  tessel::ViewOptions options;
  options.rotate = rotate;
  options.imagePose = pose;
  options.imageWidth = width;
  options.ipd = ipd;
  return tessel::makePredistortionView(options, sw, sh, 0.0f);
}

TEST(PredistortMap, PinholeMapIsUprightAndCentred) {
  // 64 x 64 eyes with identity intrinsics: fx = fy = cx = cy = 32, panel
  // pixel (j, 64 - i) and ray ((j - 32)/32, (32 - i)/32, -1). With f = 32 on
  // a 100 x 80 source, pixel (j, i) shows (50 + j - 32, 40 + i - 32).
  PlainEyes plain;
  cv::Mat map;
  ASSERT_TRUE(buildPredistortionMapForEyes(map, plain.eyes, 64, 64, pinhole(100, 80, 32.0f)));
  ASSERT_EQ(CV_32FC2, map.type());
  ASSERT_EQ(cv::Size(128, 64), map.size());
  for (int eye = 0; eye < 2; ++eye) {
    expectPoint(at(map, 32, 64 * eye + 32), 50, 40);  // principal point: the source centre
    expectPoint(at(map, 32, 64 * eye + 40), 58, 40);  // right of it: right of the centre
    expectPoint(at(map, 45, 64 * eye + 32), 50, 53);  // below it: below the centre
    expectPoint(at(map, 0, 64 * eye + 0), 18, 8);
  }

  // Without rotation the picture turns by half a turn about the centre.
  cv::Mat turned;
  ASSERT_TRUE(buildPredistortionMapForEyes(turned, plain.eyes, 64, 64, pinhole(100, 80, 32.0f, false)));
  for (int r = 0; r < 64; r += 7)
    for (int c = 0; c < 128; c += 5) expectPoint(at(turned, r, c), 100 - at(map, r, c)[0], 80 - at(map, r, c)[1]);

  // Focal length 0: every element shows the centre, whatever the distortion.
  PlainEyes bent;
  for (PredistortionEye& e : bent.eyes) {
    e.distortion.type = tessel::DISTORT_DPOLY3;
    e.distortion.coeffs[0] = 0.3;
  }
  ASSERT_TRUE(buildPredistortionMapForEyes(map, bent.eyes, 64, 48, pinhole(101, 81, 0.0f)));
  for (int r = 0; r < 48; ++r)
    for (int c = 0; c < 128; ++c) ASSERT_EQ(cv::Vec2f(50.5f, 40.5f), at(map, r, c)) << r << "," << c;
}

TEST(PredistortMap, PoseModeMeetsAFlatPicture) {
  // The picture one metre in front of the head, facing it, 1 m wide.
  const tessel::ImagePose facing = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1};
  PlainEyes plain;
  cv::Mat map;

  // One eye at the head's centre: the principal ray hits the picture centre,
  // at whole-pixel halves of the source (50, 40 also for a 101-pixel width).
  for (int sw : {100, 101}) {
    ASSERT_TRUE(buildPredistortionMapForEyes(map, plain.eyes, 64, 64, posed(sw, 80, facing, 1.0, 0.0, false)));
    expectPoint(at(map, 32, 32), 50, 40);
    expectPoint(at(map, 32, 96), 50, 40);
  }

  // Eyes 64 mm apart: the left principal ray meets the picture 32 mm left of
  // its centre (3.2 pixels at 100 pixels per metre), the right one 32 mm right.
  ASSERT_TRUE(buildPredistortionMapForEyes(map, plain.eyes, 64, 64, posed(100, 80, facing, 1.0, 0.064, true)));
  expectPoint(at(map, 32, 32), 46.8, 40);
  expectPoint(at(map, 32, 96), 53.2, 40);
  // Pixel 48 of the left eye looks along (0.5, 0, -1): it meets the picture
  // 0.5 m right of the eye, 0.468 m right of the centre.
  expectPoint(at(map, 32, 48), 96.8, 40);
  // Row 40 looks along (0, -0.25, -1): 0.25 m below the centre.
  expectPoint(at(map, 40, 32), 46.8, 65);

  // A picture behind the head is met behind the eye, and used all the same.
  const tessel::ImagePose behind = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
  ASSERT_TRUE(buildPredistortionMapForEyes(map, plain.eyes, 64, 64, posed(100, 80, behind, 1.0, 0.0, true)));
  expectPoint(at(map, 32, 32), 50, 40);
  expectPoint(at(map, 32, 48), 0, 40);  // (0.5, 0, -1) reversed: 0.5 m left

  // A picture lying flat (turned a quarter about x): rays with no vertical
  // part run parallel to it and have no source point.
  const tessel::ImagePose lying = {1, 0, 0, 0, 0, -1, 0, 1, 0, 0, -1, 0};
  ASSERT_TRUE(buildPredistortionMapForEyes(map, plain.eyes, 64, 64, posed(100, 80, lying, 1.0, 0.0, true)));
  for (int c = 0; c < 128; ++c) ASSERT_EQ(cv::Vec2f(-1, -1), at(map, 32, c)) << c;
  EXPECT_NE(cv::Vec2f(-1, -1), at(map, 40, 32));
}

// A second, plain computation of one element, for eyes and poses that are
// neither identities nor axis-aligned.
cv::Vec2d directElement(const PredistortionEye& eye, int eyeIndex, int W, int H, const PredistortionView& v, int j,
                        int i) {
  // Distortion: DISTORT_DPOLY3 with k0 only, no centre, r^2 below r2max.
  const double xn = (j - W / 2.0) * 2.0 / W, yn = (i - H / 2.0) * 2.0 / H;
  const double s = 1.0 / (1.0 + eye.distortion.coeffs[0] * (xn * xn + yn * yn));
  const double px = (s * xn + 1.0) * W / 2.0, py = (H - W * s * yn) / 2.0;
  const auto& K = eye.intrinsics;
  const double fx = float(K[0][0] * float(W) / 2.0f), cx = float((1.0f - K[0][2]) * float(W) / 2.0f);
  const double fy = float(K[1][1] * float(H) / 2.0f), cy = float((1.0f - K[1][2]) * float(H) / 2.0f);
  const double d[3] = {(px - cx) / fx, (py - cy) / fy, -1.0};
  double h[3];
  for (int r = 0; r < 3; ++r) h[r] = eye.eyeToHead[r][0] * d[0] + eye.eyeToHead[r][1] * d[1] + eye.eyeToHead[r][2] * d[2];
  if (v.imageWidth == 0.0)
    return cv::Vec2d(v.sourceWidth / 2.0 + v.focalLength * h[0] / -h[2], v.sourceHeight / 2.0 - v.focalLength * h[1] / -h[2]);
  // Pose mode: solve eye + t h = T + a X + b Y (X, Y the first two pose
  // columns) by Cramer's rule.
  const auto& p = v.imagePose;
  const double X[3] = {p[0], p[3], p[6]}, Y[3] = {p[1], p[4], p[7]};
  const double e[3] = {(eyeIndex == 0 ? -1 : 1) * v.ipd / 2.0, 0.0, 0.0};
  const double rhs[3] = {e[0] - p[9], e[1] - p[10], e[2] - p[11]};
  auto det3 = [](const double* c0, const double* c1, const double* c2) {
    return c0[0] * (c1[1] * c2[2] - c1[2] * c2[1]) - c1[0] * (c0[1] * c2[2] - c0[2] * c2[1]) +
           c2[0] * (c0[1] * c1[2] - c0[2] * c1[1]);
  };
  const double minusH[3] = {-h[0], -h[1], -h[2]};
  const double D = det3(X, Y, minusH);
  const double a = det3(rhs, Y, minusH) / D, b = det3(X, rhs, minusH) / D;
  return cv::Vec2d(v.sourceWidth / 2 + a * v.sourceWidth / v.imageWidth,
                   v.sourceHeight / 2 - b * v.sourceWidth / v.imageWidth);
}

TEST(PredistortMap, AgreesWithADirectComputation) {
  PredistortionEye eyes[2];
  const double tilt[2] = {0.08, -0.05};
  for (int k = 0; k < 2; ++k) {
    eyes[k].intrinsics = {{{1.2f, 0.0f, 0.1f * (k == 0 ? 1 : -1)}, {0.0f, 0.9f, -0.2f}, {0.0f, 0.0f, 1.0f}}};
    const float c = float(std::cos(tilt[k])), s = float(std::sin(tilt[k]));
    eyes[k].eyeToHead = {{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};  // about y
    eyes[k].distortion.type = tessel::DISTORT_DPOLY3;
    eyes[k].distortion.coeffs[0] = 0.15 + 0.05 * k;
  }
  const double a = 0.35;  // the picture turned about y, off to the side and below
  const tessel::ImagePose pose = {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a), 0.1, -0.05, -1.5};
  const PredistortionView views[] = {pinhole(300, 200, 250.0f), posed(301, 201, pose, 1.2, 0.063, true)};
  for (const PredistortionView& view : views) {
    cv::Mat map;
    ASSERT_TRUE(buildPredistortionMapForEyes(map, eyes, 64, 48, view));
    for (int k = 0; k < 2; ++k)
      for (const cv::Point& p : {cv::Point(0, 0), cv::Point(63, 47), cv::Point(20, 31), cv::Point(47, 5)}) {
        const cv::Vec2d expected = directElement(eyes[k], k, 64, 48, view, p.x, p.y);
        SCOPED_TRACE(testing::Message() << "eye " << k << " pixel " << p << " pose " << view.imageWidth);
        expectPoint(at(map, p.y, 64 * k + p.x), expected[0], expected[1], 2e-3);
      }
  }
}

TEST(PredistortMap, RefusalsLeaveTheMapAlone) {
  PlainEyes plain;
  const tessel::ImagePose rows = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.2, 0.1, -2};  // rotation, then translation
  const tessel::ImagePose rowsWithTranslation = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // determinant 0
  struct Case {
    int W, H;
    PredistortionView view;
    const char* message;
  } cases[] = {
      {64, 48, posed(100, 80, rows, -1.0, 0.0, true), "ERROR:  Invalid image width ( -1.000000 ).\n"},
      {64, 48, posed(100, 80, rowsWithTranslation, 1.0, 0.0, true),
       "ERROR:  The provided matHeadFromImageCenter does not contain a valid rortation.\n"
       "The /withimagepose values are read as the rotation row by row, then the translation: "
       "r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3, then the image width [and the IPD].\n"},
      {0, 48, pinhole(100, 80, 10.0f), "ERROR:  Invalid eye target size ( 0 x 48 ).\n"},
      {64, -2, pinhole(100, 80, 10.0f), "ERROR:  Invalid eye target size ( 64 x -2 ).\n"},
      {20000, 20000, pinhole(100, 80, 10.0f), "ERROR:  Invalid eye target size ( 20000 x 20000 ).\n"},
  };
  for (const Case& c : cases) {
    cv::Mat map(3, 3, CV_32FC2, cv::Scalar(7, 7));
    EXPECT_EQ(c.message, tessel_test::printed([&] {
                EXPECT_FALSE(buildPredistortionMapForEyes(map, plain.eyes, c.W, c.H, c.view));
              }));
    EXPECT_EQ(cv::Size(3, 3), map.size());
    EXPECT_EQ(cv::Vec2f(7, 7), at(map, 1, 1));
  }
  cv::Mat map;
  EXPECT_EQ("", tessel_test::printed([&] {
              EXPECT_TRUE(buildPredistortionMapForEyes(map, plain.eyes, 64, 48, posed(100, 80, rows, 1.0, 0.0, true)));
            }));
}

TEST(PredistortMap, ThreadCountDoesNotChangeTheMap) {
  PredistortionEye eyes[2];
  for (PredistortionEye& e : eyes) {
    e.distortion.type = tessel::DISTORT_POLY3;
    e.distortion.coeffs[0] = 0.2;
    e.distortion.coeffs[2] = -0.01;
  }
  const tessel::ImagePose pose = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1};
  const int threads = cv::getNumThreads();
  cv::Mat many, one;
  ASSERT_TRUE(buildPredistortionMapForEyes(many, eyes, 96, 80, posed(640, 480, pose, 2.0, 0.06, true)));
  cv::setNumThreads(1);
  const bool built = buildPredistortionMapForEyes(one, eyes, 96, 80, posed(640, 480, pose, 2.0, 0.06, true));
  cv::setNumThreads(threads);
  ASSERT_TRUE(built);
  EXPECT_EQ(0, std::memcmp(many.data, one.data, many.total() * many.elemSize()));
}

}  // namespace
