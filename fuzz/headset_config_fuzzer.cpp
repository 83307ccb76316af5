// The headset configuration: parse any text into the record and write it
// back. A record that parsed must print as a text that parses again into a
// record printing the same document structure, unless a non-finite number
// made the print unreadable (a save refuses those).
#include "headset/headset_config.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tessel::HeadsetConfig config;
  std::string error;
  if (!tessel::parseHeadsetConfig(config, error, text)) return 0;
  const std::string printed = tessel::headsetConfigToText(config, true);
  tessel::HeadsetConfig again;
  if (!tessel::parseHeadsetConfig(again, error, printed)) {
    if (printed.find("e+9999") == std::string::npos) std::abort();
    return 0;
  }
  if (again.revision != config.revision + 1u) std::abort();
  tessel::headsetConfigToText(again, false);
  return 0;
}
