// Reading back the three-axis form of a pose exactly.
//
// A pose is held with a single-precision quaternion and written in the
// three-axis form in double precision. poseFromAxes builds a unit quaternion
// from the axes, and that quaternion, rounded to single precision, is in
// general not the one the axes were written from, so that every save of a
// configuration would move the axes' last digits. The search below finds the
// single-precision quaternion whose axes are exactly the ones read, when
// there is one next to the quaternion built.
#pragma once

#include "geometry/pose_math.h"

namespace tessel {

// A quaternion whose axesFromPose images of +X and +Z are bit for bit plusX
// and plusZ, found from `built` (the quaternion poseFromAxes gave) by
// Gauss-Newton steps on the six axis components and a look at the
// single-precision values next to the result (and 0) for each component;
// false when there is none there.
bool quaternionWithExactAxes(const Quatf& built, const Vec3d& plusX, const Vec3d& plusZ, Quatf& exact);

}  // namespace tessel
