// The JSON layer: parse any text, read it through the typed lookup, and
// print it with the styled writer. Printing a parsed document and parsing
// the print again must give the same print.
#include "support/json_read.h"
#include "support/json_write.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void readEverything(const Json::Value& value, int depth) {
  if (depth > 64) return;
  tessel::jsonAsInt(value, 1);
  tessel::jsonAsUInt(value, 1);
  tessel::jsonAsUInt16(value, 1);
  tessel::jsonAsDouble(value, 1);
  tessel::jsonAsFloat(value, 1);
  tessel::jsonAsBool(value, true);
  tessel::jsonAsString(value, "d");
  tessel::jsonElementDouble(value, 0);
  tessel::jsonGetInt(value, "a", 0);
  if (value.isArray() || value.isObject()) {
    for (const Json::Value& child : value) readEverything(child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value root;
  if (!tessel::parseJsonText(text, root)) return 0;
  readEverything(root, 0);
  const std::string printed = tessel::writeStyledJson(tessel::jsonFromValue(root));
  Json::Value again;
  if (!tessel::parseJsonText(printed, again)) {
    // Non-finite numbers print as 1e+9999, which the parser reads as infinity
    // only in some library versions; anything else must parse back.
    if (printed.find("e+9999") == std::string::npos) std::abort();
    return 0;
  }
  if (tessel::writeStyledJson(tessel::jsonFromValue(again)) != printed) std::abort();
  return 0;
}
