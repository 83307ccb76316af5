/*
 * Provides the built-in headset eye, the check of a truth against what the optical chain needs,
 * and JSON reading and writing. readRigTruthFile refuses a file with any unknown member before
 * reading values. It then starts from defaultRigTruth, so absent members keep built-in values,
 * overlays what the file holds and ends with checkRigTruth. rigTruthToJson writes the same members
 * back, with each model's centre zeroed.
 */
#include "rig/rig_truth.h"

#include "dots/bitcode_images.h"
#include "support/json_read.h"
#include "support/text_files.h"

#include <cmath>
#include <cstdio>

namespace tessel {

// Index order 0 red, 1 green, 2 blue, the same as subpixelOffsets and models.
const char* const kRigChannelNames[kRigChannelCount] = {"red", "green", "blue"};

namespace {

// Indexed like kRigChannelNames; isTruthMember accepts these names too.
const char* const kModelKeys[kRigChannelCount] = {"distortion_red", "distortion_green", "distortion_blue"};

// clampR2 is turned off because chain step 4 uses the model without the r2max clamp; other fields
// keep Distortion_Model's defaults.
Distortion_Model dpoly3(double k0, double k1, double k2) {
  Distortion_Model model;
  model.type = DISTORT_DPOLY3;
  model.coeffs[0] = k0;
  model.coeffs[1] = k1;
  model.coeffs[2] = k2;
  model.clampR2 = false;
  return model;
}

// Reads elements 0 .. count-1 of the member when it is present.
void readDoubles(const Json::Value& root, const char* key, double* values, unsigned count) {
  const Json::Value* member = jsonFindMember(root, key);
  // An absent member leaves the values untouched, so they keep what the truth held before.
  if (!member) return;
  for (unsigned i = 0; i < count; ++i) values[i] = jsonElementDouble(*member, i);
}

bool allFinite(const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Always false, so a check can end with `return fail(...)`.
bool fail(const std::string& source, const char* what) {
  std::printf("ERROR:  Rig ground truth %s ( %s ).\n", what, source.c_str());
  return false;
}

}  // namespace

RigTruth defaultRigTruth() {
  RigTruth truth;
  truth.displayWidth = 1440;
  truth.displayHeight = 1600;
  truth.focus[0] = 900.0;
  truth.focus[1] = 904.0;
  truth.projCtr[0] = 731.25;
  truth.projCtr[1] = 786.5;
  truth.eyeRotate[0] = 0.012;
  truth.eyeRotate[1] = -0.018;
  truth.eyeRotate[2] = 0.006;
  // Stripe sub-pixels: red a third of a pixel left of green, blue a third
  // right, with a small vertical stagger.
  truth.subpixelOffsets[0][0] = -0.32;
  truth.subpixelOffsets[0][1] = 0.04;
  truth.subpixelOffsets[2][0] = 0.32;
  truth.subpixelOffsets[2][1] = -0.04;
  // Pincushion growing toward the edge, strongest in blue.
  truth.models[0] = dpoly3(-0.052, -0.011, 0.0022);
  truth.models[1] = dpoly3(-0.060, -0.012, 0.0025);
  truth.models[2] = dpoly3(-0.071, -0.014, 0.0030);
  return truth;
}

void rigChannelProjCtr(const RigTruth& truth, int channel, double projCtr[2]) {
  // Example with the built-in red channel: 731.25 - (-0.32) = 731.57 and 786.5 - 0.04 = 786.46;
  // green keeps projCtr itself.
  projCtr[0] = truth.projCtr[0] - truth.subpixelOffsets[channel][0];
  projCtr[1] = truth.projCtr[1] - truth.subpixelOffsets[channel][1];
}

bool checkRigTruth(const RigTruth& truth, const std::string& source) {
  if (truth.displayWidth < 1 || truth.displayWidth > kMaxCaptureEyeSide || truth.displayHeight < 1 ||
      truth.displayHeight > kMaxCaptureEyeSide) {
    return fail(source, "needs a display of 1 to 8192 pixels a side");
  }
  // The negated comparisons also reject NaN.
  if (!allFinite(truth.focus, 2) || !(truth.focus[0] > 0.0) || !(truth.focus[1] > 0.0)) {
    return fail(source, "needs positive focal lengths");
  }
  // subpixelOffsets is a contiguous 3 x 2 array, so six values from its first element cover every
  // channel.
  if (!allFinite(truth.projCtr, 2) || !allFinite(truth.eyeRotate, 3) || !allFinite(&truth.subpixelOffsets[0][0], 6)) {
    return fail(source, "holds a value that is not a finite number");
  }
  // With a zero green offset, step 1 gives green the projection centre projCtr itself.
  if (truth.subpixelOffsets[1][0] != 0.0 || truth.subpixelOffsets[1][1] != 0.0) {
    return fail(source, "must have a green sub-pixel offset of ( 0, 0 )");
  }
  for (const Distortion_Model& model : truth.models) {
    if (!allFinite(model.coeffs, kDistortionCoeffCount) || !std::isfinite(model.r2max)) {
      return fail(source, "has a distortion model with a value that is not a finite number");
    }
    // Only spline models need a positive r2max; other kinds need only finite values.
    if (model.type == DISTORT_BSPLINE && !(model.r2max > 0.0)) {
      return fail(source, "has a spline distortion model without a positive r2max");
    }
  }
  return true;
}

namespace {

// The members a truth file may hold; anything else means the file is not one
// (a headset configuration given by mistake would otherwise read as the
// built-in eye).
bool isTruthMember(const std::string& name) {
  static const char* const kScalarMembers[] = {"display_width", "display_height", "focus",
                                               "proj_ctr",      "eye_rotate",     "subpixel_offsets"};
  for (const char* member : kScalarMembers) {
    if (name == member) return true;
  }
  for (const char* member : kModelKeys) {
    if (name == member) return true;
  }
  return false;
}

}  // namespace

bool readRigTruthFile(const std::string& path, RigTruth& truth) {
  Json::Value root;
  // Unreadable text, bad JSON or a top level that is not an object are all refused here.
  if (!parseJsonText(readTextFile(path), root) || !root.isObject()) {
    std::printf("ERROR:  Could not read rig ground truth ( %s ).\n", path.c_str());
    return false;
  }
  // Runs before any value is read, so a refused file leaves `truth` unchanged.
  for (const std::string& name : root.getMemberNames()) {
    if (isTruthMember(name)) continue;
    std::printf("ERROR:  Not a rig ground truth: it holds \"%s\", which a ground truth does not ( %s ).\n",
                name.c_str(), path.c_str());
    return false;
  }
  // Defaults come first so that each member below only overrides.
  truth = defaultRigTruth();
  truth.displayWidth = jsonGetInt(root, "display_width", truth.displayWidth);
  truth.displayHeight = jsonGetInt(root, "display_height", truth.displayHeight);
  readDoubles(root, "focus", truth.focus, 2);
  readDoubles(root, "proj_ctr", truth.projCtr, 2);
  readDoubles(root, "eye_rotate", truth.eyeRotate, 3);
  // Once this member is present, any channel it lacks gets (0, 0), not the built-in offset.
  if (const Json::Value* offsets = jsonFindMember(root, "subpixel_offsets")) {
    for (unsigned c = 0; c < kRigChannelCount; ++c) {
      const Json::Value* pair = jsonFindElement(*offsets, c);
      for (unsigned k = 0; k < 2; ++k) truth.subpixelOffsets[c][k] = pair ? jsonElementDouble(*pair, k) : 0.0;
    }
  }
  for (int c = 0; c < kRigChannelCount; ++c) {
    if (const Json::Value* model = jsonFindMember(root, kModelKeys[c])) {
      DistortionModelFromJson(truth.models[c], *model);
      // Forced off after reading, whatever the file says, to match chain step 4.
      truth.models[c].clampR2 = false;
    }
  }
  return checkRigTruth(truth, path);
}

JsonNode rigTruthToJson(const RigTruth& truth) {
  JsonNode root = jsonObject();
  root["display_width"] = jsonInt(truth.displayWidth);
  root["display_height"] = jsonInt(truth.displayHeight);
  root["focus"] = jsonDoubleArray(truth.focus, 2);
  root["proj_ctr"] = jsonDoubleArray(truth.projCtr, 2);
  root["eye_rotate"] = jsonDoubleArray(truth.eyeRotate, 3);
  JsonNode offsets = jsonArray();
  for (const auto& offset : truth.subpixelOffsets) offsets.append(jsonDoubleArray(offset, 2));
  root["subpixel_offsets"] = offsets;
  for (int c = 0; c < kRigChannelCount; ++c) {
    Distortion_Model model = truth.models[c];
    // Written as (0, 0) because the chain derives the centre from step 2 and ignores the model's
    // own.
    model.center[0] = 0.0;
    model.center[1] = 0.0;
    root[kModelKeys[c]] = DistortionModelToJson(model);
  }
  return root;
}

bool writeRigTruthFile(const RigTruth& truth, const std::string& path) {
  return writeTextFile(path, writeStyledJson(rigTruthToJson(truth)));
}

}  // namespace tessel
