#include "calibration/covariance_products.h"

namespace tessel {

namespace {

constexpr int kParams = kMappingParams;
// The library's product took the columns of J C four at a time, and summed
// each of those columns' first kParams / 8 * 8 terms in two halves, the even
// terms and the odd, before the rest in order; the remaining columns, and
// every column of (J C) J^T, term by term in order.
constexpr int kColumnsInFours = kParams / 4 * 4;
constexpr int kTermsInHalves = kParams / 8 * 8;

}  // namespace

Eigen::Matrix2d ResidualCovariance(const MappingJacobian& jacobian, const MappingParamMatrix& covariance) {
  double jc[2][kParams];
  for (int column = 0; column < kParams; ++column) {
    const double* c = covariance.col(column).data();
    for (int row = 0; row < 2; ++row) {
      double sum = 0.0;
      int term = 0;
      if (column < kColumnsInFours) {
        double even = 0.0;
        double odd = 0.0;
        for (; term < kTermsInHalves; term += 2) {
          even += jacobian(row, term) * c[term];
          odd += jacobian(row, term + 1) * c[term + 1];
        }
        sum = even + odd;
      }
      for (; term < kParams; ++term) sum += jacobian(row, term) * c[term];
      jc[row][column] = sum;
    }
  }
  Eigen::Matrix2d result;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      double sum = 0.0;
      for (int term = 0; term < kParams; ++term) sum += jc[row][term] * jacobian(column, term);
      result(row, column) = sum;
    }
  }
  return result;
}

void AddObservationCovariance(MappingParamMatrix& covariance, const ObservationEffect& effect, double variance) {
  for (int b = 0; b < kParams; ++b) {
    const double eb0 = effect(b, 0);
    const double eb1 = effect(b, 1);
    for (int a = 0; a < kParams; ++a) covariance(a, b) += (effect(a, 0) * eb0 + effect(a, 1) * eb1) * variance;
  }
}

}  // namespace tessel
