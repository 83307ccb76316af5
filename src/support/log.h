// The library's log and assertion channel.
//
// Messages go only to registered sinks. The tool registers none, so nothing
// logged is ever shown and an assertion never stops a run: the caller goes on.
#pragma once

#include <functional>
#include <string>

namespace tessel {

enum LogLevel { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2 };

using LogSink = std::function<void(LogLevel level, const std::string& message)>;
using AssertionSink = std::function<void(const std::string& file, int line, const std::string& message)>;

// Sinks are for tests and embedding programs; tessel itself adds none.
void addLogSink(LogSink sink);
void addAssertionSink(AssertionSink sink);
void clearSinks();

// Formats at most 4096 bytes, adds a line feed when missing, and hands the
// text to every log sink.
void logMessage(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Logs "ASSERT: "<message>" at <file>:<line>." and hands the assertion to
// every assertion sink. A null format gives the message "<unknown>".
void reportAssertion(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace tessel
