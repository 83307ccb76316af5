// The display side's derivative for models that read more than 4
// coefficients: by all of them.
#include "calibration/display_side_derivative.h"

namespace tessel {

template void DisplaySideDerivative<kDistortionCoeffCount>(const DisplayFit& fit, const double displayPt[2],
                                                           double pixel[2], DisplaySideJacobian& byDisplay);

}  // namespace tessel
