/*
 * Loads and checks a checkerboard pose file. It needs a "board" object with inner-corner counts,
 * square size and margin, plus a "poses" list whose entries each hold a 3x3 rotation and a
 * translation. Every failed check prints one ERROR line naming the file and returns false. The
 * list of poses is empty after any failure, because the result is reset first and the list is
 * cleared whenever a pose fails.
 */
#include "rig/rig_board_poses.h"

#include "support/json_read.h"
#include "support/text_files.h"

#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

constexpr int32_t kMinCorners = 2;
constexpr int32_t kMaxCorners = 100;
constexpr double kMaxSquare = 1000.0;
constexpr int32_t kMaxMargin = 100;
constexpr double kRotationTolerance = 1e-6;

// `what` is the error line's sentence, without its full stop.
bool fail(const std::string& path, const std::string& what) {
  // Every message takes the form "ERROR:  <what> ( <path> ).".
  std::printf("ERROR:  %s ( %s ).\n", what.c_str(), path.c_str());
  // Always false, so callers can fail and return in one statement.
  return false;
}

bool readInt(const Json::Value& object, const char* key, int32_t low, int32_t high, int32_t& value) {
  const Json::Value* member = jsonFindMember(object, key);
  // A missing or non-integer member fails.
  if (!member || !member->isInt()) return false;
  value = jsonAsInt(*member, 0);
  // Both bounds are inclusive. An out-of-range value is still stored before false is returned.
  return value >= low && value <= high;
}

// Exactly `count` finite numbers.
bool readNumbers(const Json::Value* array, double* values, unsigned count) {
  // The array must have exactly `count` elements, so both a short list and a long one fail.
  if (!array || !array->isArray() || array->size() != count) return false;
  for (unsigned i = 0; i < count; ++i) {
    const Json::Value& element = (*array)[i];
    if (!element.isNumeric()) return false;
    values[i] = jsonAsDouble(element, 0.0);
    // Rejects infinities and NaN, which a reading of an out-of-range number may produce.
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

bool isRotation(const double r[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double dot = r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
      // Each pair of rows must be orthonormal within 1e-6 in their dot product.
      if (std::abs(dot - (i == j ? 1.0 : 0.0)) > kRotationTolerance) return false;
    }
  }
  const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                     r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  // A positive determinant excludes reflections: diag(1, 1, -1) passes the dot-product test but
  // has determinant -1.
  return det > 0.0;
}

bool readPose(const Json::Value& node, CheckerboardPose& pose) {
  const Json::Value* rotation = jsonFindMember(node, "rotation");
  // The rotation is read as three rows of three numbers each.
  if (!rotation || !rotation->isArray() || rotation->size() != 3) return false;
  for (unsigned i = 0; i < 3; ++i) {
    if (!readNumbers(&(*rotation)[i], pose.rotation[i], 3)) return false;
  }
  return readNumbers(jsonFindMember(node, "translation"), pose.translation, 3);
}

}  // namespace

bool readCheckerboardPosesFile(const std::string& path, CheckerboardPoses& poses) {
  poses = CheckerboardPoses();
  Json::Value root;
  if (!parseJsonText(readTextFile(path), root) || !root.isObject()) {
    std::printf("ERROR:  Could not read the board poses ( %s ).\n", path.c_str());
    return false;
  }
  const Json::Value* board = jsonFindMember(root, "board");
  if (!board || !board->isObject()) return fail(path, "The board poses need a \"board\" object");
  CheckerboardLayout& layout = poses.board;
  if (!readInt(*board, "columns", kMinCorners, kMaxCorners, layout.columns) ||
      !readInt(*board, "rows", kMinCorners, kMaxCorners, layout.rows)) {
    return fail(path, "The board poses need \"columns\" and \"rows\" of 2 to 100 inner corners in \"board\"");
  }
  const Json::Value* square = jsonFindMember(*board, "square");
  // A missing or non-numeric square becomes 0, which the range check then rejects. The negated
  // comparison also rejects NaN.
  layout.square = square && square->isNumeric() ? jsonAsDouble(*square, 0.0) : 0.0;
  if (!(layout.square > 0.0 && layout.square <= kMaxSquare)) {
    return fail(path, "The board poses need a \"square\" of more than 0 and up to 1000 millimetres in \"board\"");
  }
  if (!readInt(*board, "margin", 0, kMaxMargin, layout.margin)) {
    return fail(path, "The board poses need a \"margin\" of 0 to 100 squares in \"board\"");
  }
  // The count is checked before anything is allocated for it.
  const Json::Value* list = jsonFindMember(root, "poses");
  // Between 1 and kMaxCheckerboardPoses entries are accepted.
  if (!list || !list->isArray() || list->size() < 1 || list->size() > static_cast<unsigned>(kMaxCheckerboardPoses)) {
    return fail(path,
                "The board poses need a \"poses\" list of 1 to " + std::to_string(kMaxCheckerboardPoses) + " poses");
  }
  poses.poses.resize(list->size());
  for (unsigned i = 0; i < list->size(); ++i) {
    // Poses are numbered from 1 in messages.
    const std::string which = "Board pose " + std::to_string(i + 1);
    if (!readPose((*list)[i], poses.poses[i])) {
      // Cleared, so a failed read returns no partly read list.
      poses.poses.clear();
      return fail(path, which + " needs a \"rotation\" of three rows of three numbers and a \"translation\" of "
                                "three numbers");
    }
    if (!isRotation(poses.poses[i].rotation)) {
      poses.poses.clear();
      return fail(path, which + " has a \"rotation\" that is not a rotation");
    }
  }
  return true;
}

}  // namespace tessel
