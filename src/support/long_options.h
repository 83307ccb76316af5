// Command lines of the companion tools: options "--name value" or
// "--name=value", described by a table of option rules. A repeated option
// keeps its last value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// One option of a command: its name without "--" and where its value goes.
// Flag targets are bool, Int int32_t, UInt64 uint64_t, Real double (finite),
// Text std::string (not empty).
struct OptionRule {
  enum Kind { Flag, Int, UInt64, Real, Text };
  const char* name;
  Kind kind;
  void* target;
};

// Fills the targets from `args`; `given` receives the names of the options
// seen, in order. With `positional` non-null, arguments that do not start
// with "--" are collected there instead of being refused. False with the
// reason in `error` for an unknown option, a missing or malformed value.
bool parseLongOptions(const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
                      std::vector<std::string>& given, std::string& error,
                      std::vector<std::string>* positional = nullptr);

bool wasGiven(const std::vector<std::string>& given, const char* name);

// "COLSxROWS" with two whole numbers of 1 or more (an "X" serves as well).
bool parseSizePair(const std::string& text, int32_t& first, int32_t& second);

}  // namespace tessel
