/*
 * Builds the predistortion map in two stages. planPredistortionMap checks the request and folds
 * everything that is the same for every pixel into a PredistortionMapPlan.
 * fillPredistortionMapRows then evaluates any row range of both eyes from that plan alone. The
 * plan is only read while filling and rows do not depend on each other, so callers may fill bands
 * on several threads or the whole map at once. The build functions chain these steps: eye records
 * from the configuration, then plan, then fill.
 */
#include "display/predistortion_map.h"

#include "distortion/distort_point.h"

#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

Vec3d matrixTimes(const Matrix3d& m, const Vec3d& v) {
  return Vec3d{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
               m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

PredistortionMapPlan::Eye planEye(const PredistortionEye& eye, int index, const PredistortionView& view,
                                  const PredistortionMapPlan& plan, const Vec3d& translation) {
  PredistortionMapPlan::Eye setup;
  setup.distortion = eye.distortion;

  // The eye's focal terms, formed in single precision.
  const Matrix3f& K = eye.intrinsics;
  // w and h are float, so the focal terms are formed in single precision and then widened. For
  // example, K00 = 0.9 and W = 1000 give fx of about 450.
  const float w = static_cast<float>(plan.W);
  const float h = static_cast<float>(plan.H);
  const double fx = K[0][0] * w / 2.0f;
  const double cx = (1.0f - K[0][2]) * w / 2.0f;
  const double fy = K[1][1] * h / 2.0f;
  const double cy = (1.0f - K[1][2]) * h / 2.0f;

  Matrix3d R{{{-1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, {0.0, 0.0, 1.0}}};  // a half turn about the viewing axis
  // With rotation, the eye-to-head matrix replaces the half turn, copied from single into double
  // precision.
  if (view.rotate) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) R[r][c] = eye.eyeToHead[r][c];
  }
  // dx and dy are affine in xd and yd, so their scales and offsets are worked out once per eye.
  // dyScale uses halfW because py = (H - W yd)/2. For example, W = 1000, fx = 450 and cx = 500
  // give dxScale ≈ 1.111 and dxOffset = 0.
  const double dxScale = plan.halfW / fx;
  const double dxOffset = (plan.halfW - cx) / fx;
  const double dyScale = -plan.halfW / fy;
  const double dyOffset = (plan.halfH - cy) / fy;
  // rayX and rayY are R's first and second columns times the scales, and rayOrigin is R (dxOffset,
  // dyOffset, -1), so their sum equals R (dx, dy, -1).
  setup.rayX = Vec3d{R[0][0] * dxScale, R[1][0] * dxScale, R[2][0] * dxScale};
  setup.rayY = Vec3d{R[0][1] * dyScale, R[1][1] * dyScale, R[2][1] * dyScale};
  setup.rayOrigin = matrixTimes(R, Vec3d{dxOffset, dyOffset, -1.0});

  if (plan.poseMode) {
    Vec3d position;  // the eye in the head
    // Without rotation the eye stays at the origin. With it, the eyes sit half the IPD to either
    // side: IPD 0.064 puts the left eye at x = -0.032.
    if (view.rotate) position.x = (index == 0 ? -view.ipd : view.ipd) / 2.0;
    const Vec3d& n = plan.normal;
    const Vec3d& T = translation;
    // planeDistance, n.(T - c), depends only on the eye, so the numerator of each ray's plane
    // parameter is computed once.
    setup.planeDistance = n.x * (T.x - position.x) + n.y * (T.y - position.y) + n.z * (T.z - position.z);
    // eyeOnPicture is P^-1 (c - T). Only its first two components are kept, because only a and b
    // are needed.
    const Vec3d eyeOnPicture =
        matrixTimes(plan.inversePose, Vec3d{position.x - T.x, position.y - T.y, position.z - T.z});
    setup.eyeA = eyeOnPicture.x;
    setup.eyeB = eyeOnPicture.y;
  }
  return setup;
}

// One eye's columns of map rows [rowBegin, rowEnd), written from row 0 of `rows`.
void fillEyeRows(const PredistortionMapPlan& p, int k, int rowBegin, int rowEnd, cv::Mat& rows) {
  const PredistortionMapPlan::Eye& eye = p.eyes[k];
  const Distortion_Model& model = eye.distortion;
  const Vec3d& rx = eye.rayX;
  const Vec3d& ry = eye.rayY;
  const Vec3d& r0 = eye.rayOrigin;
  const Vec3d& n = p.normal;
  const Matrix3d& Pi = p.inversePose;
  for (int i = rowBegin; i < rowEnd; ++i) {
    // Each eye writes its own W columns, the right eye from column W, and output row i lands at
    // band row i - rowBegin.
    cv::Vec2f* out = rows.ptr<cv::Vec2f>(i - rowBegin) + k * p.W;
    // Normalised panel coordinates start at -1 on the first row. For example, H = 1000 and i = 250
    // give yRow = -0.5.
    const double yRow = (i - p.halfH) * p.twoOverH;
    for (int j = 0; j < p.W; ++j) {
      double xd = (j - p.halfW) * p.twoOverW;
      double yd = yRow;
      // xd and yd leave this call as the distorted panel point that the ray formulas below use.
      DistortPoint(model.type, model.nSplineCtrlPts, model.clampR2, xd, yd, model.coeffs, model.center, model.r2max);
      const double hx = rx.x * xd + ry.x * yd + r0.x;
      const double hy = rx.y * xd + ry.y * yd + r0.y;
      const double hz = rx.z * xd + ry.z * yd + r0.z;

      // Pinhole mode divides by -hz, so a ray pointing forward (hz < 0) gets a positive scale. For
      // example, f = 500 and h = (0.1, 0, -1) give source x = Sw/2 + 50.
      if (!p.poseMode) {
        const double scale = p.focalLength / -hz;
        out[j] = cv::Vec2f(static_cast<float>(p.sourceHalfX + scale * hx),
                           static_cast<float>(p.sourceHalfY - scale * hy));
        continue;
      }
      // h is not normalised: its length cancels between t and P^-1 h, so m and t can use it as it
      // is.
      const double m = n.x * hx + n.y * hy + n.z * hz;
      if (m == 0.0) {  // parallel to the picture
        out[j] = cv::Vec2f(-1.0f, -1.0f);
        continue;
      }
      const double t = eye.planeDistance / m;  // negative: behind the eye, used all the same
      // The precomputed eye position plus t times the first two rows of P^-1 applied to h give the
      // picture point in metres.
      const double a = eye.eyeA + t * (Pi[0][0] * hx + Pi[0][1] * hy + Pi[0][2] * hz);
      const double b = eye.eyeB + t * (Pi[1][0] * hx + Pi[1][1] * hy + Pi[1][2] * hz);
      // Metres become source pixels about integer centres, with b negated because source rows grow
      // downward. For example, Sw = 2000 and e = 2 give 1000 pixels per metre.
      out[j] = cv::Vec2f(static_cast<float>(p.sourceCenterX + a * p.pixelsPerMetre),
                         static_cast<float>(p.sourceCenterY - b * p.pixelsPerMetre));
    }
  }
}

}  // namespace

PredistortionView makePredistortionView(const ViewOptions& options, int sourceWidth, int sourceHeight,
                                        float focalLength) {
  PredistortionView view;
  view.sourceWidth = sourceWidth;
  view.sourceHeight = sourceHeight;
  view.rotate = options.rotate;
  view.imagePose = options.imagePose;
  view.focalLength = focalLength;
  view.imageWidth = options.imageWidth;
  view.ipd = options.ipd;
  return view;
}

bool checkEyeTargetSize(int width, int height) {
  // 2LL keeps the product in 64 bits. A 16384 x 16384 target gives 2^29 elements, which exceeds
  // int and the 2^28 limit, so it is refused.
  const bool fits = width >= 1 && height >= 1 && width <= kMaxEyeTargetSide && height <= kMaxEyeTargetSide &&
                    2LL * width * height <= kMaxMapElements;
  if (!fits) std::printf("ERROR:  Invalid eye target size ( %d x %d ).\n", width, height);
  return fits;
}

bool planPredistortionMap(const PredistortionEye (&eyes)[2], int W, int H, const PredistortionView& view,
                          PredistortionMapPlan& plan) {
  if (!checkEyeTargetSize(W, H)) return false;
  const double e = view.imageWidth;
  if (e < 0.0) {
    std::printf("ERROR:  Invalid image width ( %f ).\n", e);
    return false;
  }
  // The plan is reset only after the checks, so the error returns above leave it unchanged and the
  // other mode's fields stay zero.
  plan = PredistortionMapPlan();
  plan.W = W;
  plan.H = H;
  plan.halfW = W / 2.0;
  plan.halfH = H / 2.0;
  plan.twoOverW = 2.0 / W;
  plan.twoOverH = 2.0 / H;
  // An image width of exactly 0 selects pinhole mode; any positive width selects pose mode.
  plan.poseMode = e > 0.0;
  Vec3d translation;
  if (plan.poseMode) {
    const ImagePose& v = view.imagePose;
    // The twelve pose values are read as the rotation row by row, then the translation from v[9]
    // to v[11].
    const Matrix3d P{{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}}};
    if (!isValidRotation(P)) {
      std::printf("ERROR:  The provided matHeadFromImageCenter does not contain a valid rortation.\n");
      std::printf("The /withimagepose values are read as the rotation row by row, then the translation: "
                  "r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3, then the image width [and the IPD].\n");
      return false;
    }
    plan.normal = Vec3d{P[0][2], P[1][2], P[2][2]};
    translation = Vec3d{v[9], v[10], v[11]};
    plan.inversePose = inverse3(P);
    // Pixels per metre come from the width alone, so picture pixels are square. For example, Sw =
    // 1920 and e = 0.96 give 2000.
    plan.pixelsPerMetre = view.sourceWidth / e;
    // Integer division gives integer centres: Sw = 1921 gives 960 here, where pinhole mode uses
    // 960.5.
    plan.sourceCenterX = view.sourceWidth / 2;
    plan.sourceCenterY = view.sourceHeight / 2;
  } else {
    plan.focalLength = view.focalLength;
    plan.sourceHalfX = view.sourceWidth / 2.0;
    plan.sourceHalfY = view.sourceHeight / 2.0;
  }
  // Eyes are planned last because planEye reads halfW, halfH, poseMode, normal and inversePose
  // from the plan.
  for (int k = 0; k < 2; ++k) plan.eyes[k] = planEye(eyes[k], k, view, plan, translation);
  return true;
}

void fillPredistortionMapRows(const PredistortionMapPlan& plan, int rowBegin, int rowEnd, cv::Mat& rows) {
  // create reallocates only when size or type differ, so a reused scratch matrix keeps its buffer
  // across bands of equal height.
  rows.create(rowEnd - rowBegin, 2 * plan.W, CV_32FC2);
  for (int k = 0; k < 2; ++k) fillEyeRows(plan, k, rowBegin, rowEnd, rows);
}

void fillPredistortionMap(const PredistortionMapPlan& plan, cv::Mat& map) {
  map.create(plan.H, 2 * plan.W, CV_32FC2);
  // Every element depends only on its own position, so splitting the rows
  // among threads gives the same map.
  cv::parallel_for_(cv::Range(0, plan.H), [&](const cv::Range& rows) {
    // Each thread fills a header on its own rows. The create in fillPredistortionMapRows finds the
    // right size there and writes into map in place.
    cv::Mat band = map.rowRange(rows.start, rows.end);
    fillPredistortionMapRows(plan, rows.start, rows.end, band);
  });
}

bool buildPredistortionMapForEyes(cv::Mat& map, const PredistortionEye (&eyes)[2], int W, int H,
                                  const PredistortionView& view) {
  PredistortionMapPlan plan;
  if (!planPredistortionMap(eyes, W, H, view, plan)) return false;
  fillPredistortionMap(plan, map);
  return true;
}

void predistortionEyesFromConfig(const HeadsetConfig& config, PredistortionEye (&eyes)[2]) {
  for (int k = 0; k < 2; ++k) {
    // Index 0 is always the left eye and index 1 the right, whatever order the configuration
    // gives.
    const EyeConfig& eye = config.eyes[k == 0 ? EYE_LEFT : EYE_RIGHT];
    eyes[k].intrinsics = eye.intrinsics;
    eyes[k].eyeToHead = eye.eye_to_head;
    eyes[k].distortion = eye.distortion;
  }
}

bool buildPredistortionMap(cv::Mat& map, const HeadsetConfig& config, int W, int H, const PredistortionView& view) {
  PredistortionEye eyes[2];
  predistortionEyesFromConfig(config, eyes);
  return buildPredistortionMapForEyes(map, eyes, W, H, view);
}

}  // namespace tessel
