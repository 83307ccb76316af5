/*
 * Produces bands of rows of the undistorted photograph by bilinear lookup through fixed-point
 * tables, giving the same values as remap with a zero border, and skips work where the photograph
 * is dark. FindUndistortReach, run per table set and photograph size, records for each 16 x 32
 * output tile the range of 8-pixel photograph blocks that its lookups touch. FindLitBlocks, run
 * per photograph, builds a summed table of the blocks that hold any nonzero pixel. UndistortRows
 * combines the two: it writes 0 for tiles whose block range counts no lit block and interpolates
 * only the rest. Without both helpers, or when they do not match the photograph or band, every
 * pixel is computed.
 */
#include "calibration/undistorted_rows.h"

#include <algorithm>
#include <cstring>

namespace tessel {

namespace {

// Fraction bits above the low 10 are masked off, so only the two 5-bit axis fractions reach
// interpolate.
constexpr int kFractionMask = 1023;  // 5 bits of y fraction, 5 of x
constexpr int kRoundingHalf = 1 << 14;
// The four weights sum to 32 x 32 = 1024, and times 32 that is 32768 = 2^15, so shifting by 15
// divides by the total weight and adding 2^14 first rounds half up.
constexpr int kWeightBits = 15;

// The weighted sum of the four pixels, rounded to a grey value: each weight
// is the product of the two axes' weights (32nds), times 32.
uint8_t interpolate(int v00, int v10, int v01, int v11, int fraction) {
  // For example, fraction 16 | (8 << 5) gives fx 16 and fy 8. Four pixels of 200 then sum to 1024
  // x 200 x 32, which shifts back to exactly 200.
  const int fx = fraction & 31;
  const int fy = (fraction >> 5) & 31;
  const int sum = ((32 - fx) * (32 - fy) * v00 + fx * (32 - fy) * v10 + (32 - fx) * fy * v01 + fx * fy * v11) * 32;
  const int value = (sum + kRoundingHalf) >> kWeightBits;
  return uint8_t(value > 255 ? 255 : value);
}

// Output pixels begin ... end - 1 of one row.
void undistortSpan(const cv::Mat& capture, const int16_t* xy, const uint16_t* fraction, int begin, int end,
                   uint8_t* out) {
  const int width = capture.cols;
  const int height = capture.rows;
  const size_t step = capture.step;
  const uint8_t* pixels = capture.ptr<uint8_t>();
  // A pixel of the photograph, 0 outside it.
  const auto at = [&](int x, int y) -> int {
    return x >= 0 && x < width && y >= 0 && y < height ? pixels[size_t(y) * step + size_t(x)] : 0;
  };
  for (int u = begin; u < end; ++u) {
    const int x = xy[2 * u];
    const int y = xy[2 * u + 1];
    // The unsigned casts also reject negatives: x in 0 .. width - 2 and y in 0 .. height - 2 put
    // all four pixels inside, so they are read directly without bounds checks.
    if (unsigned(x) < unsigned(width - 1) && unsigned(y) < unsigned(height - 1)) {
      const uint8_t* p = pixels + size_t(y) * step + size_t(x);
      const int v00 = p[0], v10 = p[1], v01 = p[step], v11 = p[step + 1];
      // A quad that is all dark gives 0 directly, the same result that interpolating four zeros
      // would give.
      out[u] = (v00 | v10 | v01 | v11) == 0 ? 0 : interpolate(v00, v10, v01, v11, fraction[u] & kFractionMask);
    } else if (x >= width || x + 1 < 0 || y >= height || y + 1 < 0) {
      out[u] = 0;
    } else {
      // Squares that lie partly outside go through at, which gives 0 for each pixel beyond the
      // edge.
      out[u] = interpolate(at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1), fraction[u] & kFractionMask);
    }
  }
}

// True when the tile's reach holds a lit block.
bool readsLitBlock(const UndistortReach::Blocks& blocks, const LitBlocks& lit) {
  // The range is empty for tiles whose lookups all miss the photograph, because they keep the
  // default first 0 and last -1.
  if (blocks.firstX > blocks.lastX || blocks.firstY > blocks.lastY) return false;
  const size_t stride = size_t(lit.columns) + 1;
  const auto sum = [&](int bx, int by) { return lit.sums[size_t(by) * stride + size_t(bx)]; };
  // Inclusion-exclusion over the summed table gives the count of lit blocks in firstX .. lastX by
  // firstY .. lastY.
  return sum(blocks.lastX + 1, blocks.lastY + 1) - sum(blocks.firstX, blocks.lastY + 1) -
             sum(blocks.lastX + 1, blocks.firstY) + sum(blocks.firstX, blocks.firstY) >
         0;
}

}  // namespace

UndistortReach FindUndistortReach(const UndistortMaps& maps, cv::Size photograph) {
  UndistortReach reach;
  reach.photograph = photograph;
  // Tile counts round up, so a partial tile at the right or bottom edge still gets an entry.
  reach.tileColumns = (maps.xy.cols + kUndistortTileColumns - 1) / kUndistortTileColumns;
  reach.tileRows = (maps.xy.rows + kUndistortTileRows - 1) / kUndistortTileRows;
  reach.tiles.resize(size_t(reach.tileColumns) * size_t(reach.tileRows));
  const int blockColumns = (photograph.width + kLitBlockSide - 1) / kLitBlockSide;
  const int blockRows = (photograph.height + kLitBlockSide - 1) / kLitBlockSide;
  // Tile rows on the image library's threads.
  cv::parallel_for_(cv::Range(0, reach.tileRows), [&](const cv::Range& tileRowRange) {
    for (int tileRow = tileRowRange.start; tileRow < tileRowRange.end; ++tileRow) {
      for (int tileColumn = 0; tileColumn < reach.tileColumns; ++tileColumn) {
        // The photograph pixels read, limited to the photograph.
        int minX = photograph.width, minY = photograph.height, maxX = -1, maxY = -1;
        const int rowEnd = std::min(maps.xy.rows, (tileRow + 1) * kUndistortTileRows);
        const int columnEnd = std::min(maps.xy.cols, (tileColumn + 1) * kUndistortTileColumns);
        for (int v = tileRow * kUndistortTileRows; v < rowEnd; ++v) {
          const int16_t* xy = maps.xy.ptr<int16_t>(v);
          for (int u = tileColumn * kUndistortTileColumns; u < columnEnd; ++u) {
            const int x = xy[2 * u];
            const int y = xy[2 * u + 1];
            // This is the same out-of-photograph test that undistortSpan uses; lookups that read
            // nothing do not widen the range.
            if (x >= photograph.width || x + 1 < 0 || y >= photograph.height || y + 1 < 0) continue;
            minX = std::min(minX, std::max(x, 0));
            minY = std::min(minY, std::max(y, 0));
            // The far corner x + 1 is clamped to the last pixel, so the range covers both columns
            // that the lookup reads.
            maxX = std::max(maxX, std::min(x + 1, photograph.width - 1));
            maxY = std::max(maxY, std::min(y + 1, photograph.height - 1));
          }
        }
        UndistortReach::Blocks& blocks = reach.tiles[size_t(tileRow) * size_t(reach.tileColumns) + size_t(tileColumn)];
        // maxX stays -1 only when no lookup touched the photograph, and then the entry keeps its
        // empty default.
        if (maxX < 0) continue;  // reads nothing of the photograph
        blocks.firstX = int16_t(std::min(minX / kLitBlockSide, blockColumns - 1));
        blocks.firstY = int16_t(std::min(minY / kLitBlockSide, blockRows - 1));
        blocks.lastX = int16_t(std::min(maxX / kLitBlockSide, blockColumns - 1));
        blocks.lastY = int16_t(std::min(maxY / kLitBlockSide, blockRows - 1));
      }
    }
  });
  return reach;
}

void FindLitBlocks(const cv::Mat& capture, LitBlocks& lit) {
  lit.columns = (capture.cols + kLitBlockSide - 1) / kLitBlockSide;
  lit.rows = (capture.rows + kLitBlockSide - 1) / kLitBlockSide;
  const size_t stride = size_t(lit.columns) + 1;
  // Row 0 and column 0 stay zero, so the entry at (bx + 1, by + 1) counts the lit blocks from
  // block (0, 0) through (bx, by).
  lit.sums.assign(stride * (size_t(lit.rows) + 1), 0);
  for (int by = 0; by < lit.rows; ++by) {
    int32_t* sums = lit.sums.data() + (size_t(by) + 1) * stride;
    const int32_t* above = sums - stride;
    int32_t rowCount = 0;
    for (int bx = 0; bx < lit.columns; ++bx) {
      const int x0 = bx * kLitBlockSide;
      const int width = std::min(kLitBlockSide, capture.cols - x0);
      bool any = false;
      // Scanning a block stops at its first row that holds a nonzero pixel.
      for (int y = by * kLitBlockSide; y < std::min(capture.rows, (by + 1) * kLitBlockSide) && !any; ++y) {
        const uint8_t* row = capture.ptr<uint8_t>(y) + x0;
        if (width == kLitBlockSide) {
          uint64_t eight = 0;
          // Full-width blocks test all 8 bytes with one 64-bit load; copying through memcpy avoids
          // reading unaligned memory through a cast pointer.
          std::memcpy(&eight, row, sizeof(eight));
          any = eight != 0;
        } else {
          for (int x = 0; x < width; ++x) any = any || row[x] != 0;
        }
      }
      rowCount += any ? 1 : 0;
      // Each entry is the entry above plus this row's running count, which builds the summed table
      // in a single pass.
      sums[bx + 1] = above[bx + 1] + rowCount;
    }
  }
}

void UndistortRows(const cv::Mat& capture, const UndistortMaps& maps, int top, cv::Mat& band,
                   const UndistortReach* reach, const LitBlocks* lit) {
  // An empty photograph gives an all-zero band, as a zero border would.
  if (capture.empty()) {
    band.setTo(0);
    return;
  }
  // Tiling is used only when both helpers are given, the reach was built for this photograph size,
  // and its tiles cover the band's width and every row of it. Otherwise each row is computed in
  // full.
  const bool tiled = reach && lit && reach->photograph == capture.size() && reach->tileColumns > 0 &&
                     reach->tileColumns * kUndistortTileColumns >= band.cols &&
                     (top + band.rows + kUndistortTileRows - 1) / kUndistortTileRows <= reach->tileRows;
  for (int row = 0; row < band.rows; ++row) {
    const int v = top + row;
    const int16_t* xy = maps.xy.ptr<int16_t>(v);
    const uint16_t* fraction = maps.fraction.ptr<uint16_t>(v);
    uint8_t* out = band.ptr<uint8_t>(row);
    if (!tiled) {
      undistortSpan(capture, xy, fraction, 0, band.cols, out);
      continue;
    }
    // Table row v lies in tile row v / kUndistortTileRows.
    const UndistortReach::Blocks* tiles = reach->tiles.data() + size_t(v / kUndistortTileRows) * size_t(reach->tileColumns);
    const int tileColumns = std::min(reach->tileColumns, (band.cols + kUndistortTileColumns - 1) / kUndistortTileColumns);
    // The next lit tile's tables are fetched from memory while this one is
    // undistorted: the reads of a lit tile wait on memory otherwise.
    const auto nextLit = [&](int tile) {
      while (tile < tileColumns && !readsLitBlock(tiles[tile], *lit)) ++tile;
      return tile;
    };
    int done = 0;  // pixels before are written
    // Dark tiles are skipped. The gap they leave before the next lit tile is zeroed by the memset
    // below, and any gap after the last lit tile is zeroed after the loop.
    for (int tile = nextLit(0); tile < tileColumns;) {
      const int next = nextLit(tile + 1);
      if (next < tileColumns) {
        const int ahead = next * kUndistortTileColumns;
        // xy holds two int16 per pixel, so a 32-pixel tile spans 64 of them. The two hints start
        // at the tile's first value and its 33rd.
        __builtin_prefetch(xy + 2 * ahead);
        __builtin_prefetch(xy + 2 * ahead + 32);
        __builtin_prefetch(fraction + ahead);
      }
      const int begin = tile * kUndistortTileColumns;
      const int end = std::min(band.cols, begin + kUndistortTileColumns);
      std::memset(out + done, 0, size_t(begin - done));
      undistortSpan(capture, xy, fraction, begin, end, out);
      done = end;
      tile = next;
    }
    // This clears the part of the row after the last lit tile, or the whole row when no tile is
    // lit.
    std::memset(out + done, 0, size_t(band.cols - done));
  }
}

}  // namespace tessel
