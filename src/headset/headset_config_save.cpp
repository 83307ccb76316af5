#include "headset/headset_config.h"
#include "support/atomic_file.h"

#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

// The path of the first non-finite real in the document, as
// "tracking_to_eye_transform[0].distortion.coeffs[2]"; empty when all are
// finite. Such a number would be written as 1e+9999 or null, which the
// reader rejects or reads back as 0.
std::string firstNonFiniteMember(const JsonNode& node, const std::string& path) {
  switch (node.kind) {
    case JsonNode::Real:
      return std::isfinite(node.realValue) ? std::string() : path;
    case JsonNode::Array:
      for (size_t i = 0; i < node.elements.size(); ++i) {
        std::string found = firstNonFiniteMember(node.elements[i], path + "[" + std::to_string(i) + "]");
        if (!found.empty()) return found;
      }
      return std::string();
    case JsonNode::Object:
      for (const auto& member : node.members) {
        std::string found = firstNonFiniteMember(member.second, path.empty() ? member.first : path + "." + member.first);
        if (!found.empty()) return found;
      }
      return std::string();
    default:
      return std::string();
  }
}

}  // namespace

bool saveHeadsetConfig(const HeadsetConfig& config, const std::string& path, std::string* error) {
  JsonNode root = headsetConfigToJson(config);
  const std::string nonFinite = firstNonFiniteMember(root, std::string());
  if (!nonFinite.empty()) {
    std::printf("ERROR:  Not saving the headset configuration: \"%s\" is not a finite number ( %s ).\n",
                nonFinite.c_str(), path.c_str());
    if (error) *error = "\"" + nonFinite + "\" is not a finite number";
    return false;
  }
  const std::string text = headsetConfigToText(config, true);
  std::string reason;
  if (!replaceFileAtomically(path, text.data(), text.size(), &reason)) {
    std::printf("ERROR:  Could not replace the headset configuration ( %s ): %s.\n", path.c_str(), reason.c_str());
    if (error) *error = reason;
    return false;
  }
  return true;
}

}  // namespace tessel
