#include "calibration/covariance_products.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace tessel;

namespace {

// Values over many orders of magnitude, some exactly zero (coefficients a
// model does not use), so that the order of the sums shows in the last bits.
struct Values {
  std::mt19937_64 engine;
  explicit Values(uint64_t seed) : engine(seed) {}
  double operator()() {
    const double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(engine);
    const int exponent = std::uniform_int_distribution<int>(-30, 30)(engine);
    return std::uniform_int_distribution<int>(0, 9)(engine) == 0 ? 0.0 : std::ldexp(mantissa, exponent);
  }
};

bool sameBits(const double* a, const double* b, size_t count) { return std::memcmp(a, b, count * sizeof(double)) == 0; }

}  // namespace

// Both products give, to the last bit, what the linear algebra library's
// general product gives: the figures of every estimate stay as they were.
TEST(CovarianceProducts, SameBitsAsTheGeneralProduct) {
  Values value(20261217);
  for (int trial = 0; trial < 200; ++trial) {
    MappingJacobian jacobian;
    for (int i = 0; i < jacobian.size(); ++i) jacobian.data()[i] = value();
    MappingParamMatrix covariance;
    for (int a = 0; a < kMappingParams; ++a)
      for (int b = a; b < kMappingParams; ++b) covariance(a, b) = covariance(b, a) = value();
    const Eigen::Matrix2d expected = jacobian * covariance * jacobian.transpose();
    const Eigen::Matrix2d got = ResidualCovariance(jacobian, covariance);
    ASSERT_TRUE(sameBits(expected.data(), got.data(), 4)) << "trial " << trial << "\n" << expected << "\n" << got;
  }
  for (int trial = 0; trial < 20; ++trial) {
    MappingParamMatrix expected = MappingParamMatrix::Zero();
    MappingParamMatrix got = MappingParamMatrix::Zero();
    for (int observation = 0; observation < 100; ++observation) {
      ObservationEffect effect;
      for (int i = 0; i < effect.size(); ++i) effect.data()[i] = value();
      const double variance = std::fabs(value());
      expected += variance * effect * effect.transpose();
      AddObservationCovariance(got, effect, variance);
    }
    ASSERT_TRUE(sameBits(expected.data(), got.data(), size_t(expected.size()))) << "trial " << trial;
  }
}

// And they are the products: a hand-made case.
TEST(CovarianceProducts, ComputeTheProducts) {
  MappingJacobian jacobian = MappingJacobian::Zero();
  jacobian(0, 0) = 2.0;   // focus x
  jacobian(1, 22) = 3.0;  // the last coefficient
  jacobian(1, 0) = 1.0;
  MappingParamMatrix covariance = MappingParamMatrix::Zero();
  covariance(0, 0) = 5.0;
  covariance(22, 22) = 7.0;
  covariance(0, 22) = covariance(22, 0) = 0.5;
  // J C J^T by hand: row 0 = (2, 0 ...), row 1 = (1, ..., 3).
  // (0,0) = 4 * 5 = 20; (0,1) = 2 * (5 * 1 + 0.5 * 3) = 13; (1,1) = 5 + 2 * 3 * 0.5 + 9 * 7 = 71.
  const Eigen::Matrix2d got = ResidualCovariance(jacobian, covariance);
  EXPECT_EQ(got(0, 0), 20.0);
  EXPECT_EQ(got(0, 1), 13.0);
  EXPECT_EQ(got(1, 0), 13.0);
  EXPECT_EQ(got(1, 1), 71.0);

  ObservationEffect effect = ObservationEffect::Zero();
  effect(1, 0) = 2.0;
  effect(1, 1) = 1.0;
  effect(4, 1) = -3.0;
  MappingParamMatrix sum = MappingParamMatrix::Identity();
  AddObservationCovariance(sum, effect, 0.5);
  // 0.5 (e e^T): (1,1) = 0.5 (4 + 1) = 2.5, (1,4) = (4,1) = 0.5 (1 * -3) = -1.5, (4,4) = 0.5 * 9 = 4.5.
  EXPECT_EQ(sum(1, 1), 1.0 + 2.5);
  EXPECT_EQ(sum(1, 4), -1.5);
  EXPECT_EQ(sum(4, 1), -1.5);
  EXPECT_EQ(sum(4, 4), 1.0 + 4.5);
  EXPECT_EQ(sum(0, 0), 1.0);
}
