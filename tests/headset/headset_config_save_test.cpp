// Saving a headset configuration: the revision, and that a failed save
// never loses or damages the file it would replace.
#include "headset/headset_config.h"
#include "support/atomic_file.h"
#include "test_support/captured_output.h"
#include "test_support/child_process.h"
#include "test_support/directory_listing.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace tessel;
using tessel_test::readBytes;
using tessel_test::ScratchDir;
using tessel_test::writeBytes;

namespace {

const char* const kOldText = "{ \"device_class\" : \"controller\", \"revision\" : 7 }\n";

HeadsetConfig loadedOldFile(const std::string& path) {
  HeadsetConfig config;
  std::string error;
  EXPECT_TRUE(loadHeadsetConfig(config, error, path)) << error;
  return config;
}

class SaveHeadsetConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    path = dir.file("hmd.json");
    writeBytes(path, kOldText);
  }
  void TearDown() override { setWriteFailureHook(nullptr); }

  // The old file is byte for byte as it was and nothing else was left.
  void expectOldFileUntouched() {
    EXPECT_EQ(readBytes(path), kOldText);
    EXPECT_EQ(tessel_test::entryNames(dir.path()), std::set<std::string>{"hmd.json"});
  }

  ScratchDir dir;
  std::string path;
};

TEST_F(SaveHeadsetConfig, StoresTheRevisionPlusOneAndKeepsTheRecordsOwn) {
  const HeadsetConfig config = loadedOldFile(path);
  ASSERT_EQ(config.revision, 7u);
  for (int save = 0; save < 2; ++save) {
    ASSERT_TRUE(saveHeadsetConfig(config, path));
    EXPECT_EQ(config.revision, 7u);
    EXPECT_EQ(loadedOldFile(path).revision, 8u);
  }
  EXPECT_NE(headsetConfigToText(config, false).find("\"revision\" : 7\n"), std::string::npos);
  EXPECT_NE(headsetConfigToText(config, true).find("\"revision\" : 8\n"), std::string::npos);
}

TEST_F(SaveHeadsetConfig, InjectedWriteFailureKeepsTheOldFile) {
  const HeadsetConfig config = loadedOldFile(path);
  setWriteFailureHook([](const std::string&) { return false; });
  std::string error;
  EXPECT_FALSE(saveHeadsetConfig(config, path, &error));
  EXPECT_FALSE(error.empty());
  expectOldFileUntouched();
}

// Saves as an unprivileged user: in a child process that, for the superuser
// (whom permissions do not bind), gives up its privileges.
bool saveAsUnprivilegedUser(const HeadsetConfig& config, const std::string& path) {
  tessel_test::ChildSetup setup;
  setup.unprivileged = true;
  const tessel_test::ChildRun run =
      tessel_test::runInChild([&] { return saveHeadsetConfig(config, path) ? 0 : 1; }, setup);
  if (run.exitStatus != 0 && run.exitStatus != 1) {
    ADD_FAILURE() << "could not save as an unprivileged user";
    return false;
  }
  return run.exitStatus == 0;
}

TEST_F(SaveHeadsetConfig, UnwritableDirectoryKeepsTheOldFile) {
  const HeadsetConfig config = loadedOldFile(path);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const bool saved = saveAsUnprivilegedUser(config, path);
  chmod(dir.path().c_str(), 0755);
  EXPECT_FALSE(saved);
  expectOldFileUntouched();
}

// A non-finite number would be written as 1e+9999 (which the reader rejects)
// or null (which reads back as 0), so such a configuration is not saved.
TEST_F(SaveHeadsetConfig, NonFiniteNumbersAreRefusedNamingTheMember) {
  struct Case {
    const char* member;
    void (*spoil)(HeadsetConfig&);
  };
  const Case cases[] = {
      {"seconds_from_vsync_to_photons",
       [](HeadsetConfig& c) { c.seconds_from_vsync_to_photons = std::numeric_limits<float>::infinity(); }},
      {"tracking_to_eye_transform[0].distortion.coeffs[2]",
       [](HeadsetConfig& c) {
         c.eyes[EYE_LEFT].distortion.type = DISTORT_DPOLY3;
         c.eyes[EYE_LEFT].distortion.coeffs[2] = std::nan("");
       }},
      {"imu.gyro_bias[1]",
       [](HeadsetConfig& c) {
         c.formatStyle = FORMAT_STYLE_POSE_OBJECTS;
         c.imu.gyro_bias.y = -std::numeric_limits<float>::infinity();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    HeadsetConfig config;
    config.device.eye_target_width_in_pixels = config.device.eye_target_height_in_pixels = 100;
    config.device.num_windows = 1;
    c.spoil(config);
    std::string error;
    const std::string printed =
        tessel_test::printed([&] { EXPECT_FALSE(saveHeadsetConfig(config, path, &error)); });
    EXPECT_NE(error.find(std::string("\"") + c.member + "\""), std::string::npos) << error;
    EXPECT_EQ(printed.rfind("ERROR:  ", 0), 0u) << printed;
    EXPECT_NE(printed.find(c.member), std::string::npos) << printed;
    expectOldFileUntouched();
  }
}

// The reader turns a number beyond single precision into infinity; the save
// refuses it rather than write a file that cannot be read back.
TEST_F(SaveHeadsetConfig, HugeNumberReadFromAFileIsRefusedAtSave) {
  HeadsetConfig config;
  std::string error;
  ASSERT_TRUE(parseHeadsetConfig(config, error, R"({"device_class": "controller", "gyro_bias": [1e300, 0, 0]})"));
  tessel_test::silently([&] { EXPECT_FALSE(saveHeadsetConfig(config, path, &error)); });
  EXPECT_NE(error.find("\"gyro_bias[0]\""), std::string::npos) << error;
  expectOldFileUntouched();
}

}  // namespace
