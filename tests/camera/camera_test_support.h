// Helpers shared by the camera tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace camera_test {

// Runs fn with standard output captured and returns what it printed.
template <typename Fn>
std::string printed(Fn fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// Runs fn with standard error captured and returns what it printed.
template <typename Fn>
std::string printedToStderr(Fn fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

}  // namespace camera_test
