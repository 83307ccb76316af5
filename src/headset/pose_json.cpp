/*
 * Converts vectors, poses and 3 x 3 matrices between JSON arrays and the geometry types. Readers
 * go through per-element accessors that default missing entries. Writers build arrays through
 * setElement, which can also write into a slice of an existing array.
 */
#include "headset/pose_json.h"

#include "support/json_read.h"

namespace tessel {

namespace {

// Picks the float or double element reader, so that readVec3 can be a single template.
template <typename T>
T readElement(const Json::Value& array, unsigned index);
template <>
float readElement<float>(const Json::Value& array, unsigned index) {
  return jsonElementFloat(array, index);
}
template <>
double readElement<double>(const Json::Value& array, unsigned index) {
  return jsonElementDouble(array, index);
}

// Overloads pick the single- or double-precision number writer from the vector's element type.
JsonNode realNode(float v) { return jsonFloat(v); }
JsonNode realNode(double v) { return jsonDouble(v); }

// Sets element `index` of `target`, making it an array and growing it with
// nulls as needed.
void setElement(JsonNode& target, unsigned index, JsonNode value) {
  // A target that is not an array is replaced, and whatever it held is discarded.
  if (target.kind != JsonNode::Array) target = jsonArray();
  // Grows with default elements, e.g. writing at start 4 into an empty array leaves elements 0..3
  // unset and fills 4..6.
  if (target.elements.size() <= index) target.elements.resize(size_t(index) + 1);
  target.elements[index] = std::move(value);
}

template <typename T>
JsonNode& writeVec3(const Vec3<T>& v, JsonNode& target, unsigned start) {
  setElement(target, start, realNode(v.x));
  setElement(target, start + 1, realNode(v.y));
  setElement(target, start + 2, realNode(v.z));
  return target;
}

}  // namespace

template <typename T>
Vec3<T> readVec3(const Json::Value& array, unsigned start) {
  return {readElement<T>(array, start), readElement<T>(array, start + 1), readElement<T>(array, start + 2)};
}
// The template is defined only in this file, so these two instantiations are the only ones other
// files can use.
template Vec3<float> readVec3<float>(const Json::Value&, unsigned);
template Vec3<double> readVec3<double>(const Json::Value&, unsigned);

JsonNode vec3ToJson(const Vec3f& v) {
  JsonNode array = jsonArray();
  return writeVec3(v, array, 0);
}

JsonNode vec3ToJson(const Vec3d& v) {
  JsonNode array = jsonArray();
  return writeVec3(v, array, 0);
}

JsonNode& vec3ToJson(const Vec3f& v, JsonNode& target, unsigned start) { return writeVec3(v, target, start); }

JsonNode& vec3ToJson(const Vec3d& v, JsonNode& target, unsigned start) { return writeVec3(v, target, start); }

RigidPose readPoseArray(const Json::Value& array) {
  RigidPose pose;
  // Elements 0..3 are quaternion x, y, z, w and elements 4..6 are the translation; poseToArray
  // writes the same order.
  pose.rotation = {jsonElementFloat(array, 0), jsonElementFloat(array, 1), jsonElementFloat(array, 2),
                   jsonElementFloat(array, 3)};
  pose.translation = readVec3<float>(array, 4);
  return pose;
}

JsonNode poseToArray(const RigidPose& pose) {
  const Quatf& q = pose.rotation;
  const Vec3f& t = pose.translation;
  const float values[7] = {q.x, q.y, q.z, q.w, t.x, t.y, t.z};
  return jsonFloatArray(values, 7);
}

Matrix3f readMatrix3(const Json::Value& value) {
  // Starting from the identity lets a missing row or element keep its identity value; jsonAsFloat
  // falls back to that value for a non-number.
  Matrix3f m = identityMatrix3<float>();
  for (unsigned i = 0; i < 3; ++i) {
    const Json::Value* row = jsonFindElement(value, i);
    if (!row) continue;
    for (unsigned j = 0; j < 3; ++j) {
      const Json::Value* element = jsonFindElement(*row, j);
      if (element) m[i][j] = jsonAsFloat(*element, m[i][j]);
    }
  }
  return m;
}

JsonNode matrix3ToJson(const Matrix3f& m) {
  JsonNode rows = jsonArray();
  // Each row is written as its own three-float array, giving the nested form readMatrix3 reads.
  for (const auto& row : m) rows.append(jsonFloatArray(row.data(), 3));
  return rows;
}

}  // namespace tessel
