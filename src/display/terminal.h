// The /maketerminal operation: the terminal file and the glyph atlas for
// text shown in the headset.
#pragma once

#include "display/view_options.h"

#include <cstdint>
#include <string>

namespace tessel {

// Exit statuses of makeTerminal.
constexpr int kTerminalMade = 0;
constexpr int kTerminalNotMade = 1;  // configuration unreadable, terminal file not writable, bad size
constexpr int kTerminalNoMaps = 2;  // the distortion maps could not be created

// What /maketerminal takes besides the view options.
struct TerminalOptions {
  int32_t columns = 80;
  int32_t rows = 24;
  std::string fontPath;  // TrueType font of the glyph atlas
  std::string terminalPath;  // terminal file; empty: none written
  std::string atlasPath;  // glyph atlas file; empty: none written
  bool fontDebug = false;  // also write the atlas's debug images
};

// Treats the terminal as a virtual 1024 x 640 source image placed by the
// view's image pose, builds its distortion map over both eyes from the
// headset configuration (Sorrel scanout defaults with view.headsetDefaults),
// and writes
//  - with both a font path and an atlas path: the glyph atlas of codes
//    33..192 at 24 pixels in cells of 22 x 28 (writeFontAtlas), each eye's
//    glyphs turned against the angle at which the map shows the terminal's
//    horizontal;
//  - with a terminal path: the terminal file of columns x rows cells
//    (terminal_layout.h).
// Returns kTerminalMade, kTerminalNotMade or kTerminalNoMaps. An atlas that
// was asked for and not written (an unusable font, a file that cannot be
// written, an eye that does not show the terminal's horizontal) gives
// kTerminalNotMade after the terminal file is written. A font without an
// atlas path is warned about and not read.
//
// Refused with a message before any work: a terminal size outside
// 1..65535 per side or with more cells than the 1024 x 640 image has pixels
// ("ERROR:  Invalid terminal size ( nx x ny )."), status 1; an atlas path
// without a font, status 1; no image pose (imageWidth 0: the map would show
// the terminal's centre everywhere), status 2.
int makeTerminal(const ViewOptions& view, const TerminalOptions& terminal);

}  // namespace tessel
