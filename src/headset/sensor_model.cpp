/*
 * Reads and writes a sensor model held under "marlin_config": point positions, unit normals, an
 * optional channel map and an optional channel order. The model counts as present only when both
 * the points and normals members exist. Writing always includes those two arrays so that presence
 * survives a read back.
 */
#include "headset/pose_json.h"
#include "headset/tracking_records.h"
#include "support/json_read.h"

#include <cmath>

namespace tessel {

namespace {

// Squared lengths inside this band count as unit length already.
constexpr float kUnitBandLow = 0.998001f;
// The band's ends are 0.999 squared and 1.001 squared, so a normal already within a thousandth of
// unit length reads back unchanged.
constexpr float kUnitBandHigh = 1.002001f;

// Missing or non-array members read as an empty array, so the loops below simply run zero times.
const Json::Value& arrayOrEmpty(const Json::Value* value) {
  static const Json::Value empty(Json::arrayValue);
  return value && value->isArray() ? *value : empty;
}

// A normal of zero length has no direction to scale to; it is kept as read.
Vec3f unitNormal(const Vec3f& n) {
  // For example, (0, 0, 2) has s = 4 and becomes (0, 0, 1).
  const float s = n.x * n.x + n.y * n.y + n.z * n.z;
  if (s == 0.0f || (s > kUnitBandLow && s < kUnitBandHigh)) return n;
  const float length = std::sqrt(s);
  return {n.x / length, n.y / length, n.z / length};
}

// True only when the size equals count and the values are 0, 1, ..., count - 1.
bool isCountingUp(const std::vector<int32_t>& values, size_t count) {
  if (values.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (values[i] != static_cast<int64_t>(i)) return false;
  }
  return true;
}

JsonNode intArray(const std::vector<int32_t>& values) {
  JsonNode node = jsonArray();
  for (int32_t v : values) node.append(jsonInt(v));
  return node;
}

JsonNode vectorArray(const std::vector<Vec3f>& values) {
  JsonNode node = jsonArray();
  for (const Vec3f& v : values) node.append(vec3ToJson(v));
  return node;
}

}  // namespace

bool readSensorModel(SensorModel& model, const Json::Value& root) {
  model = SensorModel();
  const Json::Value* section = jsonFindMember(root, "marlin_config");
  // Without the section the model stays reset, with present false.
  if (!section) return false;
  const Json::Value& c = *section;
  model.modelCad = jsonGetString(c, "modelCad", "");
  const Json::Value* points = jsonFindMember(c, "modelPoints");
  const Json::Value* normals = jsonFindMember(c, "modelNormals");
  // Both members must exist, but a non-array value still counts and yields an empty list.
  if (!points || !normals) return false;

  for (const Json::Value& point : arrayOrEmpty(points)) model.modelPoints.push_back(readVec3<float>(point));

  if (const Json::Value* channelMap = jsonFindMember(c, "channelMap")) {
    // Non-numeric entries become channel 0.
    for (const Json::Value& channel : arrayOrEmpty(channelMap)) model.channelMap.push_back(jsonAsInt(channel, 0));
  } else {
    // A missing map becomes the identity over the points read, e.g. three points give [0, 1, 2].
    for (size_t i = 0; i < model.modelPoints.size(); ++i) model.channelMap.push_back(static_cast<int32_t>(i));
  }

  // The number of normals is not checked against the number of points.
  for (const Json::Value& normal : arrayOrEmpty(normals)) model.modelNormals.push_back(unitNormal(readVec3<float>(normal)));

  if (const Json::Value* channelOrder = jsonFindMember(c, "channelOrder")) {
    for (const Json::Value& channel : arrayOrEmpty(channelOrder)) {
      // Negative and non-numeric entries are dropped, so the order can be shorter than the array.
      const int32_t value = jsonAsInt(channel, -1);
      if (value >= 0) model.channelOrder.push_back(value);
    }
  }
  model.present = true;
  return true;
}

JsonNode sensorModelToJson(const SensorModel& model) {
  JsonNode node;
  if (!model.modelCad.empty()) node["modelCad"] = jsonString(model.modelCad);
  // The map is left out when it is empty or is the identity for the point count, since reading
  // recreates the identity. For example, [0, 1, 2] with three points is omitted, but [0, 2, 1] is
  // written.
  if (!model.channelMap.empty() && !isCountingUp(model.channelMap, model.modelPoints.size())) {
    node["channelMap"] = intArray(model.channelMap);
  }
  if (!model.channelOrder.empty()) node["channelOrder"] = intArray(model.channelOrder);
  // Both arrays, even empty: together they are what makes a model present
  // when the file is read again.
  node["modelPoints"] = vectorArray(model.modelPoints);
  node["modelNormals"] = vectorArray(model.modelNormals);
  return node;
}

}  // namespace tessel
