#include "display/predistortion_map.h"

#include "distortion/distort_point.h"

#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

// Everything about one eye that does not change from pixel to pixel.
struct EyeSetup {
  int column0 = 0;  // first map column of the eye
  double fx = 0.0, fy = 0.0, cx = 0.0, cy = 0.0;
  Matrix3d rotation;
  Distortion_Model distortion;
  Vec3d position;  // pose mode: the eye's position in the head
  double planeDistance = 0.0;  // pose mode: n.(T - position)
};

// Everything about the picture that does not change from eye to eye.
struct PictureSetup {
  bool poseMode = false;
  double W = 0.0, H = 0.0;
  double halfW = 0.0, halfH = 0.0;
  // Pinhole mode.
  double focalLength = 0.0;
  double sourceHalfX = 0.0, sourceHalfY = 0.0;
  // Pose mode.
  Vec3d normal;  // third column of the pose rotation
  Vec3d translation;
  Matrix3d inversePose;
  double pixelsPerMetre = 0.0;
  double sourceCenterX = 0.0, sourceCenterY = 0.0;  // integer halves
};

Matrix3d widen(const Matrix3f& m) {
  Matrix3d out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = m[r][c];
  return out;
}

EyeSetup setUpEye(const PredistortionEye& eye, int index, int W, int H, const PredistortionView& view,
                  const PictureSetup& picture) {
  EyeSetup setup;
  setup.column0 = index * W;
  const Matrix3f& K = eye.intrinsics;
  const float w = static_cast<float>(W);
  const float h = static_cast<float>(H);
  setup.fx = K[0][0] * w / 2.0f;
  setup.cx = (1.0f - K[0][2]) * w / 2.0f;
  setup.fy = K[1][1] * h / 2.0f;
  setup.cy = (1.0f - K[1][2]) * h / 2.0f;
  if (view.rotate) {
    setup.rotation = widen(eye.eyeToHead);
  } else {
    setup.rotation = Matrix3d{{{-1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, {0.0, 0.0, 1.0}}};
  }
  setup.distortion = eye.distortion;
  if (view.rotate) setup.position.x = (index == 0 ? -view.ipd : view.ipd) / 2.0;
  if (picture.poseMode) {
    const Vec3d& n = picture.normal;
    const Vec3d& T = picture.translation;
    const Vec3d& c = setup.position;
    setup.planeDistance = n.x * (T.x - c.x) + n.y * (T.y - c.y) + n.z * (T.z - c.z);
  }
  return setup;
}

// Fills the eye's columns of rows [rowBegin, rowEnd).
void fillEyeRows(cv::Mat& map, const EyeSetup& eye, const PictureSetup& p, int W, int rowBegin, int rowEnd) {
  const Distortion_Model& model = eye.distortion;
  const Matrix3d& R = eye.rotation;
  for (int i = rowBegin; i < rowEnd; ++i) {
    cv::Vec2f* out = map.ptr<cv::Vec2f>(i) + eye.column0;
    const double yRow = (i - p.halfH) * 2.0 / p.H;
    for (int j = 0; j < W; ++j) {
      double xd = (j - p.halfW) * 2.0 / p.W;
      double yd = yRow;
      DistortPoint(model.type, model.nSplineCtrlPts, model.clampR2, xd, yd, model.coeffs, model.center, model.r2max);
      const double px = (xd + 1.0) * p.W / 2.0;
      const double py = (p.H - p.W * yd) / 2.0;
      const double dx = (px - eye.cx) / eye.fx;
      const double dy = (py - eye.cy) / eye.fy;
      double hx = R[0][0] * dx + R[0][1] * dy - R[0][2];
      double hy = R[1][0] * dx + R[1][1] * dy - R[1][2];
      double hz = R[2][0] * dx + R[2][1] * dy - R[2][2];

      if (!p.poseMode) {
        out[j] = cv::Vec2f(static_cast<float>(p.sourceHalfX + p.focalLength * hx / (-hz)),
                           static_cast<float>(p.sourceHalfY - p.focalLength * hy / (-hz)));
        continue;
      }
      const double length = std::sqrt(hx * hx + hy * hy + hz * hz);
      hx /= length;
      hy /= length;
      hz /= length;
      const double q = p.normal.x * hx + p.normal.y * hy + p.normal.z * hz;
      if (q == 0.0) {
        out[j] = cv::Vec2f(-1.0f, -1.0f);
        continue;
      }
      const double s = eye.planeDistance / q;
      const double vx = eye.position.x + s * hx - p.translation.x;
      const double vy = eye.position.y + s * hy - p.translation.y;
      const double vz = eye.position.z + s * hz - p.translation.z;
      const Matrix3d& Pi = p.inversePose;
      const double a = Pi[0][0] * vx + Pi[0][1] * vy + Pi[0][2] * vz;
      const double b = Pi[1][0] * vx + Pi[1][1] * vy + Pi[1][2] * vz;
      out[j] = cv::Vec2f(static_cast<float>(p.sourceCenterX + a * p.pixelsPerMetre),
                         static_cast<float>(p.sourceCenterY - b * p.pixelsPerMetre));
    }
  }
}

}  // namespace

bool checkEyeTargetSize(int width, int height) {
  const bool fits = width >= 1 && height >= 1 && width <= kMaxEyeTargetSide && height <= kMaxEyeTargetSide &&
                    2LL * width * height <= kMaxMapElements;
  if (!fits) std::printf("ERROR:  Invalid eye target size ( %d x %d ).\n", width, height);
  return fits;
}

bool buildPredistortionMapForEyes(cv::Mat& map, const PredistortionEye (&eyes)[2], int W, int H,
                                  const PredistortionView& view) {
  if (!checkEyeTargetSize(W, H)) return false;
  const double e = view.imageWidth;
  if (e < 0.0) {
    std::printf("ERROR:  Invalid image width ( %f ).\n", e);
    return false;
  }

  PictureSetup picture;
  picture.poseMode = e > 0.0;
  picture.W = W;
  picture.H = H;
  picture.halfW = W / 2.0;
  picture.halfH = H / 2.0;
  if (picture.poseMode) {
    const ImagePose& v = view.imagePose;
    const Matrix3d P{{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}}};
    if (!isValidRotation(P)) {
      std::printf("ERROR:  The provided matHeadFromImageCenter does not contain a valid rortation.\n");
      return false;
    }
    picture.normal = Vec3d{P[0][2], P[1][2], P[2][2]};
    picture.translation = Vec3d{v[9], v[10], v[11]};
    picture.inversePose = inverse3(P);
    picture.pixelsPerMetre = view.sourceWidth / e;
    picture.sourceCenterX = view.sourceWidth / 2;
    picture.sourceCenterY = view.sourceHeight / 2;
  } else {
    picture.focalLength = view.focalLength;
    picture.sourceHalfX = view.sourceWidth / 2.0;
    picture.sourceHalfY = view.sourceHeight / 2.0;
  }

  map.create(H, 2 * W, CV_32FC2);
  for (int k = 0; k < 2; ++k) {
    const EyeSetup eye = setUpEye(eyes[k], k, W, H, view, picture);
    // Every element depends only on its own position, so splitting the rows
    // among threads gives the same map.
    cv::parallel_for_(cv::Range(0, H),
                      [&](const cv::Range& rows) { fillEyeRows(map, eye, picture, W, rows.start, rows.end); });
  }
  return true;
}

bool buildPredistortionMap(cv::Mat& map, const HeadsetConfig& config, int W, int H, int sourceWidth,
                           int sourceHeight, bool rotate, const ImagePose& imagePose, float focalLength,
                           double imageWidth, double ipd) {
  PredistortionEye eyes[2];
  for (int k = 0; k < 2; ++k) {
    const EyeConfig& eye = config.eyes[k == 0 ? EYE_LEFT : EYE_RIGHT];
    eyes[k].intrinsics = eye.intrinsics;
    eyes[k].eyeToHead = eye.eye_to_head;
    eyes[k].distortion = eye.distortion;
  }
  PredistortionView view;
  view.sourceWidth = sourceWidth;
  view.sourceHeight = sourceHeight;
  view.rotate = rotate;
  view.imagePose = imagePose;
  view.focalLength = focalLength;
  view.imageWidth = imageWidth;
  view.ipd = ipd;
  return buildPredistortionMapForEyes(map, eyes, W, H, view);
}

}  // namespace tessel
