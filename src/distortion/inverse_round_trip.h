// How well a fitted inverse undoes its forward model.
//
// The round trip of a point p of the forward model's fitted area (within
// R = sqrt(forward.r2max) of the forward centre) is inverse(forward(p));
// its error is the distance from p. The errors are taken on a square grid
// of spacing R / 64 about the centre, every grid point within R (at least
// 12 000 points), and summed up inside half the fitted radius and inside
// the whole of it. The guard band beyond R is not measured: it holds no
// calibration.
#pragma once

#include "distortion/distortion_model.h"

namespace tessel {

// The limit of the largest round-trip error inside the fitted radius, in
// display pixels, when nothing else is asked. Inverses fitted to calibrated
// lenses stay under 0.01 display pixels; an inverse that cannot follow its
// forward model (a wrong guard band, a profile with a kink the spline
// misses, tangential or tilt terms that a radial inverse cannot undo) is off
// by tenths of a pixel or more.
constexpr double kDefaultInverseRoundTripLimit = 0.05;

struct RoundTripError {
  double rms = 0.0;
  double largest = 0.0;  // infinite when a round trip is not finite
};

struct InverseRoundTrip {
  RoundTripError halfRadius;  // grid points within R / 2
  RoundTripError fullRadius;  // grid points within R
};

// The errors in the models' own (normalised) units.
InverseRoundTrip MeasureInverseRoundTrip(const Distortion_Model& forward, const Distortion_Model& inverse);

// Measures the round trip and prints it in display pixels (pixelsPerUnit of
// them per normalised unit, half the display width):
//   "Inverse round trip:  RMS %.4f, largest %.4f display px inside half the
//    fitted radius; RMS %.4f, largest %.4f inside the fitted radius\n"
// False, after an error line naming the figure and the limit ("ERROR:  The
// inverse distortion model is off by up to %.3g display pixels inside the
// fitted radius, more than the limit of %.3g; ..."), when the largest error
// inside the fitted radius exceeds limitPixels or is not finite.
bool CheckInverseRoundTrip(const Distortion_Model& forward, const Distortion_Model& inverse, double pixelsPerUnit,
                           double limitPixels);

}  // namespace tessel
