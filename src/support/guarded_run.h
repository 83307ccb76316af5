// The outermost guard of every tool: whatever escapes an operation (running
// out of memory above all) ends the run with an "ERROR:  ..." line naming the
// operation and the cause, and exit status 1, instead of an abort.
#pragma once

#include <exception>
#include <string>

namespace tessel {

// True for std::bad_alloc and for the image library's out-of-memory error.
bool isOutOfMemory(const std::exception& error);

// The cause of a caught exception, for an error line: "out of memory" (with
// the image library's words, when it gives them), the image library's
// message, or what() of any other exception.
std::string describeException(const std::exception& error);

// Where an operation catches the image library's errors and goes on to
// report its own failure: prints "ERROR:  Ran out of memory <doing> (<the
// library's words>)." when the error is running out of memory, so that the
// failure that follows is not taken for a fault of the input. True then.
bool reportOutOfMemory(const std::exception& error, const char* doing);

// Prints "ERROR:  <operation> stopped: <cause>." on standard output; `error`
// null stands for an exception of unknown type.
void reportStopped(const char* operationName, const std::exception* error) noexcept;

// Runs `run` (returning the exit status) and turns any exception that
// escapes it into reportStopped and status 1.
template <typename Run>
int runGuarded(const char* operationName, Run&& run) {
  try {
    return run();
  } catch (const std::exception& error) {
    reportStopped(operationName, &error);
  } catch (...) {
    reportStopped(operationName, nullptr);
  }
  return 1;
}

// Ignores SIGXFSZ, so that a write beyond the file size limit (ulimit -f)
// fails with EFBIG and is reported as a failed write instead of killing the
// process without a word. Called once at the start of every tool.
void ignoreFileSizeLimitSignal();

}  // namespace tessel
