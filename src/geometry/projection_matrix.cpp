/*
 * Solves projectionMatrix's diagonal and third-column entries back for the focal lengths and
 * projection centre, widening each stored float to double first.
 */
#include "geometry/projection_matrix.h"

namespace tessel {

void focusAndProjCtrOfProjection(const Matrix3f& k, int32_t width, int32_t height, double focus[2],
                                 double projCtr[2]) {
  const double w = width;
  const double h = height;
  focus[0] = static_cast<double>(k[0][0]) * w / 2.0;
  focus[1] = static_cast<double>(k[1][1]) * h / 2.0;
  projCtr[0] = (1.0 - static_cast<double>(k[0][2])) * w / 2.0;
  projCtr[1] = (static_cast<double>(k[1][2]) + 1.0) * h / 2.0;
}

}  // namespace tessel
