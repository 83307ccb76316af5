/*
 * Checks that the TrueType loader refuses damaged fonts before any glyph is rendered. Real fonts
 * must load and render. The same font with its format 12 map hidden must render identical glyphs
 * through the format 4 map. Damaged copies are built by patching bytes with the helpers of
 * font_test_files.h; each must fail openTrueTypeFont and make writeFontAtlas print one error,
 * leaving an existing atlas file untouched. Randomly damaged copies that pass the check are
 * rendered for every code from 33 to 192, so that a sanitizer build can catch a bad read.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <random>
#include <string>
#include <vector>

#include "display/font_atlas.h"
#include "display/truetype_font.h"
#include "font_test_files.h"
#include "test_support/captured_output.h"
#include "test_support/test_files.h"

namespace {

using namespace tessel_test;

std::vector<unsigned char> asBytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// The character map subtable that a renderer picks: the last Unicode record.
size_t unicodeSubtable(const std::string& font) {
  // A cmap table has a 2-byte version, then a 2-byte record count at +2, then 8-byte records from
  // +4, each holding platform, encoding and a 4-byte subtable offset from the start of cmap.
  const size_t cmap = tableOffset(font, "cmap");
  size_t chosen = 0;
  for (uint32_t i = 0; i < readU16BE(font, cmap + 2); ++i) {
    const size_t record = cmap + 4 + 8 * i;
    const uint32_t platform = readU16BE(font, record), encoding = readU16BE(font, record + 2);
    // Later matches overwrite earlier ones, so the last Unicode record wins; if no record matches,
    // 0 is returned.
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))
      chosen = cmap + readU32BE(font, record + 4);
  }
  return chosen;
}

// The font with its full Unicode map (format 12) hidden behind a symbol
// encoding, so that a renderer picks the Unicode BMP map (format 4) instead.
std::string withBmpMapOnly(const std::string& font) {
  std::string b = font;
  const size_t cmap = tableOffset(b, "cmap");
  for (uint32_t i = 0; i < readU16BE(b, cmap + 2); ++i) {
    const size_t record = cmap + 4 + 8 * i;
    if (readU16BE(b, record) == 3 && readU16BE(b, record + 2) == 10) writeU16BE(b, record + 2, 0);
  }
  return b;
}

TEST(FontCheck, RealFontsAreAccepted) {
  for (const char* name : {"DejaVuSansMono.ttf", "DejaVuSans.ttf", "DejaVuSerif-Bold.ttf", "DejaVuMathTeXGyre.ttf"}) {
    SCOPED_TRACE(name);
    tessel::TrueTypeFont font;
    ASSERT_TRUE(tessel::loadTrueTypeFont(std::string("/usr/share/fonts/truetype/dejavu/") + name, 33, 192, 24.0f, font));
    EXPECT_FALSE(tessel::renderCodepointBitmap(font, 'W').pixels.empty());
  }

  // The same glyphs through the other kind of character map.
  const std::string mono = readBytes(kDejaVuSansMono);
  tessel::TrueTypeFont full, bmp;
  ASSERT_TRUE(tessel::openTrueTypeFont(asBytes(mono), 33, 192, 24.0f, full));
  ASSERT_TRUE(tessel::openTrueTypeFont(asBytes(withBmpMapOnly(mono)), 33, 192, 24.0f, bmp));
  // 33 to 192 is the same code range passed to openTrueTypeFont, so every loaded glyph is
  // compared.
  for (int code = 33; code <= 192; ++code) {
    const tessel::GlyphBitmap a = tessel::renderCodepointBitmap(full, code);
    const tessel::GlyphBitmap b = tessel::renderCodepointBitmap(bmp, code);
    ASSERT_EQ(a.pixels.size(), b.pixels.size()) << code;
    // Codes with no pixels pass on equal size alone; otherwise the element-wise != mask must have
    // no set element.
    EXPECT_TRUE(a.pixels.empty() || cv::countNonZero(a.pixels != b.pixels) == 0) << code;
  }
}

// Damaged copies of a real font: none may reach the renderer, and the atlas
// is neither written nor replaced.
std::string unusable(const std::string& fontPath) {
  return "ERROR:  Not a usable TrueType font ( " + fontPath + " ); no glyph atlas written.\n";
}

TEST(FontCheck, DamagedFontsMakeNoAtlas) {
  const std::string good = readBytes(kDejaVuSansMono);
  ASSERT_GT(good.size(), 300000u);
  const size_t glyf = tableOffset(good, "glyf");
  const size_t hhea = tableOffset(good, "hhea");
  const size_t head = tableOffset(good, "head");
  const size_t fullMap = unicodeSubtable(good);
  ASSERT_EQ(12u, readU16BE(good, fullMap));
  // A format 12 subtable keeps its group count at +12; the 12-byte groups follow from +16, each
  // ending with its start glyph index at +8.
  const uint32_t groups = readU32BE(good, fullMap + 12);
  const std::string bmpOnly = withBmpMapOnly(good);
  const size_t bmpMap = unicodeSubtable(bmpOnly);
  ASSERT_EQ(4u, readU16BE(bmpOnly, bmpMap));
  // Offset 50 of head is the loca format; 1 means 4-byte loca entries, which the edits at loca + 4
  // * 37 rely on.
  const bool longLoca = readU16BE(good, head + 50) == 1;
  ASSERT_TRUE(longLoca);
  const size_t loca = tableOffset(good, "loca");
  // Glyph 36 is 'A'; glyph 130, the A with grave accent (code 192), is made
  // of other glyphs.
  const size_t composite = glyphOffset(good, 130);
  ASSERT_EQ(0xffffu, readU16BE(good, composite));  // -1 contours
  ASSERT_EQ(36u, readU16BE(good, composite + 12));  // its first component

  struct Case {
    const char* what;
    std::string bytes;
  };
  // Copies the good font and applies one edit to it; the format 4 cases start from bmpOnly instead
  // and build their bytes inline.
  auto edited = [&](auto edit) {
    std::string b = good;
    edit(b);
    return b;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"text", "this is not a font, only some words in a file"},
      {"cut inside the header", good.substr(0, 10)},
      {"cut inside the table directory", good.substr(0, 200)},
      {"cut inside the glyph data", good.substr(0, glyf + 1000)},
      {"directory longer than the file", edited([](std::string& b) { writeU16BE(b, 4, 0xffff); })},
      {"character map past the end",
       edited([&](std::string& b) { writeU32BE(b, tableEntry(b, "cmap") + 8, uint32_t(b.size())); })},
      {"glyph table longer than the file",
       edited([&](std::string& b) { writeU32BE(b, tableEntry(b, "glyf") + 12, uint32_t(b.size())); })},
      {"outlines in CFF form", edited([&](std::string& b) { b.replace(tableEntry(b, "glyf"), 4, "CFF "); })},
      {"character map groups past its end", edited([&](std::string& b) { writeU32BE(b, fullMap + 12, 0x7fffffff); })},
      {"negative glyph index", edited([&](std::string& b) {
         // 0x80000000 is negative when read as a signed 32-bit glyph index.
         for (uint32_t g = 0; g < groups; ++g) writeU32BE(b, fullMap + 16 + 12 * g + 8, 0x80000000u);
       })},
      {"character map segments past its end", [&] {
         std::string b = bmpOnly;
         // In format 4, +6 is twice the segment count, so 0xfffe claims 32767 segments.
         writeU16BE(b, bmpMap + 6, 0xfffe);
         return b;
       }()},
      {"character map search past its end", [&] {
         std::string b = bmpOnly;
         // +12 is the format 4 rangeShift field.
         writeU16BE(b, bmpMap + 12, 0xfffe);
         return b;
       }()},
      {"glyph index past the glyph table", edited([&](std::string& b) { writeU32BE(b, loca + 4 * 37, 0x7ffffff0); })},
      {"glyph data ending before it starts",
       edited([&](std::string& b) { writeU32BE(b, loca + 4 * 37, readU32BE(b, loca + 4 * 36) - 4); })},
      {"composite glyph containing itself", edited([&](std::string& b) { writeU16BE(b, composite + 12, 130); })},
      {"no font height", edited([&](std::string& b) { writeU32BE(b, hhea + 4, 0); })},
      {"unknown glyph index format", edited([&](std::string& b) { writeU16BE(b, head + 50, 2); })},
      {"collection whose font lies past the end", std::string("ttcf\0\1\0\0\0\0\0\1\x7f\0\0\0", 16) + good},
  };

  ScratchDir dir;
  const std::string atlasPath = dir.file("atlas.vrfont");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tessel::TrueTypeFont font;
    EXPECT_FALSE(tessel::openTrueTypeFont(asBytes(c.bytes), 33, 192, 24.0f, font));

    const std::string fontPath = dir.file("damaged.ttf");
    writeBytes(fontPath, c.bytes);
    writeBytes(atlasPath, "old atlas");
    EXPECT_EQ(unusable(fontPath), tessel_test::printed([&] {
                EXPECT_FALSE(tessel::writeFontAtlas(fontPath, {33, 192, 22, 28, {0.0f, 0.0f}, {24.0f, 24.0f}}, true,
                                                    atlasPath));
              }));
    EXPECT_EQ("old atlas", readBytes(atlasPath));
    EXPECT_FALSE(fileExists(atlasPath + "_debug_left.png"));
  }

  const std::string printed = tessel_test::printed([&] {
    // A missing file and a directory must each produce the same unusable-font message.
    EXPECT_FALSE(tessel::writeFontAtlas(dir.file("none.ttf"), {33, 192, 22, 28, {0, 0}, {24, 24}}, false, atlasPath));
    EXPECT_FALSE(tessel::writeFontAtlas(dir.path(), {33, 192, 22, 28, {0, 0}, {24, 24}}, false, atlasPath));
  });
  EXPECT_EQ(unusable(dir.file("none.ttf")) + unusable(dir.path()), printed);
}

// Random damage to the tables the renderer reads: whatever the check lets
// through must render without a fault (the sanitizer build watches).
TEST(FontCheck, RandomDamageNeverReachesABadRead) {
  const std::string good = readBytes(kDejaVuSansMono);
  // The table directory: a 12-byte header plus 16 bytes per table.
  std::vector<std::pair<size_t, size_t>> regions = {{0, 12 + 16 * readU16BE(good, 4)}};
  for (const char* tag : {"cmap", "loca", "head", "hhea", "maxp"}) {
    const size_t entry = tableEntry(good, tag);
    regions.emplace_back(readU32BE(good, entry + 8), readU32BE(good, entry + 12));
  }
  for (uint32_t glyph : {36u, 130u, 98u, 0u})  // 'A', its accented form, the no-break space, .notdef
    regions.emplace_back(glyphOffset(good, glyph), glyphOffset(good, glyph + 1) - glyphOffset(good, glyph));

  // The fixed seed makes every run try the same damage.
  std::mt19937 random(20240611);
  int accepted = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::string bytes = good;
    for (int edit = 0; edit < 3; ++edit) {
      const auto& region = regions[random() % regions.size()];
      // Glyphs with no outline have zero-length spans, and these are skipped.
      if (region.second == 0) continue;
      // Each trial makes up to three single-byte changes inside the chosen regions.
      bytes[region.first + random() % region.second] = char(random() & 0xff);
    }
    tessel::TrueTypeFont font;
    if (!tessel::openTrueTypeFont(asBytes(bytes), 33, 192, 24.0f, font)) continue;
    ++accepted;
    for (int code = 33; code <= 192; ++code) tessel::renderCodepointBitmap(font, code);
  }
  // At least one damaged font must pass the check, so that rendering is actually exercised.
  EXPECT_GT(accepted, 0);
}

}  // namespace
