// DoneFlags: a job waiting for others' results wakes when they are marked,
// and is not left waiting when the work is abandoned.
#include "support/done_flags.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

using namespace tessel;

TEST(DoneFlags, WaiterWakesOnceEveryFlagIsSetOrTheWorkIsAbandoned) {
  {
    DoneFlags flags(3);
    auto waiter = std::async(std::launch::async, [&] { return flags.waitFor(0, 1); });
    flags.mark(1);
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);  // flag 0 not yet set
    flags.mark(0);
    EXPECT_TRUE(waiter.get());
  }
  {
    DoneFlags flags(2);
    auto waiter = std::async(std::launch::async, [&] { return flags.waitFor(0, 1); });
    flags.abandon();
    EXPECT_FALSE(waiter.get());
  }
  {
    // A job that throws still sets its flag on the way out.
    DoneFlags flags(1);
    try {
      const DoneFlags::Marker marker(flags, 0);
      throw std::runtime_error("the job failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(flags.waitFor(0, 0));
  }
}
