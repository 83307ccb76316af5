/*
 * Implements the two out-of-line samplers: a bounds-checked pixel read returned as a colour, and
 * the bilinear map sample assembled from the header's axis and blend helpers.
 */
#include "display/image_sampling.h"

namespace tessel {

cv::Scalar GetScalarColorAt(const cv::Mat& img, int x, int y) {
  // Bounds are tested before the kind assertions, so a position outside an image of an unhandled
  // kind still returns zeros instead of raising.
  if (img.empty() || x < 0 || y < 0 || x >= img.cols || y >= img.rows) return cv::Scalar(0, 0, 0, 0);
  CV_Assert(img.channels() == 3 || img.channels() == 4);
  CV_Assert(img.depth() == CV_8U || img.depth() == CV_16U);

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
  // The type is asserted before the empty check, so an empty map of another type, such as a
  // default cv::Mat, raises.
  CV_Assert(m.type() == CV_32FC2);
  if (m.empty()) return cv::Vec2f(0.0f, 0.0f);
  const BilinearAxis column = bilinearAxis(x, m.cols);
  const BilinearAxis row = bilinearAxis(y, m.rows);
  return bilinearVec2Blend(m.ptr<cv::Vec2f>(row.index0), m.ptr<cv::Vec2f>(row.index1), column, row.weight);
}

}  // namespace tessel
