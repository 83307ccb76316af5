/*
 * Sends formatted output to standard output or, while a CapturedConsole lives on this thread, into
 * its text; each capture restores the previous target when it ends, so captures nest.
 */
#include "support/console.h"

#include <cstdarg>
#include <cstdio>

namespace tessel {

namespace {

thread_local std::string* capture = nullptr;

}  // namespace

void consolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (!capture) {
    std::vprintf(format, args);
    va_end(args);
    return;
  }
  char line[512];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(line, sizeof(line), format, args);
  if (length >= 0 && size_t(length) < sizeof(line)) {
    capture->append(line, size_t(length));
  } else if (length > 0) {
    const size_t start = capture->size();
    capture->resize(start + size_t(length) + 1);
    std::vsnprintf(&(*capture)[start], size_t(length) + 1, format, again);
    capture->resize(start + size_t(length));
  }
  va_end(again);
  va_end(args);
}

CapturedConsole::CapturedConsole() : outer_(capture) { capture = &text_; }

CapturedConsole::~CapturedConsole() { capture = outer_; }

}  // namespace tessel
