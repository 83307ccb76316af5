/*
 * Writes a vrfont atlas. The layout is checked first; the font is then loaded at the left eye's
 * pixel height, and its bytes are reopened at the right eye's height only when the two differ.
 * encodeFontAtlas encodes both eyes' glyphs, and the file is replaced in one step. Debug images
 * are written afterwards, and their failures do not change the result.
 */
#include "display/font_atlas.h"

#include "support/atomic_file.h"
#include "support/image_files.h"

#include <cstdio>

namespace tessel {

bool writeFontAtlas(const std::string& fontPath, const FontAtlasLayout& layout, bool debug,
                    const std::string& atlasPath) {
  // A bad layout returns before the font is read, so nothing is printed.
  if (!fontAtlasLayoutFits(layout)) return false;
  const float leftPixelHeight = layout.pixelHeights[0];
  const float rightPixelHeight = layout.pixelHeights[1];
  TrueTypeFont fonts[2];
  const bool fontUsable =
      loadTrueTypeFont(fontPath, layout.firstCode, layout.lastCode, leftPixelHeight, fonts[0]) &&
      (rightPixelHeight == leftPixelHeight ||
       openTrueTypeFont(fonts[0].bytes, layout.firstCode, layout.lastCode, rightPixelHeight, fonts[1]));
  if (!fontUsable) {
    std::printf("ERROR:  Not a usable TrueType font ( %s ); no glyph atlas written.\n", fontPath.c_str());
    return false;
  }
  // With equal heights, both eyes use the one loaded font.
  if (rightPixelHeight == leftPixelHeight) fonts[1] = fonts[0];

  EncodedFontAtlas atlas;
  if (!encodeFontAtlas(fonts, layout, debug, atlas)) return false;

  std::printf("Writing atlas...\n");
  if (!replaceFileAtomically(atlasPath, atlas.bytes.data(), atlas.bytes.size())) {
    std::printf("Error. Could not output atlas file ( %s )\n", atlasPath.c_str());
    return false;
  }
  std::printf("Wrote vrfont %s\n", atlasPath.c_str());

  if (debug) {
    const std::string debugPaths[2] = {atlasPath + "_debug_left.png", atlasPath + "_debug_right.png"};
    for (int eye = 0; eye < 2; ++eye) {
      // A failed debug image is only reported; the function still returns true, because the atlas
      // itself is already written.
      if (!writeImageFile(debugPaths[eye], atlas.debugImages[eye])) {
        std::printf("ERROR:  Could not write atlas debug image ( %s ).\n", debugPaths[eye].c_str());
      }
    }
  }
  return true;
}

}  // namespace tessel
