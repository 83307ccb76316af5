#include "calibration/display_fit.h"
#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <ceres/autodiff_cost_function.h>
#include <ceres/problem.h>
#include <ceres/solver.h>

#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace tessel;
using tessel_test::printed;
using tessel_test::silently;

namespace {

// A display of 800 x 600 seen by a camera with known optics. Pairs are made
// by an independent forward computation: the pattern dot is distorted
// (DISTORT_DPOLY3 about the centre given by projCtr), turned into a display
// pixel, and the camera ray that projects onto that pixel is found by
// undoing the projection and the rotation.
struct Truth {
  double focus[2];
  double projCtr[2];
  double eyeRotate[3];
  double k[3];
};

constexpr int32_t kW = 800;
constexpr int32_t kH = 600;

CameraIntrinsics TestCamera() {
  CameraIntrinsics camera;
  camera.width = 660;
  camera.height = 500;
  camera.undist_width = 660;
  camera.undist_height = 500;
  camera.focal_x = 500.0;
  camera.focal_y = 510.0;
  camera.center_x = 330.0;
  camera.center_y = 250.0;
  return camera;
}

// Rodrigues' formula, rows of R.
void RotationMatrix(const double w[3], double R[3][3]) {
  const double theta = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  const double k[3] = {w[0] / theta, w[1] / theta, w[2] / theta};
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double K[3][3] = {{0.0, -k[2], k[1]}, {k[2], 0.0, -k[0]}, {-k[1], k[0], 0.0}};
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) R[r][col] = (r == col ? c : 0.0) + s * K[r][col] + (1.0 - c) * k[r] * k[col];
}

// The camera pixel (undistorted image) that sees pattern dot (sx, sy).
cv::Point2d CameraPixelOf(const Truth& t, const CameraIntrinsics& camera, double sx, double sy) {
  const double xn = (sx - kW / 2.0) / (kW / 2.0);
  const double yn = -(sy - kH / 2.0) / (kW / 2.0);
  const double d[2] = {(t.projCtr[0] - kW / 2.0) / (kW / 2.0), (t.projCtr[1] - kH / 2.0) / (kW / 2.0)};
  const double dx = xn - d[0];
  const double dy = yn - d[1];
  const double r2 = dx * dx + dy * dy;
  const double s = 1.0 / (1.0 + t.k[0] * r2 + t.k[1] * r2 * r2 + t.k[2] * r2 * r2 * r2);
  const double px = (d[0] + s * dx + 1.0) * kW / 2.0;
  const double py = (kW * (d[1] + s * dy) + kH) / 2.0;
  // Camera-frame direction (X/Z, Y/Z, 1) in the y-up frame looking along -z,
  // rotated back with the transpose.
  const double q1[3] = {(px - t.projCtr[0]) / t.focus[0], -(py - t.projCtr[1]) / t.focus[1], -1.0};
  double R[3][3];
  RotationMatrix(t.eyeRotate, R);
  double q[3];
  for (int i = 0; i < 3; ++i) q[i] = R[0][i] * q1[0] + R[1][i] * q1[1] + R[2][i] * q1[2];
  const double tx = q[0] / -q[2];
  const double ty = q[1] / q[2];
  return {tx * camera.focal_x + camera.center_x, ty * camera.focal_y + camera.center_y};
}

struct Pairs {
  std::vector<cv::Point2d> display;
  std::vector<cv::Point2d> camera;
};

Pairs GridPairs(const Truth& t, const CameraIntrinsics& camera) {
  Pairs pairs;
  for (double sy = 40.0; sy <= 560.0; sy += 65.0) {
    for (double sx = 40.0; sx <= 760.0; sx += 60.0) {
      pairs.display.emplace_back(sx, sy);
      pairs.camera.push_back(CameraPixelOf(t, camera, sx, sy));
    }
  }
  return pairs;
}

const Truth kTruth = {{410.0, 405.0}, {395.0, 310.0}, {0.01, -0.02, 0.005}, {0.05, -0.01, 0.002}};

void ExpectTruth(const DisplayFit& fit, const Truth& t) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(fit.focus[i], t.focus[i], 1e-4) << "focus " << i;
    EXPECT_NEAR(fit.projCtr[i], t.projCtr[i], 1e-4) << "projCtr " << i;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(fit.eyeRotate[i], t.eyeRotate[i], 1e-7) << "eyeRotate " << i;
    EXPECT_NEAR(fit.coeffs[i], t.k[i], 1e-6) << "coeff " << i;
  }
}

TEST(DisplayFitSolve, AllBlocksRecoverKnownParameters) {
  const CameraIntrinsics camera = TestCamera();
  const Pairs pairs = GridPairs(kTruth, camera);
  DisplayFit fit;
  InitFit(fit, kW, kH, camera);
  AddPointPairs(fit, pairs.display, pairs.camera);

  bool solved = false;
  const std::string out = printed([&] { solved = SolveFit(fit, kSolveAll, false, 0.0); });
  ASSERT_TRUE(solved) << out;
  ExpectTruth(fit, kTruth);
  EXPECT_NE(out.find("solved, final cost (RMSE)=0.000000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("min, max R2 is:  "), std::string::npos) << out;
  // Quiet: no iteration table and no summary line.
  EXPECT_EQ(out.find("iter"), std::string::npos) << out;
}

TEST(DisplayFitSolve, CoefficientsAloneWithBlocksFrozen) {
  const CameraIntrinsics camera = TestCamera();
  const Pairs pairs = GridPairs(kTruth, camera);
  DisplayFit fit;
  InitFit(fit, kW, kH, camera);
  std::copy(kTruth.focus, kTruth.focus + 2, fit.focus);
  std::copy(kTruth.projCtr, kTruth.projCtr + 2, fit.projCtr);
  std::copy(kTruth.eyeRotate, kTruth.eyeRotate + 3, fit.eyeRotate);
  AddPointPairs(fit, pairs.display, pairs.camera);

  bool solved = false;
  const std::string out = printed([&] { solved = SolveFit(fit, kSolveCoeffs, true, 0.0); });
  ASSERT_TRUE(solved) << out;
  ExpectTruth(fit, kTruth);
  EXPECT_EQ(fit.focus[0], kTruth.focus[0]);
  EXPECT_EQ(fit.eyeRotate[2], kTruth.eyeRotate[2]);
  // Verbose: the iteration table and the summary line after the RMSE.
  const size_t rmse = out.find("solved, final cost (RMSE)=");
  ASSERT_NE(rmse, std::string::npos) << out;
  EXPECT_NE(out.find("iter"), std::string::npos) << out;
  EXPECT_NE(out.find("Ceres Solver Report", rmse), std::string::npos) << out;
}

// Pairs beyond the r2 limit (about the centre when the problem is built) are
// not fitted, but the range afterwards covers every pair.
TEST(DisplayFitSolve, RadiusLimitLeavesOutFarPairs) {
  const CameraIntrinsics camera = TestCamera();
  Pairs pairs = GridPairs(kTruth, camera);
  // Corrupt the four corners, the pairs farthest from the centre.
  size_t corners = 0;
  for (size_t j = 0; j < pairs.display.size(); ++j) {
    const cv::Point2d& s = pairs.display[j];
    if ((s.x == 40.0 || s.x == 760.0) && (s.y == 40.0 || s.y == 560.0)) {
      pairs.camera[j].x += 25.0;
      ++corners;
    }
  }
  ASSERT_EQ(corners, 4u);
  DisplayFit fit;
  InitFit(fit, kW, kH, camera);
  AddPointPairs(fit, pairs.display, pairs.camera);

  bool solved = false;
  silently([&] { solved = SolveFit(fit, kSolveAll, false, 1.0); });
  ASSERT_TRUE(solved);
  ExpectTruth(fit, kTruth);
  // The farthest pair is the corner (760, 560) at (0.9, -0.65), about the
  // fitted centre d = (-5, 10) / 400.
  const double dx = 0.9 + 5.0 / 400.0;
  const double dy = -0.65 - 10.0 / 400.0;
  EXPECT_NEAR(fit.maxR2, dx * dx + dy * dy, 1e-6);
}

// With displaced pairs, a robust fit, the rejection and a second fit give
// back the exact parameters.
TEST(DisplayFitSolve, OutliersRejectedThenRefitExactly) {
  const CameraIntrinsics camera = TestCamera();
  Pairs pairs = GridPairs(kTruth, camera);
  const size_t displaced[] = {7, 30, 61, 100, 110};
  for (size_t j : displaced) {
    pairs.camera[j].x += 20.0;
    pairs.camera[j].y -= 15.0;
  }
  DisplayFit fit;
  InitFit(fit, kW, kH, camera);
  fit.useLoss = true;
  fit.lossParameter = 1.0;
  AddPointPairs(fit, pairs.display, pairs.camera);
  const size_t total = fit.displayPoints.size();

  bool solvedFirst = false;
  bool solvedAgain = false;
  int32_t rejected = -1;
  const std::string out = printed([&] {
    solvedFirst = SolveFit(fit, kSolveAll, false, 0.0);
    if (!solvedFirst) return;
    rejected = RejectOutliers(fit, 10, 2.0);
    solvedAgain = SolveFit(fit, kSolveAll, false, 0.0);
  });
  ASSERT_TRUE(solvedFirst) << out;
  ASSERT_TRUE(solvedAgain) << out;

  EXPECT_EQ(rejected, 5);
  EXPECT_NE(out.find("WARNING: rejected 5 outliers\n"), std::string::npos) << out;
  ASSERT_EQ(fit.displayPoints.size(), total - 5);
  ASSERT_EQ(fit.cameraPoints.size(), total - 5);
  ExpectTruth(fit, kTruth);
}

// The spline's control values restart at 1 in every solve; control values
// that no pair reaches stay there, the unused coefficients keep theirs.
TEST(DisplayFitSolve, SplineControlValuesRestartAtOne) {
  const CameraIntrinsics camera = TestCamera();
  const Truth identity = {{400.0, 400.0}, {400.0, 300.0}, {0.0, 0.0, 0.01}, {0.0, 0.0, 0.0}};
  const Pairs pairs = GridPairs(identity, camera);
  DisplayFit fit;
  InitFit(fit, kW, kH, camera);
  std::copy(identity.focus, identity.focus + 2, fit.focus);
  std::copy(identity.projCtr, identity.projCtr + 2, fit.projCtr);
  std::copy(identity.eyeRotate, identity.eyeRotate + 3, fit.eyeRotate);
  fit.kind = DISTORT_BSPLINE;
  for (double& k : fit.coeffs) k = 0.5;
  AddPointPairs(fit, pairs.display, pairs.camera);

  bool solved = false;
  silently([&] { solved = SolveFit(fit, kSolveCoeffs, false, 0.0); });
  ASSERT_TRUE(solved);
  // Every r2 is below 1.6, so u = r2 / 16 stays in the first of five
  // segments: controls 0..3 fit the identity, 4..7 are not reached.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(fit.coeffs[i], 1.0, 1e-4) << i;
  for (int i = 4; i < 8; ++i) EXPECT_EQ(fit.coeffs[i], 1.0) << i;
  for (int i = 8; i < 16; ++i) EXPECT_EQ(fit.coeffs[i], 0.5) << i;
}

TEST(DisplayFitSolve, NothingToFitIsRefusedBeforeSolving) {
  const CameraIntrinsics camera = TestCamera();
  const Pairs pairs = GridPairs(kTruth, camera);
  struct Case {
    bool withPairs;
    double r2Limit;
  };
  // No pairs at all, and pairs that all lie beyond the limit about a centre
  // at the top left corner (the nearest pair is at r2 = 0.02).
  for (const Case& c : {Case{false, 0.0}, Case{true, 1e-3}}) {
    DisplayFit fit;
    InitFit(fit, kW, kH, camera);
    if (c.withPairs) {
      AddPointPairs(fit, pairs.display, pairs.camera);
      fit.projCtr[0] = 0.0;
      fit.projCtr[1] = 0.0;
    }
    EXPECT_EQ(printed([&] { EXPECT_FALSE(SolveFit(fit, kSolveAll, true, c.r2Limit)); }),
              "ERROR:  No point pairs to fit: the calibration solve needs at least one identified dot.\n");
    EXPECT_EQ(fit.focus[0], kW / 2.0);
    EXPECT_EQ(fit.projCtr[1], c.withPairs ? 0.0 : kH / 2.0);
    EXPECT_EQ(fit.eyeRotate[0], 0.0001);
    EXPECT_EQ(fit.maxR2, 0.0);
  }
}

TEST(DisplayFitSolve, FailuresReportedInOrder) {
  const CameraIntrinsics camera = TestCamera();
  Pairs pairs = GridPairs(kTruth, camera);
  DisplayFit fit;
  InitFit(fit, kW, kH, camera);
  AddPointPairs(fit, pairs.display, pairs.camera);

  EXPECT_EQ(printed([&] { EXPECT_FALSE(SolveFit(fit, static_cast<SolveKind>(1), true, 0.0)); }),
            "ERROR:  Invalid dist type / solve type combination.\n");

  // A pair that cannot be evaluated stops the solver without convergence.
  pairs.camera[3].x = std::nan("");
  InitFit(fit, kW, kH, camera);
  AddPointPairs(fit, pairs.display, pairs.camera);
  const std::string out = printed([&] { EXPECT_FALSE(SolveFit(fit, kSolveAll, false, 0.0)); });
  const std::string tail = "\nERROR:  Calibration solve did not converge.\n";
  ASSERT_GE(out.size(), tail.size()) << out;
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
  EXPECT_NE(out.find("Ceres Solver Report"), std::string::npos) << out;
  EXPECT_EQ(out.find("min, max R2"), std::string::npos) << out;
}

}  // namespace

// The iteration table is printed through the tool's console so that a solve
// run ahead of its turn can hold it back; it must read as the solver's own
// table. Both tables of one small problem, the two time columns cut.
namespace {

struct ExponentialResidual {
  double x, y;
  template <typename T>
  bool operator()(const T* ab, T* residual) const {
    residual[0] = ab[0] * exp(ab[1] * T(x)) - T(y);
    return true;
  }
};

// y = a exp(b x) with a little misfit, for a and b in one block (the
// calibration's coefficient fits have one block too).
void addExponentialPairs(ceres::Problem& problem, double* ab) {
  for (int i = 0; i < 20; ++i) {
    const double x = 0.1 * i;
    const double y = 2.0 * std::exp(0.3 * x) + 0.01 * std::sin(7.0 * i);
    problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<ExponentialResidual, 1, 2>(new ExponentialResidual{x, y}), nullptr, ab);
  }
}

// The table's lines: the heading, then each iteration's line with its last
// two columns (the times) cut.
std::vector<std::string> iterationTable(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (lines.empty()) {
      if (line.rfind("iter ", 0) == 0) lines.push_back(line);
      continue;
    }
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[first]))) break;
    for (int column = 0; column < 2; ++column) line = line.substr(0, line.find_last_not_of(' ', line.rfind(' ')) + 1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST(DisplayFitSolve, IterationTableReadsAsTheSolversOwn) {
  double ourFit[2] = {1.0, 0.0}, theirFit[2] = {1.0, 0.0};
  ceres::Problem ours, theirs;
  addExponentialPairs(ours, ourFit);
  addExponentialPairs(theirs, theirFit);
  double rmse = 0.0;
  const std::string ourOut = printed([&] { EXPECT_TRUE(RunSolver(ours, true, rmse)); });

  ceres::Solver::Options options;
  options.linear_solver_type = ceres::ITERATIVE_SCHUR;
  options.max_num_iterations = 200;
  options.num_threads = 1;
  options.minimizer_progress_to_stdout = true;
  ceres::Solver::Summary summary;
  const std::string theirOut = printed([&] { ceres::Solve(options, &theirs, &summary); });

  const std::vector<std::string> expected = iterationTable(theirOut);
  ASSERT_GE(expected.size(), 3u) << theirOut;
  EXPECT_EQ(iterationTable(ourOut), expected) << ourOut << "\n---\n" << theirOut;
  EXPECT_EQ(ourFit[0], theirFit[0]);
  EXPECT_EQ(ourFit[1], theirFit[1]);
}
