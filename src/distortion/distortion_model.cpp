/*
 * Reads and writes a Distortion_Model as a JSON object, and tests whether a model does nothing.
 * Both directions compare against one default-constructed model: reading falls back to its values,
 * and writing leaves out any member that still equals them.
 */
#include "distortion/distortion_model.h"

#include "support/json_read.h"

#include <cmath>

namespace tessel {

namespace {

// Default-constructed model: the fallback for reads and the reference for what writing leaves out.
const Distortion_Model kDefaultModel;

// "r2max" counts as its default within this distance of 16 (1e-5 as held in
// single precision).
constexpr double kR2maxTolerance = double(1e-5f);

}  // namespace

bool isTrivialModel(const Distortion_Model& model) {
  if (model.type == DISTORT_NONE) return true;
  if (model.type != DISTORT_POLY2_TANGENT) return false;
  for (double k : model.coeffs) {
    if (k != 0.0) return false;
  }
  return model.center[0] == 0.0 && model.center[1] == 0.0;
}

void DistortionModelFromJson(Distortion_Model& model, const Json::Value& value) {
  model.type = DistortionTypeFromString(jsonGetString(value, "type", DistortionTypeToString(kDefaultModel.type)));
  model.r2max = jsonGetDouble(value, "r2max", kDefaultModel.r2max);
  const int32_t count = jsonGetInt(value, "nSplineCtrlPts", kDefaultModel.nSplineCtrlPts);
  // Only the upper bound is applied: a count of 20 is stored as 16.
  model.nSplineCtrlPts = count < kDistortionCoeffCount ? count : kDistortionCoeffCount;
  model.center[0] = jsonGetDouble(value, "center_x", 0.0);
  model.center[1] = jsonGetDouble(value, "center_y", 0.0);
  const Json::Value* coeffs = jsonFindMember(value, "coeffs");
  for (int i = 0; i < kDistortionCoeffCount; ++i) {
    // Without a "coeffs" member, all 16 coefficients become 0 rather than keeping their old
    // values.
    model.coeffs[i] = coeffs ? jsonElementDouble(*coeffs, unsigned(i)) : 0.0;
  }
}

JsonNode DistortionModelToJson(const Distortion_Model& model) {
  JsonNode node = jsonObject();
  if (model.type != DISTORT_NONE) node["type"] = jsonString(DistortionTypeToStdString(model.type));
  // A tolerance rather than equality: an r2max of 16.000001 differs by 1e-6 and is left out.
  if (std::fabs(model.r2max - kDefaultModel.r2max) > kR2maxTolerance) node["r2max"] = jsonDouble(model.r2max);
  if (model.nSplineCtrlPts != kDefaultModel.nSplineCtrlPts) node["nSplineCtrlPts"] = jsonInt(model.nSplineCtrlPts);
  // Both coordinates are written when either is non-zero, so reading never pairs one given value
  // with one defaulted value.
  if (model.center[0] != 0.0 || model.center[1] != 0.0) {
    node["center_x"] = jsonDouble(model.center[0]);
    node["center_y"] = jsonDouble(model.center[1]);
  }
  int used = kDistortionCoeffCount;
  while (used > 0 && model.coeffs[used - 1] == 0.0) --used;
  if (used > 0) node["coeffs"] = jsonDoubleArray(model.coeffs, size_t(used));
  return node;
}

}  // namespace tessel
