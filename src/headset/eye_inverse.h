// Adding the inverse distortion model to one eye's display record.
#pragma once

#include "distortion/distortion_model.h"

namespace tessel {

// One eye's part of /addinverses, on the eye record's fields.
//
// An eye whose forward model is absent (isTrivialModel) has nothing to
// invert: a line naming the eye says so, nothing changes and the result is
// true. Otherwise a forward model still at the default r2max (exactly 16)
// takes the eye's undistortion cutoff as its r2max (with a warning), and the
// inverse is fitted into `inverse` (InvertDistortionModel). False, with an
// error line, when the fit fails.
bool addInverseForEye(const char* eyeName, Distortion_Model& forward, float undistortR2Cutoff,
                      Distortion_Model& inverse);

}  // namespace tessel
