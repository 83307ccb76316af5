// The headset configuration: load, save, load, save must give the same text
// apart from "revision". The saved text is the one saveHeadsetConfig writes
// (headsetConfigToText with the revision raised); a configuration holding a
// non-finite number is one it refuses to write.
#include "headset/headset_config.h"
#include "support/json_write.h"

#include "fuzz_input_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

bool allFinite(const tessel::JsonNode& node) {
  if (node.kind == tessel::JsonNode::Real) return std::isfinite(node.realValue);
  for (const tessel::JsonNode& element : node.elements) {
    if (!allFinite(element)) return false;
  }
  for (const auto& member : node.members) {
    if (!allFinite(member.second)) return false;
  }
  return true;
}

// The text without its top-level "revision" line.
std::string withoutRevision(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string kept;
  while (std::getline(lines, line)) {
    if (line.rfind("   \"revision\" : ", 0) == 0) continue;
    kept += line;
    kept += '\n';
  }
  return kept;
}

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second) {
  std::fprintf(stderr, "%s\n--- first save:\n%s\n--- second save:\n%s\n", what, first.c_str(), second.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessel_fuzz::silenceStandardOutput();
  const std::string& path = tessel_fuzz::writeInputFile(data, size);

  tessel::HeadsetConfig loaded;
  std::string error;
  if (!tessel::loadHeadsetConfig(loaded, error, path)) return 0;
  if (!allFinite(tessel::headsetConfigToJson(loaded))) return 0;
  const std::string saved = tessel::headsetConfigToText(loaded, true);

  tessel::HeadsetConfig reloaded;
  if (!tessel::parseHeadsetConfig(reloaded, error, saved)) fail(("saved text does not load: " + error).c_str(), saved, "");
  if (reloaded.revision != loaded.revision + 1) fail("revision not raised by one", saved, "");
  const std::string savedAgain = tessel::headsetConfigToText(reloaded, true);
  if (withoutRevision(saved) != withoutRevision(savedAgain)) fail("second save differs", saved, savedAgain);
  return 0;
}
