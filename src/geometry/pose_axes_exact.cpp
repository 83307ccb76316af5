#include "geometry/pose_axes_exact.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace tessel {

namespace {

constexpr int kSteps = 6;
// Weight of the residual that keeps the length of the quaternion near its
// start: it only decides the length where the axes do not (rotations close
// to the identity).
constexpr double kLengthWeight = 1e-9;
// How far the values tried lie from the refined quaternion: a few units of
// the last place of the axes in double precision.
constexpr double kWindow = 1e-15;
constexpr int kMaxPerSide = 32;
constexpr size_t kMaxCandidates = size_t(1) << 16;

bool sameBits(const Vec3d& a, const Vec3d& b) { return std::memcmp(&a, &b, sizeof(Vec3d)) == 0; }

bool hasExactAxes(const Quatf& q, const Vec3d& plusX, const Vec3d& plusZ) {
  RigidPose pose;
  pose.rotation = q;
  Vec3d position, x, z;
  axesFromPose(pose, position, x, z);
  return sameBits(x, plusX) && sameBits(z, plusZ);
}

// Solves the 4 x 4 system n x = n[.][4] in place by elimination with partial
// pivoting; false when it is singular.
bool solve4(double n[4][5], double x[4]) {
  for (int i = 0; i < 4; ++i) {
    int pivot = i;
    for (int k = i + 1; k < 4; ++k) {
      if (std::fabs(n[k][i]) > std::fabs(n[pivot][i])) pivot = k;
    }
    if (!(std::fabs(n[pivot][i]) > 0.0)) return false;
    for (int j = 0; j < 5; ++j) std::swap(n[i][j], n[pivot][j]);
    for (int k = 0; k < 4; ++k) {
      if (k == i) continue;
      const double f = n[k][i] / n[i][i];
      for (int j = i; j < 5; ++j) n[k][j] -= f * n[i][j];
    }
  }
  for (int i = 0; i < 4; ++i) x[i] = n[i][4] / n[i][i];
  return true;
}

// Gauss-Newton on X(q) = plusX, Z(q) = plusZ with
//   X = (1 - 2(y^2 + z^2), 2(wz + xy), 2(xz - wy)),
//   Z = (2(wy + xz), 2(yz - wx), 1 - 2(x^2 + y^2)).
void refine(double q[4], const Vec3d& plusX, const Vec3d& plusZ) {
  const double startLength = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  for (int step = 0; step < kSteps; ++step) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const Quatd qd{x, y, z, w};
    const Vec3d X = quatRotate(qd, Vec3d{1.0, 0.0, 0.0});
    const Vec3d Z = quatRotate(qd, Vec3d{0.0, 0.0, 1.0});
    const double r[7] = {X.x - plusX.x, X.y - plusX.y, X.z - plusX.z, Z.x - plusZ.x, Z.y - plusZ.y, Z.z - plusZ.z,
                         kLengthWeight * (x * x + y * y + z * z + w * w - startLength)};
    const double j[7][4] = {{0.0, -4 * y, -4 * z, 0.0},
                            {2 * y, 2 * x, 2 * w, 2 * z},
                            {2 * z, -2 * w, 2 * x, -2 * y},
                            {2 * z, 2 * w, 2 * x, 2 * y},
                            {-2 * w, 2 * z, 2 * y, -2 * x},
                            {-4 * x, -4 * y, 0.0, 0.0},
                            {kLengthWeight * 2 * x, kLengthWeight * 2 * y, kLengthWeight * 2 * z,
                             kLengthWeight * 2 * w}};
    double n[4][5] = {};
    for (int a = 0; a < 4; ++a) {
      for (int k = 0; k < 7; ++k) {
        for (int b = 0; b < 4; ++b) n[a][b] += j[k][a] * j[k][b];
        n[a][4] -= j[k][a] * r[k];
      }
    }
    double delta[4];
    if (!solve4(n, delta)) return;
    for (int i = 0; i < 4; ++i) q[i] += delta[i];
  }
}

// The single-precision value nearest to v and its two neighbours, 0, and
// for a v away from 0 the further values within kWindow of it (at most
// kMaxPerSide on each side).
std::vector<float> valuesAround(double v) {
  const float rounded = static_cast<float>(v);
  std::vector<float> values = {rounded, 0.0f};
  const bool wide = std::fabs(v) > kWindow;
  for (const float direction : {INFINITY, -INFINITY}) {
    float next = rounded;
    for (int i = 0; i < kMaxPerSide; ++i) {
      next = std::nextafter(next, direction);
      if (i > 0 && (!wide || std::fabs(next - v) > kWindow)) break;
      values.push_back(next);
    }
  }
  return values;
}

}  // namespace

bool quaternionWithExactAxes(const Quatf& built, const Vec3d& plusX, const Vec3d& plusZ, Quatf& exact) {
  if (hasExactAxes(built, plusX, plusZ)) {
    exact = built;
    return true;
  }
  double q[4] = {built.x, built.y, built.z, built.w};
  refine(q, plusX, plusZ);
  std::vector<float> choices[4];
  size_t combinations = 1;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(q[i])) return false;
    choices[i] = valuesAround(q[i]);
    combinations *= choices[i].size();
  }
  if (combinations > kMaxCandidates) return false;
  for (const float x : choices[0]) {
    for (const float y : choices[1]) {
      for (const float z : choices[2]) {
        for (const float w : choices[3]) {
          if (hasExactAxes(Quatf{x, y, z, w}, plusX, plusZ)) {
            exact = Quatf{x, y, z, w};
            return true;
          }
        }
      }
    }
  }
  return false;
}

}  // namespace tessel
