/*
 * Reads and writes an IMU calibration of gyro and accelerometer bias and scale vectors. Reading
 * resets the record to defaults and overrides only the members present. Writing leaves out default
 * values unless writeAll is set.
 */
#include "headset/pose_json.h"
#include "headset/tracking_records.h"
#include "support/json_read.h"

namespace tessel {

namespace {

bool equals(const Vec3f& v, float x, float y, float z) { return v.x == x && v.y == y && v.z == z; }

void readVector(Vec3f& v, const Json::Value& object, const char* key) {
  const Json::Value* member = jsonFindMember(object, key);
  if (member) v = readVec3<float>(*member);
}

}  // namespace

void readImuCalibration(ImuCalibration& calibration, const Json::Value& object) {
  // Reset first, so members missing from the object take the defaults rather than keeping the
  // previous values.
  calibration = ImuCalibration();
  readVector(calibration.gyro_bias, object, "gyro_bias");
  readVector(calibration.gyro_scale, object, "gyro_scale");
  // A gyro scale of all zeros, whether read or left at its default, becomes (1, 1, 1); the
  // accelerometer scale gets no such fallback.
  if (equals(calibration.gyro_scale, 0.0f, 0.0f, 0.0f)) calibration.gyro_scale = {1.0f, 1.0f, 1.0f};
  readVector(calibration.acc_bias, object, "acc_bias");
  readVector(calibration.acc_scale, object, "acc_scale");
}

JsonNode imuCalibrationToJson(const ImuCalibration& calibration, bool writeAll) {
  JsonNode node;
  const auto isBiasWritten = [writeAll](const Vec3f& v) { return writeAll || !equals(v, 0.0f, 0.0f, 0.0f); };
  // A scale is left out when it is unit or all zero, a bias when it is all zero. With writeAll,
  // all four vectors are written.
  const auto isScaleWritten = [writeAll](const Vec3f& v) {
    return writeAll || !(equals(v, 1.0f, 1.0f, 1.0f) || equals(v, 0.0f, 0.0f, 0.0f));
  };
  if (isBiasWritten(calibration.gyro_bias)) node["gyro_bias"] = vec3ToJson(calibration.gyro_bias);
  if (isScaleWritten(calibration.gyro_scale)) node["gyro_scale"] = vec3ToJson(calibration.gyro_scale);
  if (isBiasWritten(calibration.acc_bias)) node["acc_bias"] = vec3ToJson(calibration.acc_bias);
  if (isScaleWritten(calibration.acc_scale)) node["acc_scale"] = vec3ToJson(calibration.acc_scale);
  return node;
}

}  // namespace tessel
