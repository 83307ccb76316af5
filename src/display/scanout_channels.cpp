#include "display/scanout_channels.h"

#include "display/image_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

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

  // Where output column c and row i sample the map.
  float sourceColumn(int64_t c) const {
    return static_cast<float>(c - left) / destinationWidth * sourceWidth + sourceX;
  }
  float sourceRow(int64_t i) const { return static_cast<float>(i - top) / destinationHeight * sourceHeight + sourceY; }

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
  CV_Assert(mapRows.type() == CV_32FC2 && !mapRows.empty());
  CV_Assert(firstMapRow <= rowBegin && rowEnd - firstMapRow <= mapRows.rows);
  const EyePlacements placements(eyes);
  redRows.create(rowEnd - rowBegin, mapRows.cols, CV_32FC2);
  blueRows.create(rowEnd - rowBegin, mapRows.cols, CV_32FC2);
  const int columns = mapRows.cols;

  // The columns each channel's destination covers in each eye's half, with
  // the column part of their samples, which is the same on every row.
  struct Span {
    int channel = 0;  // 0 red, 1 blue
    const ChannelPlacement* placement = nullptr;
    int begin = 0;
    int end = 0;
    std::vector<BilinearAxis> axes;  // axes[c - begin]
  };
  Span spans[4];
  for (int n = 0; n < 4; ++n) {
    const int k = n % 2;
    Span& span = spans[n];
    span.channel = n / 2;
    span.placement = span.channel == 0 ? &placements.red[k] : &placements.blue[k];
    const int64_t eyeBegin = k == 0 ? 0 : W;
    const int64_t eyeEnd = k == 0 ? std::min(W, columns) : columns;
    span.begin = static_cast<int>(std::max(eyeBegin, span.placement->left));
    span.end = static_cast<int>(std::max<int64_t>(span.begin, std::min(eyeEnd, span.placement->right)));
    span.axes.reserve(static_cast<size_t>(span.end - span.begin));
    for (int c = span.begin; c < span.end; ++c)
      span.axes.push_back(bilinearAxis(span.placement->sourceColumn(c), columns));
  }

  // The samples read the rows of the whole map from the rows mapRows holds:
  // those include every row a sample reads (scanoutMapRowsRead), and the
  // last map row where a sample is clamped there, so the results are those
  // of the whole map.
  for (int i = rowBegin; i < rowEnd; ++i) {
    const cv::Vec2f* source = mapRows.ptr<cv::Vec2f>(i - firstMapRow);
    cv::Vec2f* targets[2] = {redRows.ptr<cv::Vec2f>(i - rowBegin), blueRows.ptr<cv::Vec2f>(i - rowBegin)};
    int copiedUpTo[2] = {0, 0};  // per channel: the map's own elements are in place before this column
    for (const Span& span : spans) {
      const ChannelPlacement& p = *span.placement;
      if (span.begin >= span.end || i < p.top || i >= p.bottom) continue;
      cv::Vec2f* target = targets[span.channel];
      int& copied = copiedUpTo[span.channel];
      std::copy(source + copied, source + span.begin, target + copied);
      copied = span.end;
      const BilinearAxis row = bilinearAxis(p.sourceRow(i) - static_cast<float>(firstMapRow), mapRows.rows);
      const cv::Vec2f* row0 = mapRows.ptr<cv::Vec2f>(row.index0);
      const cv::Vec2f* row1 = mapRows.ptr<cv::Vec2f>(row.index1);
      for (int c = span.begin; c < span.end; ++c)
        target[c] = bilinearVec2Blend(row0, row1, span.axes[static_cast<size_t>(c - span.begin)], row.weight);
    }
    for (int channel = 0; channel < 2; ++channel)
      std::copy(source + copiedUpTo[channel], source + columns, targets[channel] + copiedUpTo[channel]);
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
