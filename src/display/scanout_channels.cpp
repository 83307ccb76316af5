#include "display/scanout_channels.h"

#include "display/image_sampling.h"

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

  cv::Vec2f sample(const cv::Mat& map, int c, int i) const {
    const float x = static_cast<float>(c - left) / destinationWidth * sourceWidth + sourceX;
    const float y = static_cast<float>(i - top) / destinationHeight * sourceHeight + sourceY;
    return bilinearVec2Sample(map, x, y);
  }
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

void buildScanoutChannelMaps(const cv::Mat& map, const EyeChannelRects (&eyes)[2], int W, cv::Mat& redMap,
                             cv::Mat& blueMap) {
  CV_Assert(map.type() == CV_32FC2);
  redMap.create(map.size(), CV_32FC2);
  blueMap.create(map.size(), CV_32FC2);
  const ChannelPlacement red[2] = {{eyes[0].redSource, eyes[0].redDestination},
                                   {eyes[1].redSource, eyes[1].redDestination}};
  const ChannelPlacement blue[2] = {{eyes[0].blueSource, eyes[0].blueDestination},
                                    {eyes[1].blueSource, eyes[1].blueDestination}};
  const int columns = map.cols;
  // Every element depends only on the map, so splitting the rows among
  // threads gives the same maps.
  cv::parallel_for_(cv::Range(0, map.rows), [&](const cv::Range& rows) {
    for (int i = rows.start; i < rows.end; ++i) {
      const cv::Vec2f* source = map.ptr<cv::Vec2f>(i);
      cv::Vec2f* redRow = redMap.ptr<cv::Vec2f>(i);
      cv::Vec2f* blueRow = blueMap.ptr<cv::Vec2f>(i);
      for (int c = 0; c < columns; ++c) {
        const int k = c >= W ? 1 : 0;
        redRow[c] = red[k].covers(c, i) ? red[k].sample(map, c, i) : source[c];
        blueRow[c] = blue[k].covers(c, i) ? blue[k].sample(map, c, i) : source[c];
      }
    }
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
