// What a piece of code prints: standard output or standard error captured
// while it runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tessel_test {

// Runs fn with standard output captured and returns what it printed.
template <typename Fn>
std::string printed(Fn fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// Runs fn with standard output captured and dropped, for code whose
// messages the test does not check.
template <typename Fn>
void silently(Fn fn) {
  printed(fn);
}

// Runs fn with standard error captured and returns what it printed.
template <typename Fn>
std::string printedToStderr(Fn fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

}  // namespace tessel_test
