// The lines a computation prints on standard output.
//
// Work done ahead of its turn, on another thread, captures what it prints
// (CapturedConsole) and the text is printed when its turn comes, so that
// the output reads exactly as a run on one thread would print it.
#pragma once

#include <string>

namespace tessel {

// Like std::printf to standard output; on a thread that captures, appends
// to the capture instead.
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While it lives, what consolePrintf prints on the constructing thread goes
// into text() instead of standard output. Captures nest: an inner capture
// takes the lines until it ends.
class CapturedConsole {
 public:
  CapturedConsole();
  ~CapturedConsole();
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string* outer_ = nullptr;
};

}  // namespace tessel
