// The eye's projection matrix and the focal lengths and projection centre it
// holds.
//
// For focal lengths (fx, fy) and projection centre (px, py) (display pixels,
// y down) on a display of W x H pixels the matrix is
//   2 fx/W   0        1 - 2 px/W
//   0        2 fy/H   2 py/H - 1
//   0        0        -1
// It maps an eye-space direction to panel coordinates spanning -1..1 on both
// axes.
#pragma once

#include "geometry/pose_math.h"

#include <cstdint>

namespace tessel {

// The matrix, worked out in double precision and rounded to T.
template <typename T>
Matrix3<T> projectionMatrix(const double focus[2], const double projCtr[2], int32_t width, int32_t height) {
  const double w = width;
  const double h = height;
  Matrix3<T> m = {};
  m[0][0] = static_cast<T>(2.0 * focus[0] / w);
  m[0][2] = static_cast<T>(1.0 - 2.0 * projCtr[0] / w);
  m[1][1] = static_cast<T>(2.0 * focus[1] / h);
  m[1][2] = static_cast<T>(2.0 * projCtr[1] / h - 1.0);
  m[2][2] = static_cast<T>(-1.0);
  return m;
}

// The focal lengths and projection centre of a stored matrix, in double
// precision.
void focusAndProjCtrOfProjection(const Matrix3f& k, int32_t width, int32_t height, double focus[2],
                                 double projCtr[2]);

}  // namespace tessel
