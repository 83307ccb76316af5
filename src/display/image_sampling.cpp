#include "display/image_sampling.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// The source name and lines under which these helpers report a wrong image.
constexpr const char* kHelperSourceName = "tessel_utils";
constexpr int kChannelCheckLine = 37;
constexpr int kDepthCheckLine = 38;
constexpr int kMapTypeCheckLine = 76;

}  // namespace

cv::Scalar GetScalarColorAt(const cv::Mat& img, int x, int y) {
  if (img.empty() || x < 0 || y < 0 || x >= img.cols || y >= img.rows) return cv::Scalar(0, 0, 0, 0);
  if (!(img.channels() == 3 || img.channels() == 4))
    cv::error(cv::Error::StsAssert, "img.channels() == 3 || img.channels() == 4", "GetScalarColorAt",
              kHelperSourceName, kChannelCheckLine);
  if (!(img.depth() == CV_8U || img.depth() == CV_16U))
    cv::error(cv::Error::StsAssert, "img.depth() == CV_8U || img.depth() == CV_16U", "GetScalarColorAt",
              kHelperSourceName, kDepthCheckLine);

  cv::Scalar color(0, 0, 0, 0);
  const int channels = img.channels();
  if (img.depth() == CV_8U) {
    const uchar* pixel = img.ptr<uchar>(y) + static_cast<size_t>(x) * channels;
    for (int c = 0; c < channels; ++c) color[c] = pixel[c];
  } else {
    const ushort* pixel = img.ptr<ushort>(y) + static_cast<size_t>(x) * channels;
    for (int c = 0; c < channels; ++c) color[c] = pixel[c];
  }
  return color;
}

cv::Vec2f bilinearVec2Sample(const cv::Mat& m, float x, float y) {
  if (m.type() != CV_32FC2)
    cv::error(cv::Error::StsAssert, "m.type() == CV_32FC2", "bilinearVec2Sample", kHelperSourceName,
              kMapTypeCheckLine);
  if (m.empty()) return cv::Vec2f(0.0f, 0.0f);

  const int lastColumn = m.cols - 1;
  const int lastRow = m.rows - 1;
  x = std::min(x, static_cast<float>(lastColumn));
  y = std::min(y, static_cast<float>(lastRow));

  int x0 = 0;
  float fx = 0.0f;
  if (x > 0.0f) {
    x0 = static_cast<int>(std::floor(x));
    fx = x - static_cast<float>(x0);
  }
  int y0 = 0;
  float fy = 0.0f;
  if (y > 0.0f) {
    y0 = static_cast<int>(std::floor(y));
    fy = y - static_cast<float>(y0);
  }
  const int x1 = std::min(x0 + 1, lastColumn);
  const int y1 = std::min(y0 + 1, lastRow);

  const cv::Vec2f* row0 = m.ptr<cv::Vec2f>(y0);
  const cv::Vec2f* row1 = m.ptr<cv::Vec2f>(y1);
  cv::Vec2f result;
  for (int c = 0; c < 2; ++c) {
    const float top = row0[x0][c] + fx * (row0[x1][c] - row0[x0][c]);
    const float bottom = row1[x0][c] + fx * (row1[x1][c] - row1[x0][c]);
    result[c] = top + fy * (bottom - top);
  }
  return result;
}

}  // namespace tessel
