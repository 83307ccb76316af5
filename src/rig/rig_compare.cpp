/*
 * Measures a stored calibration of one eye against the rig's truth. compareRigCalibration checks
 * the grid spacing, compares the stored projection's focal lengths and centre and the eye
 * rotation, and then samples each channel on a grid of display positions inside that channel's
 * fitted area. At each position sampleChannel compares the calibrated direction with the truth's
 * and turns their difference into display pixels. A position whose calibrated direction the
 * truth's eye cannot see is recorded as a miss of the whole display. printRigComparison prints
 * what the RigComparison gathered.
 */
#include "rig/rig_compare.h"

#include "geometry/projection_matrix.h"
#include "geometry/vector_math.h"
#include "headset/eye_view.h"
#include "rig/rig_chain.h"
#include "support/rms_max.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel {

namespace {

// Radians to arcminutes (180 x 60 / pi) and to degrees.
constexpr double kArcminPerRadian = 10800.0 / 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
// Half the step of the central differences of the truth's derivative.
constexpr double kDerivativeStep = 0.25;

// The truth's seen pixel of a camera-frame direction; false behind the eye.
bool trueSeenPixel(const RigChannelChain& chain, const Vec3d& direction, double& px, double& py) {
  // The eye's frame from the camera's: the transpose of cameraFromEye.
  const Vec3d e = multiplyTransposed(chain.cameraFromEye, direction);
  // The eye looks along -z, so only negative z is in front; the negated test also rejects NaN. The
  // pinhole divides by the depth -z, and y flips sign because display y runs down.
  if (!(e.z < 0.0)) return false;
  px = chain.projCtr[0] + chain.focus[0] * (e.x / -e.z);
  py = chain.projCtr[1] - chain.focus[1] * (e.y / -e.z);
  return true;
}

// Builds the unit direction of a seen pixel from the ray tangents rigCameraRayOfSeenPixel gives,
// with y negated and z = -1 so that it points forward.
Vec3d trueDirection(const RigChannelChain& chain, double px, double py) {
  double tx = 0.0;
  double ty = 0.0;
  rigCameraRayOfSeenPixel(chain, px, py, tx, ty);
  return normalized({tx, -ty, -1.0});
}

// The true view axis in the camera's frame.
Vec3d trueViewAxis(const RigChannelChain& chain) {
  // The eye's view axis is its -z axis, which in the camera's frame is minus the third column of
  // cameraFromEye.
  const Matrix3d& m = chain.cameraFromEye;
  return {-m[0][2], -m[1][2], -m[2][2]};
}

// Gets the seen pixel p of (X, Y) under the truth and its direction. It then finds the pixel q at
// which the truth's eye sees the calibrated direction and carries q - p back to the display.
// Returns false when the calibrated direction is not finite, lies behind the eye, or gives a
// non-finite error.
bool sampleChannel(const RigChannelChain& chain, const EyeChannelView& calibrated, double X, double Y,
                   RigErrorSample& sample) {
  double px = 0.0;
  double py = 0.0;
  rigSeenPixel(chain, X, Y, px, py);
  const Vec3d truth = trueDirection(chain, px, py);
  // The direction (camera frame, unit length) in which the calibration says
  // the display position is seen.
  const Vec3d fitted = EyeViewDirection(calibrated, X, Y);
  double qx = 0.0;
  double qy = 0.0;
  if (!std::isfinite(fitted.x) || !trueSeenPixel(chain, fitted, qx, qy)) return false;

  // The truth's derivative of the seen pixel by the display position.
  double a[2], b[2], c[2], d[2];
  rigSeenPixel(chain, X + kDerivativeStep, Y, a[0], a[1]);
  rigSeenPixel(chain, X - kDerivativeStep, Y, b[0], b[1]);
  rigSeenPixel(chain, X, Y + kDerivativeStep, c[0], c[1]);
  rigSeenPixel(chain, X, Y - kDerivativeStep, d[0], d[1]);
  // Central differences of the seen pixel, 0.25 display pixels each side, so each difference is
  // divided by 0.5; j00 and j10 are the pixel's change along X, j01 and j11 along Y.
  const double j00 = (a[0] - b[0]) / (2.0 * kDerivativeStep), j10 = (a[1] - b[1]) / (2.0 * kDerivativeStep);
  const double j01 = (c[0] - d[0]) / (2.0 * kDerivativeStep), j11 = (c[1] - d[1]) / (2.0 * kDerivativeStep);
  const double det = j00 * j11 - j01 * j10;
  const double dx = qx - px;
  const double dy = qy - py;

  const Vec3d axis = trueViewAxis(chain);
  sample.x = X;
  sample.y = Y;
  // Solves J e = (q - p) by Cramer's rule. For example J = diag(2, 2), two seen pixels per display
  // pixel, and q - p = (1, 0) give e = (0.5, 0). A singular J makes e non-finite, and the return
  // value rejects it.
  sample.error[0] = (j11 * dx - j01 * dy) / det;
  sample.error[1] = (-j10 * dx + j00 * dy) / det;
  sample.arcmin = angleBetween(truth, fitted) * kArcminPerRadian;
  // Measured about chain.projCtr, the channel's true projection centre; both field angles are
  // measured from the true view axis.
  sample.radius = std::hypot(X - chain.projCtr[0], Y - chain.projCtr[1]);
  sample.trueAngle = angleBetween(axis, truth) * kDegreesPerRadian;
  sample.calibratedAngle = angleBetween(axis, fitted) * kDegreesPerRadian;
  return std::isfinite(sample.error[0]) && std::isfinite(sample.error[1]);
}

// The stored projection (focal lengths and green projection centre) against
// the truth's; false, with an error line, without positive focal terms.
bool compareProjection(const RigTruth& truth, const EyeConfig& eye, RigComparison& comparison) {
  // Recovers the focal lengths and the centre from the stored matrix for the truth's display size,
  // so both sides are in the same display pixels.
  const int32_t width = truth.displayWidth;
  const int32_t height = truth.displayHeight;
  double focus[2];
  double projCtr[2];
  focusAndProjCtrOfProjection(eye.intrinsics, width, height, focus, projCtr);
  // The negated tests also reject NaN focal terms.
  if (!(focus[0] > 0.0) || !(focus[1] > 0.0)) {
    std::printf("ERROR:  The calibrated projection matrix has no positive focal terms.\n");
    return false;
  }
  comparison.truthIntrinsics = projectionMatrix<double>(truth.focus, truth.projCtr, width, height);
  comparison.calibratedIntrinsics = eye.intrinsics;
  for (int i = 0; i < 2; ++i) {
    // Relative focal error in percent: a fitted 1010 against a true 1000 gives +1.0.
    comparison.focalErrorPercent[i] = (focus[i] / truth.focus[i] - 1.0) * 100.0;
    comparison.projCtrError[i] = projCtr[i] - truth.projCtr[i];
  }
  return true;
}

// The angle of eye_to_head (the identity without one) times the truth's
// camera-to-eye rotation, which is the identity for an exact calibration.
double rotationErrorArcmin(const RigTruth& truth, const EyeConfig& eye) {
  // The truth's eye-from-camera rotation comes from its angle-axis eyeRotate; times the
  // calibration's eye-to-camera rotation it is the identity for an exact fit, and the product's
  // angle is the error.
  const Matrix3d eyeFromCamera =
      rotationFromAngleAxis({truth.eyeRotate[0], truth.eyeRotate[1], truth.eyeRotate[2]});
  return rotationAngle(multiply(EyeToCameraRotation(eye), eyeFromCamera)) * kArcminPerRadian;
}

// The samples of one channel on the comparison's grid, and their summary.
void sampleChannelGrid(const RigTruth& truth, const EyeConfig& eye, int channel, const RigComparison& grid,
                       RigChannelComparison& result) {
  const RigChannelChain chain = rigChannelChain(truth, channel);
  EyeChannelView calibrated;
  MakeEyeChannelView(eye, channel, truth.displayWidth, truth.displayHeight, calibrated);
  // A direction the truth cannot show counts as a miss of the whole display.
  const double wholeDisplay = std::max(truth.displayWidth, truth.displayHeight);
  // Samples sit at cell centres: step 8 gives X = 4, 12, 20 and so on.
  for (int32_t row = 0; row < grid.gridRows; ++row) {
    const double Y = (row + 0.5) * grid.step;
    for (int32_t column = 0; column < grid.gridColumns; ++column) {
      const double X = (column + 0.5) * grid.step;
      // Positions outside the channel's fitted area are skipped, so points counts only fitted
      // positions and can differ per channel.
      if (!InEyeViewFittedArea(calibrated, X, Y)) continue;
      RigErrorSample sample;
      sample.column = column;
      sample.row = row;
      // A failed sample is kept as a miss rather than dropped: error[0] becomes the display's
      // larger side (1600 for a 1440 x 1600 display) and the angle 10800 arcmin, which is 180
      // degrees.
      if (!sampleChannel(chain, calibrated, X, Y, sample)) {
        sample.x = X;
        sample.y = Y;
        sample.error[0] = wholeDisplay;
        sample.arcmin = 10800.0;
      }
      result.samples.push_back(sample);
    }
  }
  result.points = static_cast<int32_t>(result.samples.size());
  // The pixel measure of each sample is the length of its error vector.
  summariseGridSamples(result, [](const RigErrorSample& s) { return std::hypot(s.error[0], s.error[1]); });
}

}  // namespace

bool compareRigCalibration(const RigTruth& truth, const EyeConfig& eye, double step, RigComparison& comparison) {
  // Starts from a fresh comparison so that no samples or results from an earlier call remain, even
  // on failure.
  comparison = RigComparison();
  const int32_t width = truth.displayWidth;
  const int32_t height = truth.displayHeight;
  // The negated range also rejects a NaN spacing.
  if (!(step >= 0.5 && step <= std::max(width, height))) {
    std::printf("ERROR:  The comparison grid needs a spacing of 0.5 to %d display pixels.\n", std::max(width, height));
    return false;
  }
  if (!compareProjection(truth, eye, comparison)) return false;
  comparison.eyeToHeadPresent = eye.eye_to_head_present;
  comparison.rotationErrorArcmin = rotationErrorArcmin(truth, eye);
  comparison.step = step;
  // This keeps exactly the cells whose centre lies inside the display. Width 100 and step 8 give
  // ceil(12.5 - 0.5) = 12 columns with the last centre at 92. Width 101 gives ceil(12.125) = 13,
  // whose last centre of 100 is still below 101.
  comparison.gridColumns = static_cast<int32_t>(std::ceil(width / step - 0.5));
  comparison.gridRows = static_cast<int32_t>(std::ceil(height / step - 0.5));
  // Each channel gets its own truth chain, calibrated view and fitted area, but all share one
  // grid.
  for (int c = 0; c < kRigChannelCount; ++c) {
    sampleChannelGrid(truth, eye, c, comparison, comparison.channels[c]);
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
  // Each row prints the calibrated matrix's row on the left and the true row on the right.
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
  // Without eye_to_head the whole true rotation counts as error, so the line becomes a warning.
  if (comparison.eyeToHeadPresent) {
    std::printf("Eye rotation (eye_to_head) off by %.4f arcmin.\n", comparison.rotationErrorArcmin);
  } else {
    std::printf("WARNING:  The calibration holds no eye_to_head: the eye is taken as unrotated, and its rotation of "
                "%.4f arcmin counts as error.\n",
                comparison.rotationErrorArcmin);
  }
}

}  // namespace tessel
