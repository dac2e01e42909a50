#ifndef SARVIN_PROJECTION_FAST_POINT_MAP_H_
#define SARVIN_PROJECTION_FAST_POINT_MAP_H_

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "projection/centre.h"
#include "textio/short_decimal.h"

// The point map of the transformer in double precision, with a bound on how
// far each of its values may lie from the value of ProjectPoint, the 80-bit
// chain. A caller takes a double value only where every real within the
// bound gives the same text (FormatFixedWithin of short_fixed.h), and asks
// the chain for the point otherwise: the text is then the chain's, whichever
// path gave it.
//
// Why the chain cannot simply be run in double: it projects from a centre
// 1e10 away, and the difference of centre and point, and the distance less
// 1e10, lose ten digits. The map is written here so that nothing cancels.
// For a point P, the centre C, the plane n.X + d = 0 and the drawing rows
// M0 (x) and M1 (y), the chain's intersection is
//   Q = P - (n.P + d) (C - P) / (n.(C - P)),
// so that, with alpha = M0.C and beta = n.C fixed for the run,
//   x = M0.P + m3 - (n.P + d) (alpha - M0.P) / (beta - n.P),
// and y the same with M1, alpha' = M1.C and m7. Every difference here is of
// a term of the run's size (about 1e10) and one of the point's: the result
// keeps the relative precision of its terms. The depth is |C - P| - K with
// K = 1e10; with Delta = |C|^2 - K^2 (computed once in 113 bits, it is a
// few units) and N = Delta + |P|^2 - 2 C.P, |C - P|^2 = K^2 + N, so
//   depth = N / (sqrt(K^2 + N) + K),
// a quotient of terms that do not cancel either.
//
// The bound of each value is e0 + e1 R, with R = |Px| + |Py| + |Pz|: the sum
// of a bound on the double computation's distance from the exact map of the
// decimal inputs and a bound on the chain's distance from the same exact
// map. fast_point_map.cpp derives both, step by step beside the code that
// computes e0 and e1.
namespace sarvin {

struct FastPointMap {
  // False where the analysis does not hold for the configuration (a weight
  // row other than 0 0 0 1, a centre not about K away, a ray too near the
  // plane): every point then goes to the chain.
  bool usable = false;
  // The largest |coordinate| taken; beyond it, the chain.
  double limit = 0;
  // The rows of the drawing matrix for x and y, and the plane.
  double mx[4] = {};
  double my[4] = {};
  double n[3] = {};
  double d = 0;
  // M0.C, M1.C and n.C.
  double alphaX = 0;
  double alphaY = 0;
  double beta = 0;
  // The centre, and |C|^2 - K^2.
  double c[3] = {};
  double delta = 0;
  // The bounds of x, y and the depth: e0[i] + e1[i] R.
  double e0[3] = {};
  double e1[3] = {};
};

// The map and the bounds for the point map of the centre, the plane and the
// drawing matrix (PointMapOf builds it with the rest).
FastPointMap FastPointMapOf(const Vec3& centre, const Plane& plane, const Mat4& matrix);

// The decimal as a double: m x 10^-k with 10^-k rounded, so within two
// rounding errors (2^-52 relative) of the decimal. False where m or k is
// beyond what that holds for.
inline constexpr int kMaxFastFraction = 19;
inline constexpr double kFastInverseTen[kMaxFastFraction + 1] = {
    1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
    1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19};

inline bool FastValueOf(const ShortDecimal& decimal, double& value) {
  if (decimal.mantissa > (std::uint64_t{1} << 53) || decimal.fraction > kMaxFastFraction) {
    return false;
  }
  // The mantissa is below 2^63: the signed conversion, one instruction, is
  // the same.
  const double magnitude = static_cast<double>(static_cast<std::int64_t>(decimal.mantissa)) *
                           kFastInverseTen[static_cast<std::size_t>(decimal.fraction)];
  value = decimal.negative ? -magnitude : magnitude;
  return true;
}

// x, y and the depth of the point, and the bound of each. False for a point beyond the limit or a
// map that is not usable. The order of the operations is the one the bounds
// of fast_point_map.cpp count; the arithmetic is double, never contracted
// across steps the analysis counts separately (no -ffast-math; a fused
// multiply-add would round once where two roundings are counted, which only
// narrows the error).
inline bool FastProject(const FastPointMap& f, const double p[3], double value[3],
                        double bound[3]) {
  const double ax = std::fabs(p[0]);
  const double ay = std::fabs(p[1]);
  const double az = std::fabs(p[2]);
  // NaN fails too.
  if (!(ax <= f.limit && ay <= f.limit && az <= f.limit) || !f.usable) return false;
  const double r = (ax + ay) + az;
  const double a = (f.mx[0] * p[0] + f.mx[1] * p[1]) + f.mx[2] * p[2];
  const double b = (f.n[0] * p[0] + f.n[1] * p[1]) + f.n[2] * p[2];
  const double c = (f.my[0] * p[0] + f.my[1] * p[1]) + f.my[2] * p[2];
  const double ratio = (b + f.d) / (f.beta - b);
  value[0] = (a + f.mx[3]) - ratio * (f.alphaX - a);
  value[1] = (c + f.my[3]) - ratio * (f.alphaY - c);
  const double squares = (p[0] * p[0] + p[1] * p[1]) + p[2] * p[2];
  const double towards = (f.c[0] * p[0] + f.c[1] * p[1]) + f.c[2] * p[2];
  const double numerator = (f.delta + squares) - 2 * towards;
  constexpr double kK = static_cast<double>(kCentreDistance);
  // The chain writes the depth's magnitude; |.| moves no value further from
  // the chain's.
  value[2] = std::fabs(numerator / (std::sqrt(kK * kK + numerator) + kK));
  for (int i = 0; i < 3; ++i)
    bound[i] = f.e0[i] + f.e1[i] * r;
  return true;
}

// FastProject of two points at once, the first in the low lane of SSE2
// registers and the second in the high one; taken[i] is FastProject's result
// for point i, and its values and bounds are FastProject's to the bit where
// it is true. Each lane takes FastProject's operations in the same order, and
// SSE2's double addition, subtraction, multiplication, division and square
// root round to nearest as the scalar ones do (no contraction either); the
// absolute values clear the sign bit as fabs does. What a lane that is not
// taken writes has no meaning.
inline void FastProjectTwo(const FastPointMap& f, const double p0[3], const double p1[3],
                           double value0[3], double bound0[3], double value1[3], double bound1[3],
                           bool taken[2]) {
  const __m128d x = _mm_set_pd(p1[0], p0[0]);
  const __m128d y = _mm_set_pd(p1[1], p0[1]);
  const __m128d z = _mm_set_pd(p1[2], p0[2]);
  const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
  const __m128d ax = _mm_and_pd(x, magnitudeBits);
  const __m128d ay = _mm_and_pd(y, magnitudeBits);
  const __m128d az = _mm_and_pd(z, magnitudeBits);
  const __m128d limit = _mm_set1_pd(f.limit);
  // NaN fails too.
  const int within = _mm_movemask_pd(_mm_and_pd(
      _mm_and_pd(_mm_cmple_pd(ax, limit), _mm_cmple_pd(ay, limit)), _mm_cmple_pd(az, limit)));
  taken[0] = f.usable && (within & 1) != 0;
  taken[1] = f.usable && (within & 2) != 0;
  const auto dot = [&](const double w[3]) {
    return _mm_add_pd(
        _mm_add_pd(_mm_mul_pd(_mm_set1_pd(w[0]), x), _mm_mul_pd(_mm_set1_pd(w[1]), y)),
        _mm_mul_pd(_mm_set1_pd(w[2]), z));
  };
  const __m128d r = _mm_add_pd(_mm_add_pd(ax, ay), az);
  const __m128d a = dot(f.mx);
  const __m128d b = dot(f.n);
  const __m128d c = dot(f.my);
  const __m128d ratio =
      _mm_div_pd(_mm_add_pd(b, _mm_set1_pd(f.d)), _mm_sub_pd(_mm_set1_pd(f.beta), b));
  const __m128d vx = _mm_sub_pd(_mm_add_pd(a, _mm_set1_pd(f.mx[3])),
                                _mm_mul_pd(ratio, _mm_sub_pd(_mm_set1_pd(f.alphaX), a)));
  const __m128d vy = _mm_sub_pd(_mm_add_pd(c, _mm_set1_pd(f.my[3])),
                                _mm_mul_pd(ratio, _mm_sub_pd(_mm_set1_pd(f.alphaY), c)));
  const __m128d squares =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z));
  const __m128d towards = dot(f.c);
  const __m128d numerator =
      _mm_sub_pd(_mm_add_pd(_mm_set1_pd(f.delta), squares), _mm_mul_pd(_mm_set1_pd(2), towards));
  constexpr double kK = static_cast<double>(kCentreDistance);
  const __m128d k = _mm_set1_pd(kK);
  const __m128d depth = _mm_and_pd(
      _mm_div_pd(numerator,
                 _mm_add_pd(_mm_sqrt_pd(_mm_add_pd(_mm_set1_pd(kK * kK), numerator)), k)),
      magnitudeBits);
  __m128d bounds[3];
  for (int i = 0; i < 3; ++i)
    bounds[i] = _mm_add_pd(_mm_set1_pd(f.e0[i]), _mm_mul_pd(_mm_set1_pd(f.e1[i]), r));
  const __m128d values[3] = {vx, vy, depth};
  for (int i = 0; i < 3; ++i) {
    _mm_storel_pd(&value0[i], values[i]);
    _mm_storeh_pd(&value1[i], values[i]);
    _mm_storel_pd(&bound0[i], bounds[i]);
    _mm_storeh_pd(&bound1[i], bounds[i]);
  }
}

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_FAST_POINT_MAP_H_
