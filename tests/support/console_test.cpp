#include "support/console.h"
#include "test_support/captured_output.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace tessel;
using tessel_test::printed;

// Captured text is held back from standard output, on the capturing thread
// only; an inner capture takes the lines while it lives; lines longer than
// any buffer arrive whole.
TEST(Console, CaptureHoldsBackTheLinesOfItsThreadOnly) {
  std::string outer, inner;
  const std::string longWord(3000, 'x');
  const std::string out = printed([&] {
    consolePrintf("before %d\n", 1);
    {
      CapturedConsole capture;
      consolePrintf("held %s\n", "back");
      std::thread other([] { consolePrintf("other thread %d\n", 2); });
      other.join();
      {
        CapturedConsole nested;
        consolePrintf("nested %.2f\n", 0.5);
        inner = nested.text();
      }
      consolePrintf("%s|\n", longWord.c_str());
      outer = capture.text();
    }
    consolePrintf("after\n");
  });
  EXPECT_EQ(out, "before 1\nother thread 2\nafter\n");
  EXPECT_EQ(inner, "nested 0.50\n");
  EXPECT_EQ(outer, "held back\n" + longWord + "|\n");
}
