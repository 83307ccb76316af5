// Comparing a computed 3 x 3 matrix with one worked out by hand.
#pragma once

#include "geometry/pose_math.h"

#include <gtest/gtest.h>

namespace tessel_test {

// Every element of actual within tolerance of the same element of expected.
inline void expectMatrixNear(const tessel::Matrix3d& actual, const double (&expected)[3][3], double tolerance) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "element " << i << j;
  }
}

}  // namespace tessel_test
