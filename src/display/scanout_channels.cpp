#include "display/scanout_channels.h"

#include "display/image_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tessel {

namespace {

void printRect(const char* indent, const char* name, const cv::Rect& r) {
  std::printf("%s%s %d %d %d %d\n", indent, name, r.x, r.y, r.width, r.height);
}

// One channel's placement, with every quantity the element loop needs as a
// float.
struct ChannelPlacement {
  int64_t left, top, right, bottom;  // destination: [left, right) x [top, bottom)
  float destinationWidth, destinationHeight;
  float sourceX, sourceY, sourceWidth, sourceHeight;

  ChannelPlacement(const cv::Rect& source, const cv::Rect& destination)
      : left(destination.x),
        top(destination.y),
        right(int64_t(destination.x) + destination.width),
        bottom(int64_t(destination.y) + destination.height),
        destinationWidth(static_cast<float>(destination.width)),
        destinationHeight(static_cast<float>(destination.height)),
        sourceX(static_cast<float>(source.x)),
        sourceY(static_cast<float>(source.y)),
        sourceWidth(static_cast<float>(source.width)),
        sourceHeight(static_cast<float>(source.height)) {}

  bool covers(int c, int i) const { return c >= left && c < right && i >= top && i < bottom; }

  float sourceRow(int64_t i) const { return static_cast<float>(i - top) / destinationHeight * sourceHeight + sourceY; }

  // The sample of the whole map, taken from the rows of it that mapRows
  // holds from map row firstMapRow on. Those rows include every row the
  // sample reads (sourceRowsRead), and the last map row when the sample is
  // clamped there, so the result is the same.
  cv::Vec2f sample(const cv::Mat& mapRows, int firstMapRow, int c, int i) const {
    const float x = static_cast<float>(c - left) / destinationWidth * sourceWidth + sourceX;
    const float y = sourceRow(i);
    return bilinearVec2Sample(mapRows, x, y - static_cast<float>(firstMapRow));
  }

  // Widens [first, last] by the map rows that the samples of output rows
  // [rowBegin, rowEnd) read. Rows grow with i, so the ends of the rows
  // covered decide.
  void sourceRowsRead(int rowBegin, int rowEnd, int mapHeight, int& first, int& last) const {
    const int64_t from = std::max<int64_t>(rowBegin, top);
    const int64_t to = std::min<int64_t>(rowEnd, bottom) - 1;
    if (from > to) return;
    for (const int64_t i : {from, to}) {
      const float y = std::min(sourceRow(i), static_cast<float>(mapHeight - 1));
      const int row0 = y > 0.0f ? static_cast<int>(std::floor(y)) : 0;  // also for NaN
      first = std::min(first, row0);
      last = std::max(last, std::min(row0 + 1, mapHeight - 1));
    }
  }
};

struct EyePlacements {
  ChannelPlacement red[2];
  ChannelPlacement blue[2];

  explicit EyePlacements(const EyeChannelRects (&eyes)[2])
      : red{{eyes[0].redSource, eyes[0].redDestination}, {eyes[1].redSource, eyes[1].redDestination}},
        blue{{eyes[0].blueSource, eyes[0].blueDestination}, {eyes[1].blueSource, eyes[1].blueDestination}} {}
};

}  // namespace

EyeChannelRects eyeChannelRects(const ScanoutScaling& scaling) {
  auto rect = [&](const ScanoutRect& adjustment) {
    const ScanoutRect r = effectiveScanoutRect(scaling.base, adjustment);
    return cv::Rect(r.x, r.y, r.width, r.height);
  };
  return EyeChannelRects{rect(scaling.red_src), rect(scaling.red_dest), rect(scaling.blue_src),
                         rect(scaling.blue_dest)};
}

void printEyeChannelRects(const char* indent, int eye, const EyeChannelRects& rects) {
  std::printf("%seye %d\n", indent, eye);
  printRect(indent, "red src", rects.redSource);
  printRect(indent, "red dst", rects.redDestination);
  printRect(indent, "blue src", rects.blueSource);
  printRect(indent, "blue dst", rects.blueDestination);
}

void scanoutMapRowsRead(const EyeChannelRects (&eyes)[2], int mapHeight, int rowBegin, int rowEnd, int& first,
                        int& last) {
  const EyePlacements placements(eyes);
  first = rowBegin;
  last = rowEnd - 1;
  for (int k = 0; k < 2; ++k) {
    placements.red[k].sourceRowsRead(rowBegin, rowEnd, mapHeight, first, last);
    placements.blue[k].sourceRowsRead(rowBegin, rowEnd, mapHeight, first, last);
  }
}

void buildScanoutChannelRows(const cv::Mat& mapRows, int firstMapRow, const EyeChannelRects (&eyes)[2], int W,
                             int rowBegin, int rowEnd, cv::Mat& redRows, cv::Mat& blueRows) {
  CV_Assert(mapRows.type() == CV_32FC2);
  CV_Assert(firstMapRow <= rowBegin && rowEnd - firstMapRow <= mapRows.rows);
  const EyePlacements placements(eyes);
  const ChannelPlacement* red = placements.red;
  const ChannelPlacement* blue = placements.blue;
  redRows.create(rowEnd - rowBegin, mapRows.cols, CV_32FC2);
  blueRows.create(rowEnd - rowBegin, mapRows.cols, CV_32FC2);
  const int columns = mapRows.cols;
  for (int i = rowBegin; i < rowEnd; ++i) {
    const cv::Vec2f* source = mapRows.ptr<cv::Vec2f>(i - firstMapRow);
    cv::Vec2f* redRow = redRows.ptr<cv::Vec2f>(i - rowBegin);
    cv::Vec2f* blueRow = blueRows.ptr<cv::Vec2f>(i - rowBegin);
    for (int c = 0; c < columns; ++c) {
      const int k = c >= W ? 1 : 0;
      redRow[c] = red[k].covers(c, i) ? red[k].sample(mapRows, firstMapRow, c, i) : source[c];
      blueRow[c] = blue[k].covers(c, i) ? blue[k].sample(mapRows, firstMapRow, c, i) : source[c];
    }
  }
}

void buildScanoutChannelMaps(const cv::Mat& map, const EyeChannelRects (&eyes)[2], int W, cv::Mat& redMap,
                             cv::Mat& blueMap) {
  CV_Assert(map.type() == CV_32FC2);
  redMap.create(map.size(), CV_32FC2);
  blueMap.create(map.size(), CV_32FC2);
  // Every element depends only on the map, so splitting the rows among
  // threads gives the same maps.
  cv::parallel_for_(cv::Range(0, map.rows), [&](const cv::Range& rows) {
    cv::Mat red = redMap.rowRange(rows.start, rows.end);
    cv::Mat blue = blueMap.rowRange(rows.start, rows.end);
    buildScanoutChannelRows(map, 0, eyes, W, rows.start, rows.end, red, blue);
  });
}

cv::Point2f scanoutChannelPosition(cv::Point2f p, const cv::Rect& source, const cv::Rect& destination) {
  return cv::Point2f(
      (p.x - static_cast<float>(source.x)) / static_cast<float>(source.width) * static_cast<float>(destination.width) +
          static_cast<float>(destination.x),
      (p.y - static_cast<float>(source.y)) / static_cast<float>(source.height) *
              static_cast<float>(destination.height) +
          static_cast<float>(destination.y));
}

}  // namespace tessel
