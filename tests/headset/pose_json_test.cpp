#include "headset/pose_json.h"

#include "support/json_read.h"
#include "support/json_write.h"
#include "test_support/json_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;
using tessel_test::parsedJson;

namespace {

TEST(PoseJson, VectorsReadFromAStartIndexWithZeroForWhatIsMissing) {
  const Json::Value array = parsedJson(R"([1, 2, "x", null, 0.1, true])");
  const Vec3d d = readVec3<double>(array, 3);  // null, 0.1, true
  EXPECT_EQ(d.x, 0.0);
  EXPECT_EQ(d.y, 0.1);
  EXPECT_EQ(d.z, 1.0);
  const Vec3f f = readVec3<float>(array, 1);  // 2, "x", null
  EXPECT_EQ(f.x, 2.0f);
  EXPECT_EQ(f.y, 0.0f);
  EXPECT_EQ(f.z, 0.0f);
  const Vec3f tail = readVec3<float>(array, 4);  // 0.1, true, missing
  EXPECT_EQ(tail.x, 0.1f);
  EXPECT_EQ(tail.z, 0.0f);
  // Not an array: everything missing.
  const Vec3d fromObject = readVec3<double>(parsedJson(R"({"0": 5})"));
  EXPECT_EQ(fromObject.x, 0.0);
}

TEST(PoseJson, VectorsWriteInTheirOwnPrecision) {
  EXPECT_EQ(writeStyledJson(vec3ToJson(Vec3f{0.1f, 2, -3})), "[ 0.100000001, 2, -3 ]\n");
  EXPECT_EQ(writeStyledJson(vec3ToJson(Vec3d{0.1, 2, -3})), "[ 0.10000000000000001, 2, -3 ]\n");
  // Into an existing array at an offset: earlier elements stay, gaps are null.
  JsonNode target = jsonArray();
  target.append(jsonInt(7));
  vec3ToJson(Vec3f{1, 2, 3}, target, 2);
  EXPECT_EQ(writeStyledJson(target), "[ 7, null, 1, 2, 3 ]\n");
  vec3ToJson(Vec3d{-1, -2, 9}, target, 0);
  EXPECT_EQ(writeStyledJson(target), "[ -1, -2, 9, 2, 3 ]\n");
}

TEST(PoseJson, PoseArrayIsQuaternionThenTranslationTakenAsRead) {
  const RigidPose pose = readPoseArray(parsedJson("[0, 0, 2, 0, 1.5, -2, 0.25]"));
  EXPECT_EQ(pose.rotation.z, 2.0f);  // not normalized
  EXPECT_EQ(pose.rotation.w, 0.0f);
  EXPECT_EQ(pose.translation.x, 1.5f);
  EXPECT_EQ(pose.translation.y, -2.0f);
  EXPECT_EQ(pose.translation.z, 0.25f);
  const RigidPose shortPose = readPoseArray(parsedJson("[0.5, 0.5]"));
  EXPECT_EQ(shortPose.rotation.x, 0.5f);
  EXPECT_EQ(shortPose.rotation.w, 0.0f);  // missing elements are 0, w too
  EXPECT_EQ(shortPose.translation.z, 0.0f);

  RigidPose out;
  out.rotation = {-0.216440007f, 0, 0, 0.976296008f};
  out.translation = {0, -0.0381780006f, -0.0742940009f};
  EXPECT_EQ(writeStyledJson(poseToArray(out)),
            "[ -0.216440007, 0, 0, 0.976296008, 0, -0.0381780006, -0.0742940009 ]\n");
}

TEST(PoseJson, MatrixReadsMissingPartsAsTheIdentity) {
  struct Case {
    const char* text;
    float rows[3][3];
  };
  const Case cases[] = {
      {"[[2]]", {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"null", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {R"({"a": 1})", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"[[1, 2, 3], [4, 5, 6], [7, 8, 9]]", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {R"([[null, "x"], 5, [0, 0]])", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    const Matrix3f m = readMatrix3(parsedJson(c.text));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_EQ(m[i][j], c.rows[i][j]) << c.text << " (" << i << "," << j << ")";
    }
  }
}

TEST(PoseJson, MatrixWritesRowsInSinglePrecision) {
  const Matrix3f m = {{{0.1f, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  EXPECT_EQ(writeStyledJson(matrix3ToJson(m)),
            "[\n"
            "   [ 0.100000001, 0, 0 ],\n"
            "   [ 0, 1, 0 ],\n"
            "   [ 0, 0, -1 ]\n"
            "]\n");
}

}  // namespace
