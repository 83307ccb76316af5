// The display side's derivative for models that read at most 4 coefficients.
#include "calibration/display_side_derivative.h"

namespace tessel {

template void DisplaySideDerivative<4>(const DisplayFit& fit, const double displayPt[2], double pixel[2],
                                       DisplaySideJacobian& byDisplay);

}  // namespace tessel
