// JSON forms of vectors, poses and 3 x 3 matrices.
//
// Readers index into a JSON array; an element that is missing or not a
// number reads as 0 (matrices: as the identity element). A value that is not
// an array (null, an object, a number) reads as entirely missing.
// Single-precision values are written at 9 significant digits, double
// precision ones at 17.
#pragma once

#include "geometry/pose_math.h"
#include "support/json_write.h"

#include <json/value.h>

namespace tessel {

// Elements start, start + 1, start + 2; offered for float and double.
template <typename T>
Vec3<T> readVec3(const Json::Value& array, unsigned start = 0);

// A new three-element array, or elements start..start + 2 of `target` set
// (the array grows with nulls as needed; a target that is not an array
// becomes one).
JsonNode vec3ToJson(const Vec3f& v);
JsonNode vec3ToJson(const Vec3d& v);
JsonNode& vec3ToJson(const Vec3f& v, JsonNode& target, unsigned start);
JsonNode& vec3ToJson(const Vec3d& v, JsonNode& target, unsigned start);

// Seven numbers: quaternion x, y, z, w, then the translation. The quaternion
// is taken as read (not normalized); missing elements are 0.
RigidPose readPoseArray(const Json::Value& array);
JsonNode poseToArray(const RigidPose& pose);

// An array of three rows of three numbers; element (i, j) defaults to 1 when
// i = j and 0 otherwise, so a missing matrix reads as the identity.
Matrix3f readMatrix3(const Json::Value& value);
JsonNode matrix3ToJson(const Matrix3f& m);

}  // namespace tessel
