// Command lines of the companion tools: options "--name value" or
// "--name=value", described by a table of option rules. A repeated option
// keeps its last value.
#pragma once

#include <cstdint>
#include <cstdio>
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

// "--<name>" of every rule, one a line, in the table's order: the answer to
// a command's --options.
void printOptionNames(const std::vector<OptionRule>& rules);

// A whole decimal number in the int32 range, and a finite real number, each
// the whole text.
bool parseIntText(const std::string& text, int32_t& value);
bool parseRealText(const std::string& text, double& value);

// "COLSxROWS" with two whole numbers of 1 or more (an "X" serves as well).
bool parseSizePair(const std::string& text, int32_t& first, int32_t& second);

// Exit statuses of the companion tools.
constexpr int kToolStatusFailed = 1;
constexpr int kToolStatusUsage = 2;

// One subcommand of a companion tool: parses the arguments after the command
// word into a fresh Command (which has a `help` flag) with
// parse(args, command, error); prints "ERROR:  <error>." and the usage and
// returns kToolStatusUsage when they are wrong, prints the usage and returns
// 0 for --help, and returns run(command) otherwise.
template <typename Command, typename Parse, typename Run>
int runToolSubcommand(const std::vector<std::string>& args, Parse parse, Run run, const char* usage) {
  Command command;
  std::string error;
  if (!parse(args, command, error)) {
    std::printf("ERROR:  %s.\n\n%s", error.c_str(), usage);
    return kToolStatusUsage;
  }
  if (command.help) {
    std::fputs(usage, stdout);
    return 0;
  }
  return run(command);
}

}  // namespace tessel
