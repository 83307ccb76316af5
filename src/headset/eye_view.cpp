/*
 * Builds one colour channel's view from an eye record and maps display pixels to unit view
 * directions through that channel's model. MakeEyeChannelView must fill an EyeChannelView before
 * EyeViewDirection or InEyeViewFittedArea use it. The view holds its own copy of the channel
 * model, projection centre and rotation, so later edits to the record do not reach a view already
 * made.
 */
#include "headset/eye_view.h"

#include "distortion/distort_point.h"
#include "geometry/panel_units.h"
#include "geometry/projection_matrix.h"
#include "geometry/vector_math.h"

namespace tessel {

const Distortion_Model& EyeChannelModel(const EyeConfig& eye, int channel) {
  // Any channel other than 0 or 1 gets blue.
  return channel == 0 ? eye.distortion_red : (channel == 1 ? eye.distortion : eye.distortion_blue);
}

Matrix3d EyeToCameraRotation(const EyeConfig& eye) {
  Matrix3d m = identityMatrix3<double>();
  if (eye.eye_to_head_present) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] = eye.eye_to_head[r][c];
    }
  }
  return m;
}

bool MakeEyeChannelView(const EyeConfig& eye, int channel, int32_t width, int32_t height, EyeChannelView& view) {
  // Reset first, so a false return leaves no fields from an earlier view.
  view = EyeChannelView();
  view.width = width;
  view.height = height;
  focusAndProjCtrOfProjection(eye.intrinsics, width, height, view.focus, view.projCtr);
  // Written as !(f > 0.0) so that NaN focal terms are rejected as well as zero or negative ones.
  if (!(view.focus[0] > 0.0) || !(view.focus[1] > 0.0)) return false;
  view.model = EyeChannelModel(eye, channel);
  // The channel's sub-pixel offset, panel units to display pixels.
  const Distortion_Model& green = eye.distortion;
  const double w = width;
  // Both axes scale by width because panel units are normalised by width. Example: on a
  // 2000-pixel-wide display, a red centre 0.001 to the right of green's moves the red projection
  // centre 0.001 * 2000 / 2 = 1 pixel to the right.
  view.projCtr[0] += (view.model.center[0] - green.center[0]) * w / 2.0;
  view.projCtr[1] += (view.model.center[1] - green.center[1]) * w / 2.0;
  view.eyeToCamera = EyeToCameraRotation(eye);
  return true;
}

Vec3d EyeViewDirection(const EyeChannelView& view, double X, double Y) {
  double x = 0.0;
  double y = 0.0;
  panelFromDisplayPixel(X, Y, view.width, view.height, x, y);
  DistortPoint(view.model, x, y);
  double px = 0.0;
  double py = 0.0;
  displayPixelFromPanel(x, y, view.width, view.height, px, py);
  // Pixel y grows downward while eye-space y grows upward, hence the sign flip; the ray points
  // along -z.
  const Vec3d e{(px - view.projCtr[0]) / view.focus[0], -(py - view.projCtr[1]) / view.focus[1], -1.0};
  return normalized(multiply(view.eyeToCamera, e));
}

bool InEyeViewFittedArea(const EyeChannelView& view, double X, double Y) {
  double x = 0.0;
  double y = 0.0;
  panelFromDisplayPixel(X, Y, view.width, view.height, x, y);
  const double nx = x - view.model.center[0];
  const double ny = y - view.model.center[1];
  // Uses the channel model's own centre, so each colour channel's fitted disc can sit slightly
  // apart.
  return nx * nx + ny * ny <= view.model.r2max;
}

}  // namespace tessel
