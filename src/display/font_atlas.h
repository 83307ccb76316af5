// Writing the glyph atlas ("vrfont") file of a TrueType font; the file's
// layout is in font_atlas_encoding.h.
#pragma once

#include "display/font_atlas_encoding.h"

#include <string>

namespace tessel {

// Reads the font, encodes the atlas (encodeFontAtlas) and writes it,
// printing "Writing atlas..." and "Wrote vrfont <path>". With debug, also
// writes the debug images to the atlas path followed by "_debug_left.png"
// and "_debug_right.png" (a failure there prints
// "ERROR:  Could not write atlas debug image ( <path> )." and changes nothing
// else).
//
// Returns true when the atlas was written. An unreadable file or one that
// is not a usable TrueType font (truetype_check.h) gives false and no file,
// after "ERROR:  Not a usable TrueType font ( <path> ); no glyph atlas
// written."; a code range that the header cannot hold or a cell size below 1
// gives false with no message and no file. A cell whose pixels do not match the sizes its entry
// can hold prints "Data Error"; a file that cannot be written prints
// "Error. Could not output atlas file ( <path> )". An existing file is replaced only
// by a complete atlas.
bool writeFontAtlas(const std::string& fontPath, const FontAtlasLayout& layout, bool debug,
                    const std::string& atlasPath);

}  // namespace tessel
