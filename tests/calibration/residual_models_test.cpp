#include "calibration/residual_models.h"

#include "calibration/residual_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tessel;

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

// Pattern pixels (y up) to the normalised display frame, by hand.
void Normalise(double sx, double sy, double out[2]) {
  out[0] = (sx - kW / 2.0) * 2.0 / kW;
  out[1] = -(sy - kH / 2.0) * 2.0 / kW;
}

struct Blocks {
  double focus[2];
  double projCtr[2];
  double eyeRotate[3];
  double coeffs[16];
};

void Evaluate(Distortion_Type kind, double r2max, const double displayPt[2], const double cameraPt[2],
              const Blocks& b, double residual[2]) {
  const Resid_FocusPctrEyeCoeffsDctr<PolyDistorter> functor(kind, 8, r2max, displayPt, cameraPt, kW, kH);
  ASSERT_TRUE(functor(b.focus, b.projCtr, b.eyeRotate, b.coeffs, residual));
}

// With no rotation and a model that is the identity, the residual is the
// dot's column and row (from the top) minus the pinhole projection.
TEST(ResidualModels, IdentityModelGivesPinholeDifference) {
  Blocks b = {{900.0, 880.0}, {950.0, 560.0}, {0.0, 0.0, 0.0}, {}};
  double displayPt[2];
  Normalise(1200.0, 300.0, displayPt);
  const double cameraPt[2] = {0.25, -0.5};
  // (1200 - 900*0.25 - 950, (1080 - 300) - 880*(-0.5) - 560)
  const double expected[2] = {25.0, 660.0};

  const Distortion_Type identityKinds[] = {DISTORT_POLY2_TANGENT, DISTORT_POLY3,         DISTORT_RPOLY2_2,
                                           DISTORT_DPOLY3,        DISTORT_DPOLY4_SCALED, DISTORT_DPOLY4_QUADRATIC_TILT};
  for (Distortion_Type kind : identityKinds) {
    double r[2];
    Evaluate(kind, 16.0, displayPt, cameraPt, b, r);
    EXPECT_NEAR(r[0], expected[0], 1e-9) << DistortionTypeToString(kind);
    EXPECT_NEAR(r[1], expected[1], 1e-9) << DistortionTypeToString(kind);
  }
  // A spline with every control value 1 is the identity too, beyond r2max as well.
  for (int i = 0; i < 8; ++i) b.coeffs[i] = 1.0;
  double r[2];
  Evaluate(DISTORT_BSPLINE, 0.01, displayPt, cameraPt, b, r);
  EXPECT_NEAR(r[0], expected[0], 1e-9);
  EXPECT_NEAR(r[1], expected[1], 1e-9);
}

// The model acts about d = ((px - W/2) 2/W, (py - H/2) 2/W), y down.
TEST(ResidualModels, DistortionActsAboutCentreFromProjCtr) {
  Blocks b = {{1000.0, 1000.0}, {1000.0, 500.0}, {0.0, 0.0, 0.0}, {0.1, -0.02}};
  double displayPt[2];
  Normalise(1500.0, 200.0, displayPt);
  const double cameraPt[2] = {0.1, 0.2};

  const double d[2] = {40.0 * 2.0 / kW, -40.0 * 2.0 / kW};
  const double dx = displayPt[0] - d[0];
  const double dy = displayPt[1] - d[1];
  const double r2 = dx * dx + dy * dy;
  const double s = 1.0 / (1.0 + 0.1 * r2 - 0.02 * r2 * r2);
  const double xd = d[0] + s * dx;
  const double yd = d[1] + s * dy;
  const double pd[2] = {(xd + 1.0) * kW / 2.0, (kW * yd + kH) / 2.0};
  const double pc[2] = {1000.0 * 0.1 + 1000.0, 1000.0 * 0.2 + 500.0};

  double r[2];
  Evaluate(DISTORT_DPOLY3, 16.0, displayPt, cameraPt, b, r);
  EXPECT_NEAR(r[0], pd[0] - pc[0], 1e-9);
  EXPECT_NEAR(r[1], pd[1] - pc[1], 1e-9);
  // The clamp is never applied while fitting: r2max below r2 changes nothing.
  double unclamped[2];
  Evaluate(DISTORT_DPOLY3, 0.01, displayPt, cameraPt, b, unclamped);
  EXPECT_NEAR(unclamped[0], r[0], 1e-9);
  EXPECT_NEAR(unclamped[1], r[1], 1e-9);
}

// The display pixel (px, H - py) in pattern pixels is the distortion centre,
// a fixed point of the polynomial, rational and spline kinds; the ray along
// the view axis lands on projCtr.
TEST(ResidualModels, ProjectionCentreIsFixedPoint) {
  const Blocks b = {{700.0, 720.0},
                    {1010.0, 490.0},
                    {0.0, 0.0, 0.0},
                    {0.9, 1.3, 0.7, 1.1, 0.8, 1.2, 0.95, 1.05, 0.0, 0.3, 0.2}};
  double displayPt[2];
  Normalise(1010.0, kH - 490.0, displayPt);
  const double cameraPt[2] = {0.0, 0.0};
  const Distortion_Type kinds[] = {DISTORT_POLY2_TANGENT, DISTORT_POLY3,  DISTORT_RPOLY2_1,
                                   DISTORT_DPOLY3,        DISTORT_DPOLY4_QUADRATIC_TILT, DISTORT_R1_POLY_4,
                                   DISTORT_BSPLINE};
  for (Distortion_Type kind : kinds) {
    double r[2];
    Evaluate(kind, 16.0, displayPt, cameraPt, b, r);
    EXPECT_NEAR(r[0], 0.0, 1e-9) << DistortionTypeToString(kind);
    EXPECT_NEAR(r[1], 0.0, 1e-9) << DistortionTypeToString(kind);
  }
}

// Rotations about one axis, projected by hand from q = (tx, -ty, -1):
//   x axis by b: X = tx, Y = ty cos b - sin b, Z = ty sin b + cos b
//   y axis by a: X = tx cos a - sin a, Y = ty, Z = tx sin a + cos a
//   z axis by c: X = tx cos c + ty sin c, Y = ty cos c - tx sin c, Z = 1
// The tiny angles straddle the switch to the first-order rotation.
TEST(ResidualModels, ProjectCameraRayRotatesTheRay) {
  struct Case {
    int axis;
    double angle;
  };
  const Case cases[] = {{0, 0.3}, {1, -0.4}, {2, M_PI / 2.0}, {1, 1.4e-8}, {1, 1.6e-8}, {0, -1.4e-8}, {2, 0.0}};
  const double focus[2] = {800.0, 820.0};
  const double projCtr[2] = {960.0, 540.0};
  const double cameraPt[2] = {0.3, -0.2};
  const double tx = cameraPt[0];
  const double ty = cameraPt[1];
  for (const Case& c : cases) {
    double eyeRotate[3] = {0.0, 0.0, 0.0};
    eyeRotate[c.axis] = c.angle;
    const double cs = std::cos(c.angle);
    const double sn = std::sin(c.angle);
    double X, Y, Z;
    if (c.axis == 0) {
      X = tx, Y = ty * cs - sn, Z = ty * sn + cs;
    } else if (c.axis == 1) {
      X = tx * cs - sn, Y = ty, Z = tx * sn + cs;
    } else {
      X = tx * cs + ty * sn, Y = ty * cs - tx * sn, Z = 1.0;
    }
    double pixel[2];
    ProjectCameraRay(focus, projCtr, eyeRotate, cameraPt, pixel);
    EXPECT_NEAR(pixel[0], focus[0] * X / Z + projCtr[0], 1e-9) << c.axis << " " << c.angle;
    EXPECT_NEAR(pixel[1], focus[1] * Y / Z + projCtr[1], 1e-9) << c.axis << " " << c.angle;
  }
}

// The fixed-block functor is the full one with those blocks held constant.
TEST(ResidualModels, CoeffsOnlyMatchesFullModel) {
  const Blocks b = {{870.0, 860.0}, {975.0, 530.0}, {0.02, -0.03, 0.01}, {0.12, -0.04, 0.01, 0.0, 0.002, 0.01, 0.02}};
  double displayPt[2];
  Normalise(300.0, 900.0, displayPt);
  const double cameraPt[2] = {-0.7, -0.4};
  double full[2];
  Evaluate(DISTORT_DPOLY4_QUADRATIC_TILT, 16.0, displayPt, cameraPt, b, full);
  const Resid_Coeffs<PolyDistorter> coeffsOnly(DISTORT_DPOLY4_QUADRATIC_TILT, 8, 16.0, displayPt, cameraPt, kW, kH,
                                               b.focus, b.projCtr, b.eyeRotate);
  double r[2];
  ASSERT_TRUE(coeffsOnly(b.coeffs, r));
  EXPECT_DOUBLE_EQ(r[0], full[0]);
  EXPECT_DOUBLE_EQ(r[1], full[1]);
}

// Automatic derivatives against central differences of the plain residual,
// in the blocks the solver is given (residual_blocks.h).
void ExpectJacobiansMatchDifferences(const ceres::CostFunction& cost, std::vector<double*> blocks,
                                     const std::vector<int>& sizes, const char* label) {
  std::vector<std::vector<double>> jacobians;
  std::vector<double*> jacobianPtrs;
  for (int size : sizes) jacobians.emplace_back(2 * size);
  for (auto& j : jacobians) jacobianPtrs.push_back(j.data());
  double residual[2];
  ASSERT_TRUE(cost.Evaluate(blocks.data(), residual, jacobianPtrs.data()));

  for (size_t k = 0; k < blocks.size(); ++k) {
    for (int i = 0; i < sizes[k]; ++i) {
      double& p = blocks[k][i];
      const double saved = p;
      const double h = 1e-6 * std::max(1.0, std::fabs(saved));
      double plus[2], minus[2];
      p = saved + h;
      ASSERT_TRUE(cost.Evaluate(blocks.data(), plus, nullptr));
      p = saved - h;
      ASSERT_TRUE(cost.Evaluate(blocks.data(), minus, nullptr));
      p = saved;
      for (int r = 0; r < 2; ++r) {
        const double numeric = (plus[r] - minus[r]) / (2.0 * h);
        const double automatic = jacobians[k][r * sizes[k] + i];
        EXPECT_NEAR(automatic, numeric, 1e-5 * std::max(1.0, std::fabs(numeric)))
            << label << ": block " << k << " parameter " << i << " residual " << r;
      }
    }
  }
}

TEST(ResidualModels, DerivativesMatchFiniteDifferences) {
  struct Case {
    const char* label;
    Distortion_Type kind;
    double r2max;
    double sx, sy;
    Blocks b;
  };
  const Case cases[] = {
      {"dpoly3", DISTORT_DPOLY3, 16.0, 1700.0, 150.0, {{850.0, 870.0}, {990.0, 520.0}, {0.05, -0.03, 0.02}, {0.2, -0.05, 0.01}}},
      {"tilt",
       DISTORT_DPOLY4_QUADRATIC_TILT,
       16.0,
       250.0,
       800.0,
       {{850.0, 870.0}, {930.0, 560.0}, {-0.02, 0.04, 0.1}, {0.2, -0.05, 0.01, 0.0, 0.003, 0.02, -0.01, 0.03, 0.01, 0.02, -0.04}}},
      {"spline inside",
       DISTORT_BSPLINE,
       1.2,
       1500.0,
       700.0,
       {{850.0, 870.0}, {980.0, 530.0}, {1e-9, -2e-9, 1e-9}, {1.0, 0.98, 0.95, 0.9, 0.86, 0.83, 0.8, 0.78}}},
      {"spline beyond r2max",
       DISTORT_BSPLINE,
       0.3,
       1800.0,
       100.0,
       {{850.0, 870.0}, {980.0, 530.0}, {0.01, 0.02, -0.01}, {1.0, 0.98, 0.95, 0.9, 0.86, 0.83, 0.8, 0.78}}},
  };
  for (const Case& c : cases) {
    double displayPt[2];
    Normalise(c.sx, c.sy, displayPt);
    const double cameraPt[2] = {0.45, -0.3};
    Blocks b = c.b;
    DisplayFit fit;
    fit.kind = c.kind;
    fit.nSplineCtrlPts = 8;
    fit.r2max = c.r2max;
    fit.width = kW;
    fit.height = kH;
    std::copy(b.focus, b.focus + 2, fit.focus);
    std::copy(b.projCtr, b.projCtr + 2, fit.projCtr);
    std::copy(b.eyeRotate, b.eyeRotate + 3, fit.eyeRotate);
    std::unique_ptr<ceres::CostFunction> full(FullResidualBlock(fit, displayPt, cameraPt));
    ExpectJacobiansMatchDifferences(*full, {b.focus, b.projCtr, b.eyeRotate, b.coeffs}, {2, 2, 3, 16}, c.label);
    std::unique_ptr<ceres::CostFunction> coeffsOnly(CoefficientsResidualBlock(fit, displayPt, cameraPt));
    ExpectJacobiansMatchDifferences(*coeffsOnly, {b.coeffs}, {16}, c.label);
  }
}

}  // namespace
