#include "rig/rig_compare.h"

#include "headset/eye_view.h"
#include "support/rms_max.h"
#include "rig/rig_chain.h"

#include <ceres/rotation.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

constexpr double kArcminPerRadian = 10800.0 / 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
// Half the step of the central differences of the truth's derivative.
constexpr double kDerivativeStep = 0.25;

struct Vec {
  double x, y, z;
};

Vec normalized(const Vec& v) {
  const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

double angleBetween(const Vec& a, const Vec& b) {
  const Vec c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return std::atan2(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), a.x * b.x + a.y * b.y + a.z * b.z);
}

// The direction (camera frame, unit length) in which the calibration says
// the display position is seen.
Vec calibratedDirection(const EyeChannelView& view, double X, double Y) {
  const std::array<double, 3> d = EyeViewDirection(view, X, Y);
  return {d[0], d[1], d[2]};
}

// The truth's seen pixel of a camera-frame direction; false behind the eye.
bool trueSeenPixel(const RigChannelChain& chain, const Vec& direction, double& px, double& py) {
  // The eye's frame from the camera's: the transpose of cameraFromEye.
  const double(&m)[3][3] = chain.cameraFromEye;
  const Vec e{m[0][0] * direction.x + m[1][0] * direction.y + m[2][0] * direction.z,
              m[0][1] * direction.x + m[1][1] * direction.y + m[2][1] * direction.z,
              m[0][2] * direction.x + m[1][2] * direction.y + m[2][2] * direction.z};
  if (!(e.z < 0.0)) return false;
  px = chain.projCtr[0] + chain.focus[0] * (e.x / -e.z);
  py = chain.projCtr[1] - chain.focus[1] * (e.y / -e.z);
  return true;
}

Vec trueDirection(const RigChannelChain& chain, double px, double py) {
  double tx = 0.0;
  double ty = 0.0;
  rigCameraRayOfSeenPixel(chain, px, py, tx, ty);
  return normalized({tx, -ty, -1.0});
}

// The true view axis in the camera's frame.
Vec trueViewAxis(const RigChannelChain& chain) {
  const double(&m)[3][3] = chain.cameraFromEye;
  return {-m[0][2], -m[1][2], -m[2][2]};
}

bool sampleChannel(const RigChannelChain& chain, const EyeChannelView& calibrated, double X, double Y,
                   RigErrorSample& sample) {
  double px = 0.0;
  double py = 0.0;
  rigSeenPixel(chain, X, Y, px, py);
  const Vec truth = trueDirection(chain, px, py);
  const Vec fitted = calibratedDirection(calibrated, X, Y);
  double qx = 0.0;
  double qy = 0.0;
  if (!std::isfinite(fitted.x) || !trueSeenPixel(chain, fitted, qx, qy)) return false;

  // The truth's derivative of the seen pixel by the display position.
  double a[2], b[2], c[2], d[2];
  rigSeenPixel(chain, X + kDerivativeStep, Y, a[0], a[1]);
  rigSeenPixel(chain, X - kDerivativeStep, Y, b[0], b[1]);
  rigSeenPixel(chain, X, Y + kDerivativeStep, c[0], c[1]);
  rigSeenPixel(chain, X, Y - kDerivativeStep, d[0], d[1]);
  const double j00 = (a[0] - b[0]) / (2.0 * kDerivativeStep), j10 = (a[1] - b[1]) / (2.0 * kDerivativeStep);
  const double j01 = (c[0] - d[0]) / (2.0 * kDerivativeStep), j11 = (c[1] - d[1]) / (2.0 * kDerivativeStep);
  const double det = j00 * j11 - j01 * j10;
  const double dx = qx - px;
  const double dy = qy - py;

  const Vec axis = trueViewAxis(chain);
  sample.x = X;
  sample.y = Y;
  sample.error[0] = (j11 * dx - j01 * dy) / det;
  sample.error[1] = (-j10 * dx + j00 * dy) / det;
  sample.arcmin = angleBetween(truth, fitted) * kArcminPerRadian;
  sample.radius = std::hypot(X - chain.projCtr[0], Y - chain.projCtr[1]);
  sample.trueAngle = angleBetween(axis, truth) * kDegreesPerRadian;
  sample.calibratedAngle = angleBetween(axis, fitted) * kDegreesPerRadian;
  return std::isfinite(sample.error[0]) && std::isfinite(sample.error[1]);
}

void summarise(RigChannelComparison& channel) {
  RmsMax pixels, arcmin;
  for (const RigErrorSample& sample : channel.samples) {
    pixels.add(std::hypot(sample.error[0], sample.error[1]));
    arcmin.add(sample.arcmin);
  }
  channel.points = static_cast<int32_t>(channel.samples.size());
  channel.rmsPixels = pixels.rms();
  channel.maxPixels = pixels.max;
  channel.rmsArcmin = arcmin.rms();
  channel.maxArcmin = arcmin.max;
}

}  // namespace

Matrix3d rigProjectionMatrix(const double focus[2], const double projCtr[2], int32_t width, int32_t height) {
  const double w = width;
  const double h = height;
  Matrix3d m = {};
  m[0] = {2.0 * focus[0] / w, 0.0, 1.0 - 2.0 * projCtr[0] / w};
  m[1] = {0.0, 2.0 * focus[1] / h, 2.0 * projCtr[1] / h - 1.0};
  m[2] = {0.0, 0.0, -1.0};
  return m;
}

bool compareRigCalibration(const RigTruth& truth, const EyeConfig& eye, double step, RigComparison& comparison) {
  comparison = RigComparison();
  const int32_t width = truth.displayWidth;
  const int32_t height = truth.displayHeight;
  if (!(step >= 0.5 && step <= std::max(width, height))) {
    std::printf("ERROR:  The comparison grid needs a spacing of 0.5 to %d display pixels.\n", std::max(width, height));
    return false;
  }
  const Matrix3f& k = eye.intrinsics;
  const double w = width;
  const double h = height;
  // The stored projection: focal lengths and the green projection centre.
  const double focus[2] = {static_cast<double>(k[0][0]) * w / 2.0, static_cast<double>(k[1][1]) * h / 2.0};
  const double projCtr[2] = {(1.0 - static_cast<double>(k[0][2])) * w / 2.0,
                             (static_cast<double>(k[1][2]) + 1.0) * h / 2.0};
  if (!(focus[0] > 0.0) || !(focus[1] > 0.0)) {
    std::printf("ERROR:  The calibrated projection matrix has no positive focal terms.\n");
    return false;
  }

  comparison.step = step;
  comparison.truthIntrinsics = rigProjectionMatrix(truth.focus, truth.projCtr, width, height);
  comparison.calibratedIntrinsics = k;
  for (int i = 0; i < 2; ++i) {
    comparison.focalErrorPercent[i] = (focus[i] / truth.focus[i] - 1.0) * 100.0;
    comparison.projCtrError[i] = projCtr[i] - truth.projCtr[i];
  }
  Matrix3d eyeToCamera = identityMatrix3<double>();
  comparison.eyeToHeadPresent = eye.eye_to_head_present;
  if (eye.eye_to_head_present) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) eyeToCamera[r][c] = eye.eye_to_head[r][c];
    }
  }
  // eye_to_head times the truth's camera-to-eye rotation is the identity
  // for an exact calibration.
  double eyeFromCamera[9];
  ceres::AngleAxisToRotationMatrix(truth.eyeRotate, ceres::RowMajorAdapter3x3(eyeFromCamera));
  Matrix3d product = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k2 = 0; k2 < 3; ++k2) product[i][j] += eyeToCamera[i][k2] * eyeFromCamera[k2 * 3 + j];
    }
  }
  // The angle of the remaining rotation from its cosine and sine (the
  // cosine alone loses small angles to rounding).
  const double cosine = (product[0][0] + product[1][1] + product[2][2] - 1.0) / 2.0;
  const double sine = std::sqrt(std::pow(product[2][1] - product[1][2], 2) + std::pow(product[0][2] - product[2][0], 2) +
                                std::pow(product[1][0] - product[0][1], 2)) /
                      2.0;
  comparison.rotationErrorArcmin = std::atan2(sine, cosine) * kArcminPerRadian;

  comparison.gridColumns = static_cast<int32_t>(std::ceil(w / step - 0.5));
  comparison.gridRows = static_cast<int32_t>(std::ceil(h / step - 0.5));
  for (int c = 0; c < kRigChannelCount; ++c) {
    const RigChannelChain chain = rigChannelChain(truth, c);
    EyeChannelView calibrated;
    MakeEyeChannelView(eye, c, width, height, calibrated);

    RigChannelComparison& result = comparison.channels[c];
    for (int32_t row = 0; row < comparison.gridRows; ++row) {
      const double Y = (row + 0.5) * step;
      for (int32_t column = 0; column < comparison.gridColumns; ++column) {
        const double X = (column + 0.5) * step;
        if (!InEyeViewFittedArea(calibrated, X, Y)) continue;
        RigErrorSample sample;
        sample.column = column;
        sample.row = row;
        if (sampleChannel(chain, calibrated, X, Y, sample)) {
          result.samples.push_back(sample);
        } else {
          // A direction the truth cannot show: counted as a miss of the
          // whole display.
          sample.x = X;
          sample.y = Y;
          sample.error[0] = std::max(w, h);
          sample.arcmin = 10800.0;
          result.samples.push_back(sample);
        }
      }
    }
    summarise(result);
  }
  return true;
}

void printRigComparison(const RigComparison& comparison) {
  std::printf("Calibration against the ground truth, on a grid every %g display pixels of the fitted area:\n",
              comparison.step);
  std::printf("    channel   points    RMS px    max px   RMS arcmin  max arcmin\n");
  for (int c = 0; c < kRigChannelCount; ++c) {
    const RigChannelComparison& channel = comparison.channels[c];
    std::printf("    %-7s %8d  %8.4f  %8.4f   %9.4f  %10.4f\n", kRigChannelNames[c], channel.points,
                channel.rmsPixels, channel.maxPixels, channel.rmsArcmin, channel.maxArcmin);
  }
  std::printf("Projection matrix, calibrated and true:\n");
  for (int r = 0; r < 3; ++r) {
    const auto& fitted = comparison.calibratedIntrinsics[r];
    const auto& truth = comparison.truthIntrinsics[r];
    std::printf("    %10.6f  %10.6f  %10.6f      %10.6f  %10.6f  %10.6f\n", fitted[0], fitted[1], fitted[2], truth[0],
                truth[1], truth[2]);
  }
  std::printf("Focal lengths off by %+.4f %% (x) and %+.4f %% (y); projection centre off by ( %+.4f , %+.4f ) display "
              "pixels.\n",
              comparison.focalErrorPercent[0], comparison.focalErrorPercent[1], comparison.projCtrError[0],
              comparison.projCtrError[1]);
  if (comparison.eyeToHeadPresent) {
    std::printf("Eye rotation (eye_to_head) off by %.4f arcmin.\n", comparison.rotationErrorArcmin);
  } else {
    std::printf("WARNING:  The calibration holds no eye_to_head: the eye is taken as unrotated, and its rotation of "
                "%.4f arcmin counts as error.\n",
                comparison.rotationErrorArcmin);
  }
}

}  // namespace tessel
