/*
 * Classifies exceptions for error lines: std::bad_alloc and the image library's StsNoMem code both
 * count as out of memory, and image library errors are named by their err text instead of what().
 * Every line goes to standard output through printf.
 */
#include "support/guarded_run.h"

#include <opencv2/core.hpp>

#include <csignal>
#include <cstdio>
#include <new>

namespace tessel {

namespace {

// Null for anything that is not a cv::Exception; the callers use it to reach the library's err
// text.
const cv::Exception* asImageLibraryError(const std::exception& error) {
  return dynamic_cast<const cv::Exception*>(&error);
}

}  // namespace

bool isOutOfMemory(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return true;
  const cv::Exception* library = asImageLibraryError(error);
  return library != nullptr && library->code == cv::Error::StsNoMem;
}

std::string describeException(const std::exception& error) {
  const cv::Exception* library = asImageLibraryError(error);
  // Checked before the general library case, so a library out-of-memory error is named as such and
  // not as an image library error.
  if (isOutOfMemory(error)) {
    return library != nullptr && !library->err.empty() ? "out of memory (" + library->err + ")" : "out of memory";
  }
  if (library != nullptr) return "image library error: " + library->err;
  return error.what();
}

bool reportOutOfMemory(const std::exception& error, const char* doing) {
  if (!isOutOfMemory(error)) return false;
  const cv::Exception* library = asImageLibraryError(error);
  if (library != nullptr && !library->err.empty()) {
    std::printf("ERROR:  Ran out of memory %s (%s).\n", doing, library->err.c_str());
  } else {
    std::printf("ERROR:  Ran out of memory %s.\n", doing);
  }
  return true;
}

void reportStopped(const char* operationName, const std::exception* error) noexcept {
  // The unwinding has freed what the operation held, so the description
  // normally has room; should it not, the cause is still named.
  try {
    const std::string cause = error != nullptr ? describeException(*error) : "an unknown error";
    std::printf("ERROR:  %s stopped: %s.\n", operationName, cause.c_str());
  } catch (...) {
    // The fallback builds no std::string, so it cannot fail the way building the description above
    // could.
    std::printf("ERROR:  %s stopped: %s.\n", operationName,
                error != nullptr && isOutOfMemory(*error) ? "out of memory" : "an unknown error");
  }
}

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tessel
