// The board poses a calibration's photographs were taken in, read back from
// board_poses.json, and the part of the sensor their inner corners cover:
// where camera-compare measures the calibrated lens model without
// extrapolating it.
#include "rig/rig_board_poses.h"
#include "rig/rig_camera_compare.h"
#include "rig/rig_corner_hulls.h"

#include "test_support/captured_output.h"
#include "test_support/pinhole_camera.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace tessel;
using tessel_test::pinholeCamera;
using tessel_test::printed;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

// A pose JSON with the given rotation rows and translation text.
std::string poseText(const char* rotation, const char* translation) {
  return std::string("{ \"photograph\": \"checkerboard_01.png\", \"rotation\": ") + rotation +
         ", \"translation\": " + translation + " }";
}

const char* const kIdentity = "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]";
const char* const kBoard = "\"board\": { \"columns\": 9, \"rows\": 6, \"square\": 30, \"margin\": 1 }";

std::string posesText(const std::string& board, const std::string& poses) {
  return "{ " + board + ", \"poses\": [ " + poses + " ] }";
}

TEST(RigBoardPoses, ReadsBoardAndPosesAndRefusesAnythingElse) {
  ScratchDir dir;
  const std::string path = dir.file("board_poses.json");
  const std::string good = poseText(kIdentity, "[-120, -75, 900.5]");
  writeBytes(path, posesText(kBoard, good + ", " + poseText("[[0, -1, 0], [1, 0, 0], [0, 0, 1]]", "[1, 2, 3]")));
  CheckerboardPoses poses;
  ASSERT_TRUE(readCheckerboardPosesFile(path, poses));
  EXPECT_EQ(poses.board.columns, 9);
  EXPECT_EQ(poses.board.rows, 6);
  EXPECT_EQ(poses.board.square, 30.0);
  EXPECT_EQ(poses.board.margin, 1);
  ASSERT_EQ(poses.poses.size(), 2u);
  EXPECT_EQ(poses.poses[0].translation[2], 900.5);
  EXPECT_EQ(poses.poses[1].rotation[0][1], -1.0);
  EXPECT_EQ(poses.poses[1].rotation[1][0], 1.0);

  std::string tooMany;
  for (int i = 0; i < 1001; ++i) tooMany += (i ? ", " : "") + good;
  struct Case {
    const char* name;
    std::string text;  // not written for the missing file
    const char* message;
  };
  const Case cases[] = {
      {"missing file", "", "Could not read the board poses"},
      {"not JSON", "{ \"board\": ", "Could not read the board poses"},
      {"not an object", "[1, 2]", "Could not read the board poses"},
      {"no board", "{ \"poses\": [ " + good + " ] }", "need a \"board\" object"},
      {"no rows", posesText("\"board\": { \"columns\": 9, \"square\": 30, \"margin\": 1 }", good), "\"rows\""},
      {"one column", posesText("\"board\": { \"columns\": 1, \"rows\": 6, \"square\": 30, \"margin\": 1 }", good),
       "\"columns\" and \"rows\" of 2 to 100"},
      {"square as text",
       posesText("\"board\": { \"columns\": 9, \"rows\": 6, \"square\": \"30\", \"margin\": 1 }", good),
       "\"square\" of more than 0"},
      {"no square", posesText("\"board\": { \"columns\": 9, \"rows\": 6, \"margin\": 1 }", good), "\"square\""},
      {"no margin", posesText("\"board\": { \"columns\": 9, \"rows\": 6, \"square\": 30 }", good), "\"margin\""},
      {"no poses", "{ " + std::string(kBoard) + " }", "\"poses\" list of 1 to 1000"},
      {"no pose", posesText(kBoard, ""), "\"poses\" list of 1 to 1000"},
      {"too many poses", posesText(kBoard, tooMany), "\"poses\" list of 1 to 1000"},
      {"two rotation rows", posesText(kBoard, poseText("[[1, 0, 0], [0, 1, 0]]", "[0, 0, 900]")),
       "Board pose 1 needs a \"rotation\""},
      {"short rotation row", posesText(kBoard, poseText("[[1, 0], [0, 1, 0], [0, 0, 1]]", "[0, 0, 900]")),
       "Board pose 1 needs"},
      {"short translation", posesText(kBoard, good + ", " + poseText(kIdentity, "[0, 900]")), "Board pose 2 needs"},
      {"no translation", posesText(kBoard, "{ \"rotation\": " + std::string(kIdentity) + " }"), "Board pose 1 needs"},
      {"scaled rotation", posesText(kBoard, poseText("[[2, 0, 0], [0, 2, 0], [0, 0, 2]]", "[0, 0, 900]")),
       "Board pose 1 has a \"rotation\" that is not a rotation"},
      {"mirror", posesText(kBoard, poseText("[[1, 0, 0], [0, 1, 0], [0, 0, -1]]", "[0, 0, 900]")),
       "not a rotation"},
  };
  for (const Case& c : cases) {
    const std::string casePath = dir.file(std::string(c.name) + ".json");
    if (!c.text.empty()) writeBytes(casePath, c.text);
    bool ok = true;
    const std::string output = printed([&] { ok = readCheckerboardPosesFile(casePath, poses); });
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(output.rfind("ERROR:  ", 0), 0u) << c.name << ": " << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.name << ": " << output;
    EXPECT_NE(output.find(casePath), std::string::npos) << c.name << ": " << output;
    EXPECT_TRUE(poses.poses.empty()) << c.name;
  }
}

CheckerboardPose facingPose(double tx, double ty) {
  CheckerboardPose pose;
  pose.translation[0] = tx;
  pose.translation[1] = ty;
  pose.translation[2] = 1000.0;
  return pose;
}

// A 3 x 3 corner board of 40 mm squares rolled by 45 degrees about its
// centre, which is seen at the sensor's middle: its corners span a square
// standing on its tip, 40 sqrt(2) pixels from (100, 100) to each tip.
TEST(RigCornerHulls, HullFollowsTheCornersNotTheirBoundingBox) {
  CheckerboardPoses poses;
  poses.board.columns = poses.board.rows = 3;
  poses.board.square = 40.0;
  CheckerboardPose pose;
  const double c = std::sqrt(0.5);
  const double rotation[3][3] = {{c, -c, 0}, {c, c, 0}, {0, 0, 1}};
  std::copy(&rotation[0][0], &rotation[0][0] + 9, &pose.rotation[0][0]);
  pose.translation[0] = 0.0;
  pose.translation[1] = -80.0 * c;
  pose.translation[2] = 1000.0;
  poses.poses = {pose};
  const std::vector<CornerHull> hulls = checkerboardCornerHulls(pinholeCamera(), poses);
  ASSERT_EQ(hulls.size(), 1u);
  const double tip = 40.0 * std::sqrt(2.0);
  EXPECT_TRUE(insideCornerHulls(hulls, 100.0, 100.0));
  EXPECT_TRUE(insideCornerHulls(hulls, 100.0 + tip - 0.01, 100.0));
  EXPECT_TRUE(insideCornerHulls(hulls, 100.0, 100.0 - tip + 0.01));
  EXPECT_TRUE(insideCornerHulls(hulls, 120.0, 130.0));
  EXPECT_FALSE(insideCornerHulls(hulls, 100.0 + tip + 0.01, 100.0));
  EXPECT_FALSE(insideCornerHulls(hulls, 140.0, 140.0));  // inside the bounding box, beyond the edge
  EXPECT_FALSE(insideCornerHulls(hulls, 60.0, 140.0));
  EXPECT_FALSE(insideCornerHulls({}, 100.0, 100.0));
}

// Two 5 x 4 corner boards of 20 mm squares facing the camera: the first's
// corners span pixels x 60 ... 140, y 70 ... 130, the second's x 100 ...
// 180. The 65 x 65 grid has a point every 199/64 = 3.109375 pixels, so the
// union holds columns 20 ... 57 and rows 23 ... 41: 38 x 19 = 722 points
// (969 if the overlap were counted twice).
TEST(RigCameraCompare, LensModelAloneWhereTheCornersWereSeen) {
  const CameraIntrinsics truth = pinholeCamera();
  CheckerboardPoses poses;
  poses.board.columns = 5;
  poses.board.rows = 4;
  poses.board.square = 20.0;
  poses.poses = {facingPose(-40.0, -30.0), facingPose(0.0, -30.0)};

  RigCameraComparison comparison;
  ASSERT_TRUE(compareRigCamera(truth, truth, comparison));
  EXPECT_FALSE(comparison.coveredMeasured);
  EXPECT_EQ(printed([&] { printRigCameraComparison(comparison); }).find("corners were seen"), std::string::npos);

  ASSERT_TRUE(compareRigCamera(truth, truth, comparison, &poses));
  ASSERT_TRUE(comparison.coveredMeasured);
  EXPECT_EQ(comparison.coveredSamples, 722);
  EXPECT_DOUBLE_EQ(comparison.coveredShare, 722.0 / 4225.0);
  EXPECT_LT(comparison.coveredLensMax, 1e-6);
  EXPECT_NE(printed([&] { printRigCameraComparison(comparison); })
                .find("The lens model alone, where the board's corners were seen (17.1% of the sensor): RMS 0.000 px, "
                      "largest 0.000 px (722 points)\n"),
            std::string::npos);

  // A lens wrong in its r^4 term is wrong by little where the corners were
  // seen, near the middle, and by more toward the sensor's edges.
  CameraIntrinsics recovered = truth;
  recovered.distort.coeffs[1] = 20.0;
  ASSERT_TRUE(compareRigCamera(truth, recovered, comparison, &poses));
  EXPECT_EQ(comparison.coveredSamples, 722);
  EXPECT_GT(comparison.coveredLensMax, 1e-4);
  EXPECT_TRUE(std::isfinite(comparison.coveredLensMax));
  EXPECT_LT(comparison.coveredLensMax, 0.5 * comparison.lensMax);

  // The same figures from the lens formula: at grid point p the true ray is
  // t = (p - 100) / 1000, which the wrong lens puts at
  // 100 + 1000 t (1 + 20 |t|^4); per axis the least-squares line through
  // (put, p) over the covered points, and what remains.
  auto forEachCovered = [](auto fn) {
    for (int j = 23; j <= 41; ++j) {
      for (int i = 20; i <= 57; ++i) {
        const double px = 199.0 * i / 64.0, py = 199.0 * j / 64.0;
        const double tx = (px - 100.0) / 1000.0, ty = (py - 100.0) / 1000.0;
        const double stretch = 1.0 + 20.0 * std::pow(tx * tx + ty * ty, 2);
        fn(100.0 + 1000.0 * tx * stretch, px, 100.0 + 1000.0 * ty * stretch, py);
      }
    }
  };
  double sums[2][4] = {};  // per axis: sum of put, of p, of put^2, of put p
  forEachCovered([&](double qx, double px, double qy, double py) {
    const double q[2] = {qx, qy}, p[2] = {px, py};
    for (int axis = 0; axis < 2; ++axis) {
      sums[axis][0] += q[axis];
      sums[axis][1] += p[axis];
      sums[axis][2] += q[axis] * q[axis];
      sums[axis][3] += q[axis] * p[axis];
    }
  });
  double scale[2], offset[2];
  for (int axis = 0; axis < 2; ++axis) {
    const double* sum = sums[axis];
    scale[axis] = (722.0 * sum[3] - sum[0] * sum[1]) / (722.0 * sum[2] - sum[0] * sum[0]);
    offset[axis] = (sum[1] - scale[axis] * sum[0]) / 722.0;
  }
  double sumSquares = 0.0, largest = 0.0;
  forEachCovered([&](double qx, double px, double qy, double py) {
    const double d2 = std::pow(px - (scale[0] * qx + offset[0]), 2) + std::pow(py - (scale[1] * qy + offset[1]), 2);
    sumSquares += d2;
    largest = std::max(largest, std::sqrt(d2));
  });
  EXPECT_NEAR(comparison.coveredLensRms, std::sqrt(sumSquares / 722.0), 1e-6);
  EXPECT_NEAR(comparison.coveredLensMax, largest, 1e-6);

  // Corners behind the camera draw no hull: nothing of the grid is covered.
  poses.poses = {facingPose(0.0, 0.0)};
  poses.poses[0].translation[2] = -1000.0;
  ASSERT_TRUE(compareRigCamera(truth, recovered, comparison, &poses));
  EXPECT_EQ(comparison.coveredSamples, 0);
  EXPECT_NE(printed([&] { printRigCameraComparison(comparison); }).find("(0.0% of the sensor): no point"),
            std::string::npos);
}

}  // namespace
