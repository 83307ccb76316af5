/*
 * Carries out /maketerminal. It checks the terminal size and the font and atlas options, loads the
 * headset configuration, and builds one predistortion map over both eyes for the 1024 x 640
 * terminal image. The glyph atlas and then the terminal file are both made from that same map. A
 * failed atlas does not stop the terminal file from being written; it only changes the returned
 * status. OpenCV and allocation failures during that work are reported as kTerminalNoMaps.
 */
#include "display/terminal.h"

#include "display/distortion_map_inverse.h"
#include "display/font_atlas.h"
#include "display/predistortion_map.h"
#include "display/scanout_channels.h"
#include "display/terminal_layout.h"
#include "headset/headset_scanout.h"
#include "support/atomic_file.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace tessel {

namespace {

constexpr int kAtlasFirstCode = 33;
constexpr int kAtlasLastCode = 192;
constexpr float kAtlasPixelHeight = 24.0f;
// Each glyph of the atlas is drawn in a cell of this many pixels.
constexpr int kGlyphCellWidth = 22;
constexpr int kGlyphCellHeight = 28;
// 180 / pi in single precision, turning the radians of atan2 into degrees.
constexpr float kDegreesPerRadian = 57.29578f;
constexpr int kMaxTerminalSide = 65535;  // the file holds 16-bit sizes

bool terminalSizeFits(int32_t columns, int32_t rows) {
  // Each cell must cover at least one source pixel. 80 x 24 gives 1920 cells against 655360
  // pixels, while 1024 x 641 gives 656384 and is refused. The product is taken in 64 bits so that
  // 65535 x 65535 cannot overflow.
  const bool fits = columns >= 1 && rows >= 1 && columns <= kMaxTerminalSide && rows <= kMaxTerminalSide &&
                    int64_t(columns) * rows <= int64_t(kTerminalSourceWidth) * kTerminalSourceHeight;
  if (!fits) std::printf("ERROR:  Invalid terminal size ( %d x %d ).\n", columns, rows);
  return fits;
}

// The atlas, when both eyes show the terminal's horizontal: the line from
// the image centre to a point four cells right of it. True when it was
// written.
bool makeAtlas(const cv::Mat& map, const cv::Point2f (&starts)[2], float cellWidth, const std::string& fontPath,
               const std::string& atlasPath, bool fontDebug) {
  // Both points lie on the middle row of the source image. With 80 columns the cell width is 12.8,
  // so along is (563.2, 320) and centre is (512, 320).
  const cv::Point2f centre(kTerminalSourceWidth / 2.0f, kTerminalSourceHeight / 2.0f);
  const cv::Point2f along(kTerminalSourceWidth / 2.0f + 4.0f * cellWidth, kTerminalSourceHeight / 2.0f);
  float angles[2];
  for (int k = 0; k < 2; ++k) {
    const MapInversion p0 = invertDistortionMap(map, centre, starts[k]);
    const MapInversion p1 = invertDistortionMap(map, along, starts[k]);
    // If either eye fails, no atlas is written for either eye, and the angles are not printed.
    if (!p0.found || !p1.found) {
      std::printf("ERROR:  The %s eye does not show the terminal's horizontal; no glyph atlas written ( %s ).\n",
                  k == 0 ? "left" : "right", atlasPath.c_str());
      return false;
    }
    // This is the angle of the displayed horizontal. A display step of 10 pixels down for 100
    // across gives atan2(10, 100) * 57.29578, about 5.71 degrees; the layout gets -5.71 so that
    // the glyphs are turned back against it.
    angles[k] = std::atan2(p1.point.y - p0.point.y, p1.point.x - p0.point.x) * kDegreesPerRadian;
  }
  std::printf("rotation angle left %f\n", static_cast<double>(angles[0]));
  std::printf("rotation angle right %f\n", static_cast<double>(angles[1]));
  const FontAtlasLayout layout{kAtlasFirstCode,          kAtlasLastCode,
                               kGlyphCellWidth,          kGlyphCellHeight,
                               {-angles[0], -angles[1]}, {kAtlasPixelHeight, kAtlasPixelHeight}};
  return writeFontAtlas(fontPath, layout, fontDebug, atlasPath);
}

int writeTerminalFile(const cv::Mat& map, const HeadsetConfig& config, bool scanout, int32_t columns,
                      int32_t rows, int eyeWidth, int eyeHeight, const std::string& terminalPath) {
  std::printf("Creating terminal output...\n");
  // Without scanout scaling these stay empty and are never read, because locateTerminalCells gets
  // nullptr and copies green into red and blue.
  EyeChannelRects rects[2];
  if (scanout) {
    std::printf("Scanout Scaling\n");
    for (int k = 0; k < 2; ++k) {
      rects[k] = eyeChannelRects(config.eyes[k == 0 ? EYE_LEFT : EYE_RIGHT].scanout_scaling);
      printEyeChannelRects("", k, rects[k]);
    }
  }
  const TerminalLayout layout = locateTerminalCells(map, columns, rows, eyeWidth, eyeHeight, scanout ? &rects : nullptr);
  const std::vector<unsigned char> bytes = encodeTerminalFile(layout);
  // The whole file is encoded in memory before anything is written.
  if (!replaceFileAtomically(terminalPath, bytes.data(), bytes.size())) {
    std::printf("Error. Could not output terminal file ( %s )\n", terminalPath.c_str());
    return kTerminalNotMade;
  }
  std::printf("Wrote %s. valid: %d invalid %d\n", terminalPath.c_str(), layout.validCount, layout.invalidCount);
  return kTerminalMade;
}

}  // namespace

int makeTerminal(const ViewOptions& view, const TerminalOptions& terminal) {
  const int32_t columns = terminal.columns;
  const int32_t rows = terminal.rows;
  const std::string& fontPath = terminal.fontPath;
  const std::string& atlasPath = terminal.atlasPath;
  const std::string& configPath = view.headsetConfigPath;
  std::printf("Make terminal image %d x %d chars\n", columns, rows);
  if (!terminalSizeFits(columns, rows)) return kTerminalNotMade;
  // An atlas without a font is refused, while a font without an atlas is only warned about below.
  if (!atlasPath.empty() && fontPath.empty()) {
    std::printf("ERROR:  A glyph atlas needs a font: give /terminalfont with /terminalfontoutput ( %s ).\n",
                atlasPath.c_str());
    return kTerminalNotMade;
  }
  if (!fontPath.empty() && atlasPath.empty()) {
    std::printf("WARNING:  The font is used only for a glyph atlas, and no /terminalfontoutput is given ( %s ).\n",
                fontPath.c_str());
  }
  // This is checked before the configuration is read, so this refusal touches no file.
  if (view.imageWidth == 0.0) {
    std::printf("ERROR:  /maketerminal needs /withimagepose: the image pose, the image width and the IPD.\n");
    return kTerminalNoMaps;
  }

  std::printf("Reading HMD configuration from:  %s\n", configPath.c_str());
  HeadsetConfig config;
  std::string error;
  if (!loadHeadsetConfig(config, error, configPath)) {
    std::printf("ERROR:  Could not read HMD JSON file ( %s ).\n", configPath.c_str());
    return kTerminalNotMade;
  }
  // The defaults are applied before isScanoutScalingActive reads the configuration, so they count
  // in whether scanout scaling is used.
  if (view.headsetDefaults) applySorrelScanoutDefaults(&config);
  const bool scanout = isScanoutScalingActive(config);
  const int eyeWidth = config.device.eye_target_width_in_pixels;
  const int eyeHeight = config.device.eye_target_height_in_pixels;

  try {
    cv::Mat map;
    if (!buildPredistortionMap(map, config, eyeWidth, eyeHeight,
                               makePredistortionView(view, kTerminalSourceWidth, kTerminalSourceHeight, 0.0f))) {
      std::printf("ERROR:  Could not create distortion maps\n");
      return kTerminalNoMaps;
    }
    std::printf("Created distortion maps\n");

    const float terminalCellWidth = static_cast<float>(kTerminalSourceWidth) / static_cast<float>(columns);
    const cv::Point2f starts[2] = {eyeSearchStart(0, eyeWidth, eyeHeight), eyeSearchStart(1, eyeWidth, eyeHeight)};
    // With no atlas path the short-circuit skips makeAtlas entirely and counts the atlas as made.
    const bool atlasMade =
        atlasPath.empty() ||
        makeAtlas(map, starts, terminalCellWidth, fontPath, atlasPath, terminal.fontDebug);

    // An empty terminal path writes no terminal file and leaves the status to the atlas alone.
    const int status = terminal.terminalPath.empty() ? kTerminalMade
                                                     : writeTerminalFile(map, config, scanout, columns, rows, eyeWidth,
                                                                         eyeHeight, terminal.terminalPath);
    // A failed atlas gives kTerminalNotMade even when the terminal file was written.
    return atlasMade ? status : kTerminalNotMade;
  } catch (const cv::Exception&) {
    std::printf("ERROR:  Could not make the terminal ( %s ).\n", configPath.c_str());
    return kTerminalNoMaps;
  } catch (const std::bad_alloc&) {
    std::printf("ERROR:  Not enough memory to make the terminal ( %s ).\n", configPath.c_str());
    return kTerminalNoMaps;
  }
}

}  // namespace tessel
