// Helpers shared by the camera tests.
#pragma once

#include "test_support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace camera_test {

using tessel_test::printed;

// Runs fn with standard error captured and returns what it printed.
template <typename Fn>
std::string printedToStderr(Fn fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

}  // namespace camera_test
