/*
 * Converts the EDID manufacturer id and product code between their stored numbers and the text
 * forms a configuration may hold. Either form is read from JSON. Text is written only when the
 * caller's layout asks for it and the value fits the text form.
 */
#include "headset/edid_ids.h"

#include "support/json_read.h"

#include <cstdio>

namespace tessel {

namespace {

constexpr size_t kVendorIdLetters = 3;
constexpr size_t kMaxProductIdText = 4;
// The one bit of the stored id that the three letters do not cover.
constexpr uint16_t kVendorIdUnusedBit = 0x80;
constexpr uint32_t kMaxProductIdInText = 0xFFFF;

unsigned letterCode(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Masking to 5 bits makes 'A' 1 and 'Z' 26. Non-letters are not rejected; they keep just their
  // low 5 bits.
  return static_cast<unsigned char>(c) & 31u;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

uint32_t parseShortHex(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  // The size test comes after the blanks are skipped, so text[i + 1] is read only when it exists.
  if (text.size() - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = hexDigitValue(text[i]);
    // Parsing stops at the first non-hex character; with at most 4 characters the value never
    // exceeds 0xFFFF.
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

uint16_t edidVendorIdFromText(const std::string& text) {
  if (text.size() != kVendorIdLetters) return 0;
  // The first letter goes in bits 10-14, the second in 5-9 and the third in 0-4. For "AAA" this
  // gives 0x0421, and the swap below gives 0x2104.
  const unsigned packed = (letterCode(text[0]) << 10) | (letterCode(text[1]) << 5) | letterCode(text[2]);
  return static_cast<uint16_t>(((packed & 0xFFu) << 8) | (packed >> 8));
}

std::string edidVendorIdToText(uint16_t id) {
  const unsigned v = id;
  std::string text(kVendorIdLetters, ' ');
  // Unpacks the swapped layout: the first letter sits in bits 2-6, the second spans bits 13-15 and
  // 0-1, and the third lies in bits 8-12. OR-ing 64 turns code 1 into 'A'.
  text[0] = static_cast<char>(((v >> 2) & 31u) | 64u);
  text[1] = static_cast<char>(((v << 3) & 31u) | ((v >> 13) & 7u) | 64u);
  text[2] = static_cast<char>(((v >> 8) & 31u) | 64u);
  return text;
}

uint16_t readEdidVendorId(const Json::Value& value) {
  if (value.isString()) return edidVendorIdFromText(jsonAsString(value, ""));
  return jsonAsUInt16(value, 0);
}

JsonNode edidVendorIdToJson(uint16_t id, bool layoutUsesText) {
  // Bit 7 of the stored value is bit 15 of the packed form, which three 5-bit letters never fill,
  // so such an id would not survive a round trip through text.
  if (layoutUsesText && (id & kVendorIdUnusedBit) == 0) return jsonString(edidVendorIdToText(id));
  return jsonUInt(id);
}

uint32_t readEdidProductId(const Json::Value& value) {
  if (value.isString()) {
    const std::string text = jsonAsString(value, "");
    return text.size() <= kMaxProductIdText ? parseShortHex(text) : 0;
  }
  return jsonAsUInt(value, 0);
}

JsonNode edidProductIdToJson(uint32_t id, bool layoutUsesText) {
  if (layoutUsesText && id <= kMaxProductIdInText) {
    char text[16];
    // %04X pads to four digits, so 0x12 is written as "0012".
    std::snprintf(text, sizeof(text), "%04X", static_cast<unsigned>(id));
    return jsonString(text);
  }
  return jsonUInt(id);
}

}  // namespace tessel
