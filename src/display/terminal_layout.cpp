/*
 * Finds where the predistortion map shows the centre of each terminal cell, per eye and per colour
 * channel, and encodes those positions as the terminal file. locateTerminalCells fills a
 * TerminalLayout row by row and counts found and missing cells. encodeTerminalFile then writes
 * positions only for valid cells, so a missing cell stays all zero bytes. packTerminalCoordinate
 * and putU16 give each position its fixed-point, little-endian form.
 */
#include "display/terminal_layout.h"

#include "display/distortion_map_inverse.h"

#include <cmath>

namespace tessel {

namespace {

// The low byte comes first, so 0x1234 is stored as 0x34 then 0x12.
void putU16(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xff);
  at[1] = static_cast<unsigned char>(value >> 8);
}

}  // namespace

cv::Point2f eyeSearchStart(int eye, int eyeWidth, int eyeHeight) {
  // The eyes lie side by side in the map, so eye 1 starts at the centre of the right half. With
  // 960-pixel eyes the starts are x 480 and x 1440.
  return cv::Point2f(static_cast<float>(eyeWidth) * (eye == 0 ? 0.5f : 1.5f), static_cast<float>(eyeHeight) * 0.5f);
}

TerminalLayout locateTerminalCells(const cv::Mat& map, int columns, int rows, int eyeWidth, int eyeHeight,
                                   const EyeChannelRects (*scanout)[2]) {
  TerminalLayout layout;
  layout.columns = columns;
  layout.rows = rows;
  // The size_t product cannot overflow int. Columns and rows must be at least 1, or the divisions
  // below are by zero.
  layout.cells.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));

  const float cellWidth = static_cast<float>(kTerminalSourceWidth) / static_cast<float>(columns);
  const float cellHeight = static_cast<float>(kTerminalSourceHeight) / static_cast<float>(rows);
  const cv::Point2f starts[2] = {eyeSearchStart(0, eyeWidth, eyeHeight), eyeSearchStart(1, eyeWidth, eyeHeight)};

  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // With 80 columns the cell width is 12.8, so column 0 is sampled at x 6.4 and column 79 at x
      // 1017.6.
      const cv::Point2f centre((static_cast<float>(c) + 0.5f) * cellWidth, (static_cast<float>(r) + 0.5f) * cellHeight);
      TerminalCell& cell = layout.cells[static_cast<size_t>(r) * columns + c];
      const MapInversion left = invertDistortionMap(map, centre, starts[0]);
      // The right eye is searched only when the left succeeded. Either failure makes the cell
      // invalid, and it then keeps valid false and zero positions.
      const MapInversion right = left.found ? invertDistortionMap(map, centre, starts[1]) : MapInversion();
      if (!left.found || !right.found) {
        ++layout.invalidCount;
        continue;
      }
      cell.valid = true;
      cell.green[0] = left.point;
      cell.green[1] = right.point;
      for (int k = 0; k < 2; ++k) {
        if (scanout) {
          const EyeChannelRects& rects = (*scanout)[k];
          cell.red[k] = scanoutChannelPosition(cell.green[k], rects.redSource, rects.redDestination);
          cell.blue[k] = scanoutChannelPosition(cell.green[k], rects.blueSource, rects.blueDestination);
        } else {
          cell.red[k] = cell.green[k];
          cell.blue[k] = cell.green[k];
        }
      }
      ++layout.validCount;
    }
  }
  return layout;
}

uint16_t packTerminalCoordinate(float position) {
  const float scaled = position * 10.0f;
  // The 1e15 bound keeps llround inside the range of long long, and NaN or infinity becomes 0.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15f) return 0;
  // Going through unsigned long long keeps the low 16 bits of negative values too. -1.5 gives -15,
  // stored as 65521, and 12.25 gives 122.5, rounded to 123.
  return static_cast<uint16_t>(static_cast<unsigned long long>(std::llround(scaled)));
}

std::vector<unsigned char> encodeTerminalFile(const TerminalLayout& layout) {
  // The buffer starts zero-filled, so the header padding, record bytes 25 to 27 and every invalid
  // record stay zero. For 80 x 24 it is 12 + 28 * 1920 = 53772 bytes.
  std::vector<unsigned char> bytes(kTerminalHeaderSize + kTerminalRecordSize * layout.cells.size(), 0);
  bytes[0] = 'Y';
  bytes[1] = 'T';
  bytes[2] = 'R';
  bytes[3] = 'V';
  bytes[4] = 1;
  putU16(&bytes[8], static_cast<uint16_t>(layout.columns));
  putU16(&bytes[10], static_cast<uint16_t>(layout.rows));
  unsigned char* record = bytes.data() + kTerminalHeaderSize;
  for (const TerminalCell& cell : layout.cells) {
    if (cell.valid) {
      // The order red, green, blue matches the record offsets 0, 8 and 16. Each group holds left
      // x, right x, left y, right y.
      const cv::Point2f* groups[3] = {cell.red, cell.green, cell.blue};
      for (int g = 0; g < 3; ++g) {
        unsigned char* at = record + 8 * g;
        putU16(at + 0, packTerminalCoordinate(groups[g][0].x));
        putU16(at + 2, packTerminalCoordinate(groups[g][1].x));
        putU16(at + 4, packTerminalCoordinate(groups[g][0].y));
        putU16(at + 6, packTerminalCoordinate(groups[g][1].y));
      }
      record[24] = 1;
    }
    record += kTerminalRecordSize;
  }
  return bytes;
}

}  // namespace tessel
