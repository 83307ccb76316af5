// Updates of the configuration under its lock: a run that cannot get the
// lock within its bound gives up and says so, changing nothing. (Runs that
// take turns are tested with real processes in
// tests/hardening/concurrent_updates_test.cpp.)
#include "headset/headset_config_update.h"

#include "test_support/captured_output.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

namespace {

using tessel_test::ScratchDir;

const char kConfig[] = "{ \"device_class\": \"controller\", \"revision\": 3 }\n";

TEST(HeadsetConfigUpdate, GivesUpAfterTheBoundedWaitNamingTheFile) {
  ScratchDir dir;
  const std::string path = dir.file("hmd.json");
  tessel_test::writeBytes(path, kConfig);
  tessel::FileLock other;
  ASSERT_EQ(other.acquire(tessel::headsetConfigLockPath(path), std::chrono::milliseconds(0)),
            tessel::LockOutcome::Locked);

  bool changed = false;
  bool updated = true;
  const std::string printed = tessel_test::printed([&] {
    updated = tessel::updateHeadsetConfig(
        path,
        [&](tessel::HeadsetConfig&) {
          changed = true;
          return true;
        },
        std::chrono::milliseconds(300));
  });
  EXPECT_FALSE(updated);
  EXPECT_FALSE(changed);
  EXPECT_NE(printed.find("Waiting for another run to finish with the headset configuration ( " + path + " ).\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("ERROR:  Another run has kept the headset configuration locked for 0.3 seconds; giving up ( " +
                         path + " ).\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(tessel_test::readBytes(path), kConfig);

  other.release();
  EXPECT_TRUE(tessel::updateHeadsetConfig(path, [](tessel::HeadsetConfig&) { return true; }));
  EXPECT_NE(tessel_test::readBytes(path).find("\"revision\" : 4"), std::string::npos);
}

// A symbolic link to the configuration shares the lock of the file it
// points to: runs through the link and through the file take turns.
TEST(HeadsetConfigUpdate, LinkAndFileShareOneLock) {
  ScratchDir dir;
  const std::string path = dir.file("hmd.json");
  const std::string link = dir.file("current.json");
  ASSERT_EQ(symlink("hmd.json", link.c_str()), 0);
  EXPECT_EQ(tessel::headsetConfigLockPath(link), path + ".lock");
}

}  // namespace
