// Poses read back as written: the three-axis form as the quaternion it was
// written from (or its negative), so that a configuration saves again
// unchanged.
#include "headset/headset_config.h"
#include "headset/tracking_records.h"
#include "support/json_read.h"
#include "support/json_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tessel;

namespace {

std::string axesText(const RigidPose& pose) { return writeStyledJson(poseToAxesJson(pose)); }

TEST(PoseRoundTrip, WrittenAxesReadBackAsTheirQuaternion) {
  const struct {
    const char* what;
    Quatf rotation;
  } cases[] = {
      {"default tracked camera pose, -25 degrees about X", {-0.216440007f, 0.0f, 0.0f, 0.976296008f}},
      {"general rotation", {0.182574183f, -0.365148365f, 0.547722578f, 0.730296731f}},
      {"near a half turn", {0.409135491f, 0.00012f, -0.842021585f, 0.351578981f}},
      {"small angle about Y", {0.0f, 2.5e-4f, 0.0f, 0.99999997f}},
      {"a component of 1e-9", {0.6f, 1e-9f, -0.8f, 0.0f}},
      {"components of 1e-11 beside a half turn", {-9.8e-12f, -0.2164f, -0.9763f, 4.4e-11f}},
      {"two per cent longer than a unit quaternion", {0.0f, 0.0f, 0.714f, 0.714f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RigidPose pose;
    pose.rotation = c.rotation;
    pose.translation = {0.03f, -0.01f, 0.125f};
    const std::string written = axesText(pose);
    Json::Value object;
    ASSERT_TRUE(parseJsonText(written, object));
    const RigidPose read = readPoseAxes(object);
    EXPECT_EQ(axesText(read), written);
    // The same rotation: the quaternion or its negative.
    const Quatf& q = read.rotation;
    const double dot = double(q.x) * c.rotation.x + double(q.y) * c.rotation.y + double(q.z) * c.rotation.z +
                       double(q.w) * c.rotation.w;
    const double lengths = std::sqrt((double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w) *
                                     (double(c.rotation.x) * c.rotation.x + double(c.rotation.y) * c.rotation.y +
                                      double(c.rotation.z) * c.rotation.z + double(c.rotation.w) * c.rotation.w));
    EXPECT_NEAR(std::fabs(dot) / lengths, 1.0, 1e-12);
  }
}

TEST(PoseRoundTrip, AxesOfNoSingleQuaternionKeepTheConstructedRotation) {
  // Unit axes that no single-precision quaternion gives exactly: the
  // rotation is the one the axes construction finds (+Z onto plus_z), here
  // a quarter turn about Z.
  Json::Value object;
  ASSERT_TRUE(parseJsonText(R"({"plus_x": [0.1, 1, 0], "plus_z": [0, 0, 1]})", object));
  const RigidPose read = readPoseAxes(object);
  // (0, 0, sin 45 deg, cos 45 deg) tilted by atan(0.1) less than a quarter
  // turn: half angle (pi/2 - atan 0.1) / 2.
  const double half = (1.5707963267948966 - 0.09966865249116204) / 2.0;
  EXPECT_NEAR(read.rotation.z, std::sin(half), 1e-7);
  EXPECT_NEAR(read.rotation.w, std::cos(half), 1e-7);
  EXPECT_EQ(read.rotation.x, 0.0f);
  EXPECT_EQ(read.rotation.y, 0.0f);
}

// A reference pose whose axes would be the identity's (a quaternion that
// turns nothing, of any length or sign, or turns by less than single
// precision resolves) is left out, as it is once read back: a second save
// writes the same text. A pose with a position is written both times.
TEST(PoseRoundTrip, AReferencePoseThatTurnsNothingIsLeftOutFromTheFirstSave) {
  const struct {
    const char* member;
    const char* pose;
    bool written;
  } cases[] = {
      {"trackref_from_head", "[0, 0, 0, -1, 0, 0, 0]", false},
      {"trackref_from_head", "[0, 0, 0, -21474836492, 0, 0, 0]", false},
      {"trackref_from_head", "[0, 0, 0, 0.999997, 0, 0, 0]", false},
      {"trackref_from_head", "[1e-9, 0, 0, 1, 0, 0, 0]", false},
      {"trackref_from_imu", "[0, 0, 0, -1, 0, 0, 0]", false},
      {"trackref_from_head", "[0, 0, 0, -1, 0.5, 0, 0]", true},
  };
  const auto withoutRevision = [](const std::string& text) {
    return text.substr(0, text.find("\"revision\"")) + text.substr(text.find('\n', text.find("\"revision\"")));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.pose);
    const std::string input = std::string(R"({"device_class": "controller", "imu": {"gyro_bias": [0.01, 0, 0]}, ")") +
                              c.member + "\": " + c.pose + "}";
    HeadsetConfig loaded, reloaded;
    std::string error;
    ASSERT_TRUE(parseHeadsetConfig(loaded, error, input)) << error;
    const std::string first = headsetConfigToText(loaded, true);
    ASSERT_TRUE(parseHeadsetConfig(reloaded, error, first)) << error;
    const std::string second = headsetConfigToText(reloaded, true);
    EXPECT_EQ(withoutRevision(second), withoutRevision(first));
    EXPECT_EQ(first.find("\"position\"") != std::string::npos, c.written) << first;
  }
}

// An identity "head_from_camera" means "take the pitch, roll and yaw", so a
// single tracked camera whose pose is the identity keeps it under
// "extrinsics".
TEST(PoseRoundTrip, IdentityCameraPoseStaysTheIdentity) {
  TrackedCamera camera;
  camera.name = "center";
  camera.head_from_camera = RigidPose();
  Json::Value object;
  ASSERT_TRUE(parseJsonText(writeStyledJson(trackedCameraToJson(camera, 0)), object));
  TrackedCamera read;
  readTrackedCamera(read, object);
  EXPECT_TRUE(isIdentityPose(read.head_from_camera));
}

}  // namespace
