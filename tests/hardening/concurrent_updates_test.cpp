// Runs of the real binary that change one headset configuration at the same
// time. The test takes the configuration's lock itself, starts the runs,
// sees each of them wait at its update, and then lets them go: each run must
// read the file only once it holds the lock, so that every change is kept
// and "revision" rises once per run.
#include "headset/headset_config.h"
#include "headset/headset_config_update.h"
#include "rig/rig_directory.h"
#include "rig/rig_test_scenes.h"
#include "support/paths.h"
#include "test_support/captured_output.h"
#include "test_support/child_process.h"
#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessel_test::ChildRun;
using tessel_test::readBytes;
using tessel_test::RunningChild;
using tessel_test::ScratchDir;

const char kWaiting[] = "Waiting for another run to finish with the headset configuration";

// While the test holds the configuration's lock, every run gets to its
// update and waits there, and the file stays as it was; then the lock is
// given back and every run finishes.
void runAllWhileTheLockIsHeld(const std::string& config, const std::vector<std::vector<std::string>>& commands) {
  const std::string before = readBytes(config);
  tessel::FileLock lock;
  ASSERT_EQ(lock.acquire(tessel::headsetConfigLockPath(config), std::chrono::milliseconds(0)),
            tessel::LockOutcome::Locked);
  std::vector<RunningChild> runs;
  for (const std::vector<std::string>& command : commands) {
    runs.push_back(tessel_test::startTool(command, tessel_test::quietChild()));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (RunningChild& run : runs) {
    while (run.outputSoFar().find(kWaiting) == std::string::npos && !run.hasEnded() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(run.outputSoFar().find(kWaiting), std::string::npos)
        << "the run did not wait for the lock:\n" << run.outputSoFar();
  }
  EXPECT_EQ(readBytes(config), before) << "the file changed while the lock was held";
  lock.release();
  // Every run's output is read while any runs, so that none waits on a full
  // pipe while it holds the lock.
  const auto endBy = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  size_t ended = 0;
  while (ended < runs.size() && std::chrono::steady_clock::now() < endBy) {
    ended = 0;
    for (RunningChild& run : runs) ended += run.hasEnded() ? 1 : 0;
    if (ended < runs.size()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (RunningChild& run : runs) {
    const ChildRun finished = run.finish();
    EXPECT_EQ(finished.exitStatus, 0) << finished.output;
  }
}

tessel::HeadsetConfig loaded(const std::string& path) {
  tessel::HeadsetConfig config;
  std::string error;
  EXPECT_TRUE(tessel::loadHeadsetConfig(config, error, path)) << error;
  return config;
}

// Two calibrations of the two eyes of one file, as a station with two
// cameras runs them: both eyes are kept.
TEST(ConcurrentUpdates, CalibrationsOfBothEyesKeepBoth) {
  ScratchDir scratch;
  const std::string dir = scratch.file("rig");
  tessel::RigCalibrationSetup setup;
  setup.greenOnly = true;
  const std::string rendered = tessel_test::printed([&] {
    EXPECT_TRUE(tessel::writeRigDirectory(tessel_test::smallRigScene(40), tessel::RigRenderOptions(), setup, dir));
  });
  const std::string hmd = tessel::joinPath(dir, tessel::kRigHeadsetFile);
  const std::string params = tessel::joinPath(dir, tessel::kRigParamsFile);
  const uint32_t revision = loaded(hmd).revision;
  for (int eye : {tessel::EYE_LEFT, tessel::EYE_RIGHT}) {
    ASSERT_EQ(loaded(hmd).eyes[eye].distortion.type, tessel::DISTORT_NONE) << "the rig's eyes start empty";
  }

  runAllWhileTheLockIsHeld(hmd, {{"/bitcodecal", dir, dir, scratch.file("out"), params, hmd, "left"},
                                {"/bitcodecal", dir, dir, scratch.file("out"), params, hmd, "right"}});

  const tessel::HeadsetConfig after = loaded(hmd);
  EXPECT_EQ(after.revision, revision + 2);
  for (int eye : {tessel::EYE_LEFT, tessel::EYE_RIGHT}) {
    SCOPED_TRACE(eye);
    EXPECT_NE(after.eyes[eye].distortion.type, tessel::DISTORT_NONE);
    EXPECT_NE(after.eyes[eye].inverse_distortion.type, tessel::DISTORT_NONE);
    // The rig's eye has a focal length of 330 display pixels on a 400 pixel
    // wide panel: 2 * 330 / 400 = 1.65 in normalised panel units.
    EXPECT_NEAR(after.eyes[eye].intrinsics[0][0], 1.65, 0.01);
  }
  EXPECT_FALSE(tessel_test::fileExists(tessel::headsetConfigLockPath(hmd)));
}

// Two /addinverses on one file: both saves count.
TEST(ConcurrentUpdates, EveryAddInversesRaisesTheRevision) {
  ScratchDir scratch;
  const std::string hmd = scratch.file("hmd.json");
  tessel_test::writeBytes(hmd,
                          "{ \"device_class\": \"hmd\", \"revision\": 5, \"device\": { "
                          "\"eye_target_width_in_pixels\": 64, \"eye_target_height_in_pixels\": 48, "
                          "\"num_windows\": 2, \"last_eye\": \"eEYE_RIGHT\" }, \"tracking_to_eye_transform\": [ "
                          "{ \"distortion\": { \"type\": \"DISTORT_DPOLY3\", \"coeffs\": [ 0.1 ], \"r2max\": 1 } }, "
                          "{} ] }\n");
  runAllWhileTheLockIsHeld(hmd, {{"/addinverses", hmd}, {"/addinverses", hmd}});
  EXPECT_EQ(loaded(hmd).revision, 7u);
  EXPECT_NE(loaded(hmd).eyes[tessel::EYE_LEFT].inverse_distortion.type, tessel::DISTORT_NONE);
}

}  // namespace
