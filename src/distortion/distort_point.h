// Evaluation of a lens distortion model at one point.
//
// One formula per kind, templated on the scalar type T: the same code runs in
// double precision (all plain evaluation), in single precision and with the
// solver's automatic-differentiation number (ceres::Jet), where it is the
// `PolyDistorter` policy of the calibration cost functors. Nothing here
// allocates; polynomials are evaluated in Horner form.
//
// DistortPoint(type, nSplineCtrlPts, clampR2, x, y, k, center, r2max):
//   1. With a centre: x -= center[0], y -= center[1].
//   2. DISTORT_DPOLY4_PANELSCALE only: x *= k5, y *= k6. The scaled values
//      stay scaled in the output.
//   3. r2 = x^2 + y^2. The radial argument rho is r2, or min(r2, r2max) when
//      clampR2 is set and the kind is not one of the three tangential kinds.
//      rho feeds only the radial factor; that factor multiplies the unclamped
//      point, and the tangential and tilt terms use the unclamped values.
//   4. The kind's mapping of the centred point (below); most kinds compute a
//      radial factor s and set x *= s, y *= s.
//   5. With a centre: x += center[0], y += center[1].
//   DISTORT_NONE, DISTORT__COUNT and every value outside 1..19 leave the
//   point untouched (the centre is neither subtracted nor added).
//
//   kind                        mapping (kN = coefficient N)
//   1  POLY2_TANGENT            L = 1 + k0 rho + k1 rho^2
//                               x' = x L + 2 k2 x y + k3 (r2 + 2 x^2)
//                               y' = y L + 2 k3 x y + k2 (r2 + 2 y^2)
//   2  POLY3_TANGENT            as 1 with L = 1 + k0 rho + k1 rho^2 + k4 rho^3
//   3  POLY3_TANGENT_SCALED     as 1 with L = (1 + k5) + k0 rho + k1 rho^2 + k4 rho^3
//   4  POLY2                    s = 1 + k0 rho + k1 rho^2
//   5  POLY3                    s = 1 + k0 rho + k1 rho^2 + k2 rho^3
//   6  FOV1                     a = k0 sqrt(rho); s = atan(a) / a
//   7  FOV2                     s = atan(a) / (a (1 + k1 rho^2))
//   8  FOV3                     s = atan(a) / (a (1 + k1 rho^2 + k2 rho^3))
//   9  RPOLY2_1                 s = (1 + k0 rho + k1 rho^2) / (1 + k2 rho)
//   10 RPOLY2_2                 s = (1 + k0 rho + k1 rho^2) / (1 + k2 rho + k3 rho^2)
//   11 DPOLY3                   s = 1 / (1 + k0 rho + k1 rho^2 + k2 rho^3)
//   12 DPOLY3_SCALED            s = 1 / (1 + k0 rho + k1 rho^2 + k2 rho^3) + k3
//   13 DPOLY4_SCALED            s = 1 / (1 + k0 rho + k1 rho^2 + k2 rho^3 + k4 rho^4) + k3
//   14 DPOLY4_PANELSCALE        as 13, after the axis scales of step 2
//   15 DPOLY4_QUADRATIC_TILT    m = 1 / (1 + k0 rho + k1 rho^2 + k2 rho^3 + k4 rho^4)
//                               x' = m x + (k5 + k6 x + k7 y) y
//                               y' = m y + (k8 + k9 y + k10 x') x'   (the tilted x')
//   16 FTHETA                   r = sqrt(rho); s = atan(r) / r
//   17 R1_POLY_4                s = 1 + k0 r + k1 r^2 + k2 r^3 + k3 r^4
//   18 EXTENDED_FTHETA          t = atan(r); s = (t / r)(1 + k0 t^2 + k1 t^4 + k2 t^6 + k3 t^8)
//   19 BSPLINE                  u = rho / r2max; s = EvalUniformBSpline(k, n, u) for u < 1,
//                               beyond it the line through the spline at u = 0.98 and 1:
//                               s = S(1) + (u - 1) (S(1) - S(0.98)) / (1 - 0.98)
//
// The slots are not contiguous by power: the cubic term of kinds 2 and 3 is
// k4 (k2, k3 are the tangential pair), the quartic term of 13 to 15 is k4
// (k3 is the additive scale).
//
// Where a formula is 0/0 its limit is returned: the arctangent ratio
// atan(a)/a is 1 at a = 0 (at the centre, and for kinds 6 to 8 whenever
// k0 = 0, where kinds 7 and 8 give 1 / (1 + k1 rho^2 [+ k2 rho^3])). Near
// a = 0 the ratio comes from its series, so derivatives stay finite and
// exact there too; likewise r = sqrt(rho) of kind 17 carries no derivative
// at rho = 0.
//
// The spline reads at most the first min(nSplineCtrlPts, 16) coefficients
// (and always the first four): evaluation never leaves the 16 coefficients.
#pragma once

#include "distortion/distortion_model.h"

#include <ceres/jet.h>

#include <cmath>
#include <cstdint>

namespace tessel {

// Maps (x, y) in place. `coeffs` holds 16 values; `center` may be null (no
// shift).
template <typename T>
void DistortPoint(Distortion_Type type, int32_t nSplineCtrlPts, bool clampR2, T& x, T& y,
                  const T* coeffs, const T* center, double r2max);

// The model's own evaluation in double precision.
inline void DistortPoint(const Distortion_Model& model, double& x, double& y);

// Uniform cubic B-spline over `count` control values at u in [0, 1]:
// t = (count - 3) u, segment i = floor(t) clamped to at most count - 4 and
// then to at least 0, s = t - i, and the result is the basis
// B0 = (1-s)^3/6, B1 = (3s^3 - 6s^2 + 4)/6, B2 = (-3s^3 + 3s^2 + 3s + 1)/6,
// B3 = s^3/6 applied to controls[i..i+3]. `controls` must hold
// max(count, 4) values.
template <typename T>
T EvalUniformBSpline(const T* controls, int32_t count, const T& u);

// How many leading coefficients the kind's formula reads: k0 ... k(n-1),
// with n as the table above gives it (for DISTORT_BSPLINE the first
// max(4, min(nSplineCtrlPts, 16))). The coefficients after them never
// change the result, so their derivatives are zero. 0 for the kinds that
// leave the point untouched and for FTHETA.
inline int32_t DistortionCoefficientsRead(Distortion_Type type, int32_t nSplineCtrlPts);

// DistortPoint as the calibration cost functors name it in their type.
struct PolyDistorter {};

// ---------------------------------------------------------------------------
// Implementation.

namespace distortion_detail {

inline double ScalarValue(double v) { return v; }
inline float ScalarValue(float v) { return v; }
template <typename S, int N>
inline S ScalarValue(const ceres::Jet<S, N>& v) {
  return v.a;
}

// atan(sqrt(z)) / sqrt(z) = 1 - z/3 + z^2/5 - z^3/7 + ... is used below this
// z. Six terms leave an error under z^6/13 (1e-19 here), so the series meets
// the closed form to double rounding, value and derivative alike.
constexpr double kAtanRatioSeriesLimit = 1e-3;

template <typename T>
T AtanRatioSeries(const T& z) {
  return T(1.0) +
         z * (T(-1.0 / 3.0) + z * (T(1.0 / 5.0) + z * (T(-1.0 / 7.0) + z * (T(1.0 / 9.0) + z * T(-1.0 / 11.0)))));
}

// atan(a) / a with a = k0 sqrt(rho), through z = a^2 = k0^2 rho, which stays
// differentiable where a = 0.
template <typename T>
T AtanRatio(const T& k0, const T& rho) {
  using std::atan;
  using std::sqrt;
  const T z = k0 * k0 * rho;
  if (z < T(kAtanRatioSeriesLimit)) return AtanRatioSeries(z);
  const T a = k0 * sqrt(rho);
  return atan(a) / a;
}

}  // namespace distortion_detail

// One formula per kind; rho is the radial argument, k the 16 coefficients.
namespace distortion_formulas {

// Kinds 1 to 3: the radial term L and the tangential terms on (x, y).
template <typename T>
void Tangential(const T& L, const T& r2, const T* k, T& x, T& y) {
  const T xy = x * y;
  const T xd = x * L + T(2.0) * k[2] * xy + k[3] * (r2 + T(2.0) * x * x);
  const T yd = y * L + T(2.0) * k[3] * xy + k[2] * (r2 + T(2.0) * y * y);
  x = xd;
  y = yd;
}

template <typename T>
T Poly2(const T& rho, const T* k) {
  return T(1.0) + rho * (k[0] + rho * k[1]);
}

template <typename T>
T Poly3(const T& rho, const T* k) {
  return T(1.0) + rho * (k[0] + rho * (k[1] + rho * k[2]));
}

// Kinds 2 and 3: cubic coefficient in k4; `one` is 1 or 1 + k5.
template <typename T>
T Poly3Tangent(const T& one, const T& rho, const T* k) {
  return one + rho * (k[0] + rho * (k[1] + rho * k[4]));
}

template <typename T>
T Fov1(const T& rho, const T* k) {
  return distortion_detail::AtanRatio(k[0], rho);
}

template <typename T>
T Fov2(const T& rho, const T* k) {
  return distortion_detail::AtanRatio(k[0], rho) / (T(1.0) + k[1] * rho * rho);
}

template <typename T>
T Fov3(const T& rho, const T* k) {
  return distortion_detail::AtanRatio(k[0], rho) / (T(1.0) + rho * rho * (k[1] + rho * k[2]));
}

template <typename T>
T RPoly2_1(const T& rho, const T* k) {
  return (T(1.0) + rho * (k[0] + rho * k[1])) / (T(1.0) + rho * k[2]);
}

template <typename T>
T RPoly2_2(const T& rho, const T* k) {
  return (T(1.0) + rho * (k[0] + rho * k[1])) / (T(1.0) + rho * (k[2] + rho * k[3]));
}

template <typename T>
T DPoly3(const T& rho, const T* k) {
  return T(1.0) / (T(1.0) + rho * (k[0] + rho * (k[1] + rho * k[2])));
}

// The reciprocal quartic m of kinds 13 to 15 (quartic coefficient in k4).
template <typename T>
T DPoly4(const T& rho, const T* k) {
  return T(1.0) / (T(1.0) + rho * (k[0] + rho * (k[1] + rho * (k[2] + rho * k[4]))));
}

// Kind 15: y uses the already tilted x.
template <typename T>
void QuadraticTilt(const T& m, const T* k, T& x, T& y) {
  const T xt = m * x + (k[5] + k[6] * x + k[7] * y) * y;
  y = m * y + (k[8] + k[9] * y + k[10] * xt) * xt;
  x = xt;
}

template <typename T>
T FTheta(const T& rho) {
  return distortion_detail::AtanRatio(T(1.0), rho);
}

template <typename T>
T R1Poly4(const T& rho, const T* k) {
  using std::sqrt;
  // sqrt has no derivative at 0; r * x vanishes to second order there, so a
  // constant 0 gives the exact derivatives of the mapping.
  const T r = rho == T(0.0) ? T(0.0) : sqrt(rho);
  return T(1.0) + r * (k[0] + r * (k[1] + r * (k[2] + r * k[3])));
}

template <typename T>
T ExtendedFTheta(const T& rho, const T* k) {
  const T ratio = distortion_detail::AtanRatio(T(1.0), rho);  // theta / r
  const T t2 = ratio * ratio * rho;                              // theta^2
  return ratio * (T(1.0) + t2 * (k[0] + t2 * (k[1] + t2 * (k[2] + t2 * k[3]))));
}

template <typename T>
T BSpline(const T& rho, const T* k, int32_t nSplineCtrlPts, double r2max) {
  const int32_t n = nSplineCtrlPts < kDistortionCoeffCount ? nSplineCtrlPts : kDistortionCoeffCount;
  const T u = rho / T(r2max);
  if (u < T(1.0)) return EvalUniformBSpline(k, n, u);
  const T s1 = EvalUniformBSpline(k, n, T(1.0));
  const T s098 = EvalUniformBSpline(k, n, T(0.98));
  return s1 + (u - T(1.0)) * (s1 - s098) / T(1.0 - 0.98);
}

}  // namespace distortion_formulas

template <typename T>
T EvalUniformBSpline(const T* controls, int32_t count, const T& u) {
  using std::floor;
  const T t = T(double(count) - 3.0) * u;
  // Segment index: floor(t), then at most count - 4, then at least 0. Done in
  // double so that no value of t or count overflows the integer.
  double segment = floor(double(distortion_detail::ScalarValue(t)));
  const double last = double(count) - 4.0;
  if (!(segment < last)) segment = last;
  if (!(segment > 0.0)) segment = 0.0;
  const int32_t i = int32_t(segment);
  const T s = t - T(segment);
  const T& p0 = controls[i];
  const T& p1 = controls[i + 1];
  const T& p2 = controls[i + 2];
  const T& p3 = controls[i + 3];
  const T a0 = T(1.0 / 6.0) * p0 + T(2.0 / 3.0) * p1 + T(1.0 / 6.0) * p2;
  const T a1 = T(-0.5) * p0 + T(0.5) * p2;
  const T a2 = T(0.5) * p0 - p1 + T(0.5) * p2;
  const T a3 = T(-1.0 / 6.0) * p0 + T(0.5) * p1 + T(-0.5) * p2 + T(1.0 / 6.0) * p3;
  return a0 + s * (a1 + s * (a2 + s * a3));
}

template <typename T>
void DistortPoint(Distortion_Type type, int32_t nSplineCtrlPts, bool clampR2, T& x, T& y,
                  const T* coeffs, const T* center, double r2max) {
  namespace f = distortion_formulas;
  if (type < DISTORT_POLY2_TANGENT || type > DISTORT_BSPLINE) return;
  const T* k = coeffs;

  if (center) {
    x -= center[0];
    y -= center[1];
  }
  if (type == DISTORT_DPOLY4_PANELSCALE) {
    x = k[5] * x;
    y = k[6] * y;
  }

  const T r2 = x * x + y * y;
  const bool tangential = type <= DISTORT_POLY3_TANGENT_SCALED;
  T rho = r2;
  if (clampR2 && !tangential && !(T(r2max) > r2)) rho = T(r2max);

  T s(1.0);
  switch (type) {
    case DISTORT_POLY2_TANGENT: f::Tangential(f::Poly2(rho, k), r2, k, x, y); break;
    case DISTORT_POLY3_TANGENT: f::Tangential(f::Poly3Tangent(T(1.0), rho, k), r2, k, x, y); break;
    case DISTORT_POLY3_TANGENT_SCALED: f::Tangential(f::Poly3Tangent(T(1.0) + k[5], rho, k), r2, k, x, y); break;
    case DISTORT_POLY2: s = f::Poly2(rho, k); break;
    case DISTORT_POLY3: s = f::Poly3(rho, k); break;
    case DISTORT_FOV1: s = f::Fov1(rho, k); break;
    case DISTORT_FOV2: s = f::Fov2(rho, k); break;
    case DISTORT_FOV3: s = f::Fov3(rho, k); break;
    case DISTORT_RPOLY2_1: s = f::RPoly2_1(rho, k); break;
    case DISTORT_RPOLY2_2: s = f::RPoly2_2(rho, k); break;
    case DISTORT_DPOLY3: s = f::DPoly3(rho, k); break;
    case DISTORT_DPOLY3_SCALED: s = f::DPoly3(rho, k) + k[3]; break;
    case DISTORT_DPOLY4_SCALED:
    case DISTORT_DPOLY4_PANELSCALE: s = f::DPoly4(rho, k) + k[3]; break;
    case DISTORT_DPOLY4_QUADRATIC_TILT: f::QuadraticTilt(f::DPoly4(rho, k), k, x, y); break;
    case DISTORT_FTHETA: s = f::FTheta(rho); break;
    case DISTORT_R1_POLY_4: s = f::R1Poly4(rho, k); break;
    case DISTORT_EXTENDED_FTHETA: s = f::ExtendedFTheta(rho, k); break;
    case DISTORT_BSPLINE: s = f::BSpline(rho, k, nSplineCtrlPts, r2max); break;
    default: break;
  }
  const bool radial = !tangential && type != DISTORT_DPOLY4_QUADRATIC_TILT;
  if (radial) {
    x = s * x;
    y = s * y;
  }

  if (center) {
    x += center[0];
    y += center[1];
  }
}

inline int32_t DistortionCoefficientsRead(Distortion_Type type, int32_t nSplineCtrlPts) {
  switch (type) {
    case DISTORT_FOV1: return 1;
    case DISTORT_POLY2:
    case DISTORT_FOV2: return 2;
    case DISTORT_POLY3:
    case DISTORT_FOV3:
    case DISTORT_RPOLY2_1:
    case DISTORT_DPOLY3: return 3;
    case DISTORT_POLY2_TANGENT:
    case DISTORT_RPOLY2_2:
    case DISTORT_DPOLY3_SCALED:
    case DISTORT_R1_POLY_4:
    case DISTORT_EXTENDED_FTHETA: return 4;
    case DISTORT_POLY3_TANGENT:
    case DISTORT_DPOLY4_SCALED: return 5;
    case DISTORT_POLY3_TANGENT_SCALED: return 6;
    case DISTORT_DPOLY4_PANELSCALE: return 7;
    case DISTORT_DPOLY4_QUADRATIC_TILT: return 11;
    case DISTORT_BSPLINE: {
      const int32_t n = nSplineCtrlPts < kDistortionCoeffCount ? nSplineCtrlPts : kDistortionCoeffCount;
      return n > 4 ? n : 4;
    }
    default: return 0;
  }
}

inline void DistortPoint(const Distortion_Model& model, double& x, double& y) {
  DistortPoint(model.type, model.nSplineCtrlPts, model.clampR2, x, y, model.coeffs, model.center, model.r2max);
}

}  // namespace tessel
