// The real font the atlas tests use, and byte-level access to the tables of
// a TrueType file for building damaged copies of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "test_support/test_files.h"

namespace tessel_test {

inline const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

inline uint32_t readU16BE(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]);
}
inline uint32_t readU32BE(const std::string& b, size_t at) {
  return (readU16BE(b, at) << 16) | readU16BE(b, at + 2);
}
inline void writeU16BE(std::string& b, size_t at, uint32_t v) {
  b[at] = char((v >> 8) & 0xff);
  b[at + 1] = char(v & 0xff);
}
inline void writeU32BE(std::string& b, size_t at, uint32_t v) {
  writeU16BE(b, at, v >> 16);
  writeU16BE(b, at + 2, v & 0xffff);
}

// Position of the table directory entry with the tag (font at offset 0).
inline size_t tableEntry(const std::string& font, const char* tag) {
  const uint32_t count = readU16BE(font, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 12 + 16 * size_t(i);
    if (std::memcmp(font.data() + entry, tag, 4) == 0) return entry;
  }
  ADD_FAILURE() << "no table " << tag;
  return 0;
}
inline size_t tableOffset(const std::string& font, const char* tag) {
  return readU32BE(font, tableEntry(font, tag) + 8);
}

// Start of a glyph's data in "glyf", by way of "loca".
inline size_t glyphOffset(const std::string& font, uint32_t glyph) {
  const bool longOffsets = readU16BE(font, tableOffset(font, "head") + 50) == 1;
  const size_t loca = tableOffset(font, "loca");
  const uint32_t offset = longOffsets ? readU32BE(font, loca + 4 * glyph) : 2 * readU16BE(font, loca + 2 * glyph);
  return tableOffset(font, "glyf") + offset;
}

}  // namespace tessel_test
