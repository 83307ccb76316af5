// The tools' outermost guard: how a caught exception is described, and what
// the guard prints and returns.
#include "support/guarded_run.h"

#include "test_support/captured_output.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <new>
#include <stdexcept>
#include <string>

namespace {

using tessel_test::printed;

// A library error with StsNoMem. Its message is expected in parentheses after "out of memory" in
// both the description and the printed line.
const cv::Exception kNoMemory(cv::Error::StsNoMem, "Failed to allocate 1024 bytes", "OutOfMemoryError", "alloc.cpp",
                              73);
// A library error unrelated to memory. It shows that only memory errors are counted as running out
// of memory.
const cv::Exception kBadSize(cv::Error::StsBadSize, "Bad size", "resize", "resize.cpp", 10);

TEST(GuardedRun, DescribesWhatWasCaught) {
  const std::bad_alloc noMemory;
  const std::runtime_error threads("pthread_create has failed: Resource temporarily unavailable");
  // std::bad_alloc and StsNoMem count as out of memory. Other library errors gain the prefix
  // "image library error: ", and any other std::exception is described by its message as it
  // stands.
  struct Case {
    const std::exception& error;
    bool outOfMemory;
    std::string description;
  } cases[] = {
      {noMemory, true, "out of memory"},
      {kNoMemory, true, "out of memory (Failed to allocate 1024 bytes)"},
      {kBadSize, false, "image library error: Bad size"},
      {threads, false, "pthread_create has failed: Resource temporarily unavailable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessel::isOutOfMemory(c.error), c.outOfMemory) << c.description;
    EXPECT_EQ(tessel::describeException(c.error), c.description);
  }
}

TEST(GuardedRun, AnEscapingExceptionBecomesAnErrorLineAndStatusOne) {
  int status = -1;
  // When nothing escapes, runGuarded prints nothing and returns the callable's own status, here 0
  // and then 2.
  EXPECT_EQ(printed([&] { status = tessel::runGuarded("/over", [] { return 0; }); }), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed([&] { status = tessel::runGuarded("/undistort", [] { return 2; }); }), "");
  EXPECT_EQ(status, 2);

  // An escaping exception becomes one line, "ERROR:  <name> stopped: <description>.", and status
  // 1. A thrown int, which is not a std::exception, is described as "an unknown error".
  EXPECT_EQ(printed([&] { status = tessel::runGuarded("/over", []() -> int { throw kNoMemory; }); }),
            "ERROR:  /over stopped: out of memory (Failed to allocate 1024 bytes).\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(printed([&] { status = tessel::runGuarded("/maketerminal", []() -> int { throw std::bad_alloc(); }); }),
            "ERROR:  /maketerminal stopped: out of memory.\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(printed([&] { status = tessel::runGuarded("tessel-rig", []() -> int { throw 7; }); }),
            "ERROR:  tessel-rig stopped: an unknown error.\n");
  EXPECT_EQ(status, 1);
}

// Where an operation catches the library's errors itself, only running out
// of memory earns a line of its own.
TEST(GuardedRun, OutOfMemoryIsSaidWhereAnOperationCatches) {
  bool reported = false;
  // Only memory errors are printed; for those the call returns true. For kBadSize it prints
  // nothing and returns false, which leaves the error to the caller.
  EXPECT_EQ(printed([&] { reported = tessel::reportOutOfMemory(kNoMemory, "undistorting an image"); }),
            "ERROR:  Ran out of memory undistorting an image (Failed to allocate 1024 bytes).\n");
  EXPECT_TRUE(reported);
  EXPECT_EQ(printed([&] { reported = tessel::reportOutOfMemory(std::bad_alloc(), "preparing a photograph"); }),
            "ERROR:  Ran out of memory preparing a photograph.\n");
  EXPECT_TRUE(reported);
  EXPECT_EQ(printed([&] { reported = tessel::reportOutOfMemory(kBadSize, "undistorting an image"); }), "");
  EXPECT_FALSE(reported);
}

}  // namespace
