/*
 * Delivers formatted log and assertion messages to callback lists added at run time; with none
 * added, a message goes nowhere. Both lists and the single mutex guarding them are function-local
 * statics built on first use, and every add, clear and dispatch takes that mutex.
 */
#include "support/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace tessel {

namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<LogSink>& logSinks() {
  static std::vector<LogSink> sinks;
  return sinks;
}
std::vector<AssertionSink>& assertionSinks() {
  static std::vector<AssertionSink> sinks;
  return sinks;
}

constexpr size_t kMaxMessage = 4096;

// Output longer than the buffer is cut to 4095 bytes. An encoding error gives empty text, which
// dispatchLog turns into a lone line feed.
std::string formatMessage(const char* format, va_list args) {
  char buffer[kMaxMessage];
  int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  if (n < 0) return std::string();
  return std::string(buffer);
}

void dispatchLog(LogLevel level, std::string text) {
  if (text.empty() || text.back() != '\n') text += '\n';
  // Sinks are called while the mutex is held, in the order they were added, so messages from
  // different threads reach a sink one at a time.
  std::lock_guard<std::mutex> lock(sinkMutex());
  for (const LogSink& sink : logSinks()) sink(level, text);
}

}  // namespace

void addLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  logSinks().push_back(std::move(sink));
}

void addAssertionSink(AssertionSink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  assertionSinks().push_back(std::move(sink));
}

void clearSinks() {
  std::lock_guard<std::mutex> lock(sinkMutex());
  logSinks().clear();
  assertionSinks().clear();
}

void logMessage(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatMessage(format, args);
  va_end(args);
  dispatchLog(level, std::move(text));
}

void reportAssertion(const char* file, int line, const char* format, ...) {
  std::string message = "<unknown>";
  if (format) {
    va_list args;
    va_start(args, format);
    message = formatMessage(format, args);
    va_end(args);
  }
  char buffer[kMaxMessage];
  std::snprintf(buffer, sizeof(buffer), "ASSERT: \"%s\" at %s:%d.\n", message.c_str(), file ? file : "", line);
  // The log sinks see the assertion text before any assertion sink is called.
  dispatchLog(LOG_ERROR, buffer);
  std::lock_guard<std::mutex> lock(sinkMutex());
  for (const AssertionSink& sink : assertionSinks()) sink(file ? file : "", line, message);
}

}  // namespace tessel
