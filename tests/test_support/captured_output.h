// What a piece of code prints: standard output or standard error captured
// while it runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A command-line entry point run in this process: the status it returned and
// what it printed on standard output.
struct CommandRun {
  int status = -1;
  std::string output;
};

template <typename Main>
CommandRun runCommand(Main main, const std::vector<std::string>& args) {
  CommandRun run;
  run.output = printed([&] { run.status = main(args); });
  return run;
}

}  // namespace tessel_test
