// Adding the inverse distortion model to one eye's display record.
#pragma once

#include "distortion/distortion_model.h"

namespace tessel {

// How an eye's inverse is checked: the display's scale (half its width in
// pixels: a normalised unit) and the largest round-trip error allowed inside
// the fitted radius, display pixels (inverse_round_trip.h).
struct InverseCheck {
  double pixelsPerUnit = 0.0;
  double limitPixels = 0.0;
};

// One eye's inverse, for /addinverses and the calibration run, on the eye
// record's fields.
//
// An eye whose forward model is absent (isTrivialModel) has nothing to
// invert: a line naming the eye says so, nothing changes and the result is
// true. Otherwise a forward model still at the default r2max (exactly 16)
// takes the eye's undistortion cutoff as its r2max (with a warning), the
// inverse is fitted (InvertDistortionModel) and its round trip measured and
// printed (CheckInverseRoundTrip). False, with "ERROR:  Inverse calculation
// failed." after the reason, when the fit fails (inverse as the fit left it)
// or the round trip exceeds the limit (inverse as it was before).
bool addInverseForEye(const char* eyeName, Distortion_Model& forward, float undistortR2Cutoff,
                      const InverseCheck& check, Distortion_Model& inverse);

}  // namespace tessel
