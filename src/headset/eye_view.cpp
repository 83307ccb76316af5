#include "headset/eye_view.h"

#include "distortion/distort_point.h"

#include <cmath>

namespace tessel {

const Distortion_Model& EyeChannelModel(const EyeConfig& eye, int channel) {
  return channel == 0 ? eye.distortion_red : (channel == 1 ? eye.distortion : eye.distortion_blue);
}

bool MakeEyeChannelView(const EyeConfig& eye, int channel, int32_t width, int32_t height, EyeChannelView& view) {
  view = EyeChannelView();
  view.width = width;
  view.height = height;
  const Matrix3f& k = eye.intrinsics;
  const double w = width;
  const double h = height;
  view.focus[0] = static_cast<double>(k[0][0]) * w / 2.0;
  view.focus[1] = static_cast<double>(k[1][1]) * h / 2.0;
  if (!(view.focus[0] > 0.0) || !(view.focus[1] > 0.0)) return false;
  view.model = EyeChannelModel(eye, channel);
  const Distortion_Model& green = eye.distortion;
  view.projCtr[0] = (1.0 - static_cast<double>(k[0][2])) * w / 2.0 + (view.model.center[0] - green.center[0]) * w / 2.0;
  view.projCtr[1] = (static_cast<double>(k[1][2]) + 1.0) * h / 2.0 + (view.model.center[1] - green.center[1]) * w / 2.0;
  if (eye.eye_to_head_present) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) view.eyeToCamera[r][c] = eye.eye_to_head[r][c];
    }
  }
  return true;
}

std::array<double, 3> EyeViewDirection(const EyeChannelView& view, double X, double Y) {
  const double w = view.width;
  const double h = view.height;
  double x = (X - w / 2.0) * 2.0 / w;
  double y = (Y - h / 2.0) * 2.0 / w;
  DistortPoint(view.model, x, y);
  const double px = (x + 1.0) * w / 2.0;
  const double py = (w * y + h) / 2.0;
  const double e[3] = {(px - view.projCtr[0]) / view.focus[0], -(py - view.projCtr[1]) / view.focus[1], -1.0};
  const Matrix3d& m = view.eyeToCamera;
  std::array<double, 3> d;
  for (int r = 0; r < 3; ++r) d[r] = m[r][0] * e[0] + m[r][1] * e[1] + m[r][2] * e[2];
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (double& v : d) v /= n;
  return d;
}

bool InEyeViewFittedArea(const EyeChannelView& view, double X, double Y) {
  const double w = view.width;
  const double h = view.height;
  const double nx = (X - w / 2.0) * 2.0 / w - view.model.center[0];
  const double ny = (Y - h / 2.0) * 2.0 / w - view.model.center[1];
  return nx * nx + ny * ny <= view.model.r2max;
}

}  // namespace tessel
