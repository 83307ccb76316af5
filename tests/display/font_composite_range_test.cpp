// Composite glyphs place their components with an offset and a scale; the
// renderer holds every outline point as a 16-bit integer, so a font whose
// placed points would leave that range is refused before rendering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/truetype_font.h"
#include "font_test_files.h"
#include "test_support/test_files.h"

namespace {

using namespace tessel_test;

TEST(FontCheck, CompositeGlyphsStayInsideTheRenderersCoordinates) {
  const std::string original = readBytes(TESSEL_TEST_DATA "/display/small_composite.ttf");
  ASSERT_FALSE(original.empty());
  // Glyph 3 (code 35): a 10-byte header, the square (glyph 1) at (0, 0) in
  // 8 bytes, then the triangle (glyph 2, x from 0 to 600): flags and index,
  // the x and y offsets, and its scale in 2.14 fixed point. The renderer
  // places a point at s (s x + dx), so the triangle's far corner lands at
  // s (600 s + dx).
  const size_t triangle = glyphOffset(original, 3) + 10 + 8;
  struct Case {
    int dx;
    uint32_t scale;  // 2.14 fixed point
    bool accepted;
  };
  const Case cases[] = {
      {300, 0x2000, true},      // as made: 0.5 (300 + 300) = 300
      {30000, 0x4000, true},    // 600 + 30000 = 30600
      {32767, 0x4000, false},   // 600 + 32767 = 33367
      {-32768, 0x4000, false},  // |-32768| + 600
      {15000, 0x7fff, true},    // 1.99994 (1199.96 + 15000) = 32398
      {16000, 0x7fff, false},   // 1.99994 (1199.96 + 16000) = 34398
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " scale " << c.scale);
    std::string bytes = original;
    writeU16BE(bytes, triangle + 4, static_cast<uint32_t>(c.dx) & 0xffff);
    writeU16BE(bytes, triangle + 8, c.scale);
    tessel::TrueTypeFont font;
    const bool accepted =
        tessel::openTrueTypeFont(std::vector<unsigned char>(bytes.begin(), bytes.end()), 33, 192, 24.0f, font);
    EXPECT_EQ(accepted, c.accepted);
    if (accepted) {
      EXPECT_FALSE(tessel::renderCodepointBitmap(font, '#').pixels.empty());
    }
  }
}

}  // namespace
