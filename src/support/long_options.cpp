/*
 * Parses companion-tool command lines against a table of OptionRule entries and writes each value
 * through the rule's untyped target pointer. parseLongOptions splits "--name=value" or takes the
 * next argument as the value, finds the rule, and hands both to setOption, which picks the parser
 * for the rule's kind and builds the error text.
 */
#include "support/long_options.h"

#include <cstdio>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tessel {

bool parseIntText(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // errno catches text beyond the long long range, the bounds narrow the result to int32, and *end
  // refuses trailing characters. On failure value is left untouched.
  if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

namespace {

bool parseUInt64(const std::string& text, uint64_t& value) {
  // strtoull would accept a sign and wrap "-1" to the largest value, so a leading sign is refused
  // here.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = parsed;
  return true;
}


}  // namespace

bool parseRealText(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

namespace {

const char* kindWord(OptionRule::Kind kind) {
  switch (kind) {
    case OptionRule::Int: return "an integer";
    case OptionRule::UInt64: return "a whole number of 0 or more";
    case OptionRule::Real: return "a number";
    default: return "a value";
  }
}

bool setOption(const OptionRule& rule, const std::string& value, std::string& error) {
  bool ok = true;
  switch (rule.kind) {
    // A flag ignores value, which parseLongOptions leaves empty for flags.
    case OptionRule::Flag: *static_cast<bool*>(rule.target) = true; break;
    case OptionRule::Int: ok = parseIntText(value, *static_cast<int32_t*>(rule.target)); break;
    case OptionRule::UInt64: ok = parseUInt64(value, *static_cast<uint64_t*>(rule.target)); break;
    case OptionRule::Real: ok = parseRealText(value, *static_cast<double*>(rule.target)); break;
    case OptionRule::Text:
      ok = !value.empty();
      if (ok) *static_cast<std::string*>(rule.target) = value;
      break;
  }
  // The parsers write only on success, so a rejected value leaves the target as it was.
  if (!ok) error = std::string("--") + rule.name + " needs " + kindWord(rule.kind) + ", not \"" + value + "\"";
  return ok;
}

}  // namespace

bool parseLongOptions(const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
                      std::vector<std::string>& given, std::string& error, std::vector<std::string>* positional) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An argument shorter than three characters, such as "-x" or a bare "--", is not an option.
    // When positional arguments are collected, anything not starting with "--" is kept, while a
    // bare "--" is still refused.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      if (positional && arg.compare(0, 2, "--") != 0) {
        positional->push_back(arg);
        continue;
      }
      error = "unexpected argument \"" + arg + "\"";
      return false;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : rules) {
      // There is no break, so when the table holds duplicate names the last matching rule wins.
      if (name == candidate.name) rule = &candidate;
    }
    if (!rule) {
      error = "unknown option --" + name;
      return false;
    }
    std::string value;
    if (rule->kind == OptionRule::Flag) {
      if (equals != std::string::npos) {
        error = "--" + name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is consumed as the value even when it starts with "--", so "--out
      // --help" sets out to "--help".
      value = args[++i];
    } else {
      error = "--" + name + " needs a value";
      return false;
    }
    if (!setOption(*rule, value, error)) return false;
    // given records each occurrence, so a repeated option appears more than once.
    given.push_back(name);
  }
  return true;
}

bool wasGiven(const std::vector<std::string>& given, const char* name) {
  for (const std::string& g : given) {
    if (g == name) return true;
  }
  return false;
}

bool parseSizePair(const std::string& text, int32_t& first, int32_t& second) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int32_t a = 0;
  int32_t b = 0;
  if (!parseIntText(text.substr(0, x), a) || !parseIntText(text.substr(x + 1), b) || a < 1 || b < 1) return false;
  // parseIntText accepts a leading "+", so "+3x4" and "3x+4" are refused here. A minus sign
  // already fails the check against 1.
  if (text[0] == '+' || text[x + 1] == '+') return false;
  first = a;
  second = b;
  return true;
}

void printOptionNames(const std::vector<OptionRule>& rules) {
  for (const OptionRule& rule : rules) std::printf("--%s\n", rule.name);
}

}  // namespace tessel
