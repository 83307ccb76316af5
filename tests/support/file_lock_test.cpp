// The lock between processes. flock locks of two open files conflict even
// within one process, so one process can play both holder and waiter.
#include "support/file_lock.h"

#include "test_support/test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using tessel::FileLock;
using tessel::LockOutcome;
using tessel_test::ScratchDir;
using std::chrono::milliseconds;

TEST(FileLock, WaitsForTheHolderWithinTheBoundAndRemovesItsFile) {
  ScratchDir dir;
  const std::string path = dir.file("hmd.json.lock");
  FileLock holder;
  ASSERT_EQ(holder.acquire(path, milliseconds(0)), LockOutcome::Locked);
  EXPECT_TRUE(tessel_test::fileExists(path));

  FileLock waiter;
  int waitingCalls = 0;
  EXPECT_EQ(waiter.acquire(path, milliseconds(200), nullptr, [&] { ++waitingCalls; }), LockOutcome::TimedOut);
  EXPECT_EQ(waitingCalls, 1);
  EXPECT_FALSE(waiter.held());

  holder.release();
  EXPECT_FALSE(tessel_test::fileExists(path));
  EXPECT_EQ(waiter.acquire(path, milliseconds(0), nullptr, [&] { ++waitingCalls; }), LockOutcome::Locked);
  EXPECT_EQ(waitingCalls, 1) << "a free lock is taken without waiting";
}

// A holder killed with SIGKILL leaves its lock file; it is not locked any
// more, and the next holder takes it over and removes it.
TEST(FileLock, LeftoverLockFileIsTakenOver) {
  ScratchDir dir;
  const std::string path = dir.file("hmd.json.lock");
  tessel_test::writeBytes(path, "");
  {
    FileLock lock;
    EXPECT_EQ(lock.acquire(path, milliseconds(0)), LockOutcome::Locked);
  }
  EXPECT_FALSE(tessel_test::fileExists(path));
}

// A waiter that opened the lock file before the holder removed it must not
// count the removed file as locked: it locks the file now at the path, so a
// third party cannot take the lock beside it.
TEST(FileLock, RemovedLockFileDoesNotLetTwoHolders) {
  ScratchDir dir;
  const std::string path = dir.file("hmd.json.lock");
  FileLock first;
  ASSERT_EQ(first.acquire(path, milliseconds(0)), LockOutcome::Locked);

  std::atomic<bool> waiting{false};
  std::atomic<bool> secondHolds{false};
  std::atomic<bool> letGo{false};
  std::thread secondThread([&] {
    FileLock second;
    if (second.acquire(path, milliseconds(10000), nullptr, [&] { waiting = true; }) == LockOutcome::Locked) {
      secondHolds = true;
      while (!letGo) std::this_thread::sleep_for(milliseconds(1));
    }
  });
  while (!waiting) std::this_thread::sleep_for(milliseconds(1));
  first.release();
  while (!secondHolds) std::this_thread::sleep_for(milliseconds(1));

  FileLock third;
  EXPECT_EQ(third.acquire(path, milliseconds(100)), LockOutcome::TimedOut);
  letGo = true;
  secondThread.join();
  EXPECT_EQ(third.acquire(path, milliseconds(0)), LockOutcome::Locked);
}

TEST(FileLock, SymbolicLinkOrMissingDirectoryFails) {
  ScratchDir dir;
  const std::string link = dir.file("hmd.json.lock");
  ASSERT_EQ(symlink("elsewhere", link.c_str()), 0);
  FileLock lock;
  std::string reason;
  EXPECT_EQ(lock.acquire(link, milliseconds(0), &reason), LockOutcome::Failed);
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(tessel_test::fileExists(dir.file("elsewhere")));
  EXPECT_EQ(lock.acquire(dir.file("missing/hmd.json.lock"), milliseconds(0), &reason), LockOutcome::Failed);
  EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
