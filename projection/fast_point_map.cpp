#include "projection/fast_point_map.h"

#include <algorithm>
#include <cmath>

namespace sarvin {

namespace {

// ----- What the bounds rest on
//
// Rounding to nearest, with unit roundoff u = 2^-53 for double and
// e = 2^-64 for the extended reals of the chain, gives fl(a op b) =
// (a op b)(1 + t), |t| <= u (or e), for +, -, *, / and sqrt, where no
// result leaves the normal range (none does: every magnitude below lies
// between 1e-19 times a coordinate and 1e21). gamma(k) = k u / (1 - k u)
// bounds the product of k such factors less one.
//
// A sum of products whose factors carry relative errors, evaluated by
// rounded products and sums, is off by at most gamma(k) times the same sum
// of the products' magnitudes, where k counts the factors' errors and the
// roundings each product passes through (Higham, Accuracy and Stability of
// Numerical Algorithms, 3.1). The bounds below name that sum of magnitudes
// "abs" and bound it through R = |Px| + |Py| + |Pz|: sum |w_i| |P_i| <=
// |w|max R.
//
// Every bound is an affine function of R: where two R-dependent factors
// meet in a product, one of them is taken at the largest R (3 limit) and
// stays a constant. Each function is therefore exactly e0 + e1 R, and two
// evaluations give e0 and e1.
//
// Exactness reference: the map of the exact decimal values of the
// coordinates, in real arithmetic, with the run's 80-bit constants as they
// are (centre, plane, matrix). Both paths are bounded against it; the
// bound of a value is the sum of the two.

constexpr long double kU = 0x1p-53L;
constexpr long double kE = 0x1p-64L;
constexpr long double kK = kCentreDistance;

long double Gamma(int k, long double unit) {
  return k * unit / (1 - k * unit);
}

// Half the spacing of the extended reals in the binade of y > 0: the
// largest rounding error of any real of magnitude at most y. The chain's
// depth is bounded by these rather than by e |v|, up to twice tighter.
long double HalfSpacing(long double y) {
  int exponent = 0;
  frexpl(y, &exponent);  // y = f 2^exponent, f in [1/2, 1)
  return ldexpl(1.0L, exponent - 1 - 64);
}

long double MaxAbs3(long double a, long double b, long double c) {
  return std::max({fabsl(a), fabsl(b), fabsl(c)});
}

// The run's quantities the bounds need.
struct Setting {
  long double c[3];
  long double centre;    // |C|
  long double n[3];
  long double nMax;      // |n|max
  long double nNorm;     // |n|
  long double d;
  long double beta;      // n.C, as the double path gets it
  long double betaError; // its distance from the exact n.C
  long double pMax;      // the limit of a coordinate
  long double rMax;      // 3 pMax, the largest R
};

// ----- The double path (FastProject), one row of the matrix
//
// Inputs: P~_i = fl(m 10^-k~) = P_i (1 + t), |t| <= gamma(2). Constants:
// each w~ = fl(w) = w (1 + t), |t| <= u, from the 80-bit w; alpha~ and
// beta~ are the doubles of M0.C and n.C computed in 80 bits, which are
// within gamma_e(3) sum |w_i| |C_i| of the exact products.
//
//   a~ = fl(M0~.P~): each product has 2 (P~) + 1 (w~) + 1 (product) + 2
//        (sums) factors: |a~ - a| <= gamma(6) abs_a, abs_a <= |M0|max R.
//   b~ = fl(n~.P~): the same with n.
//   s~ = fl(b~ + d~): |s~ - s| <= gamma(7) (|n|max R + |d|) = Es.
//   g~ = fl(beta~ - b~): |g~ - g| <= u |g| + (1 + u)(|beta~ - beta| +
//        |b~ - b|) = Eg, with |g| <= |beta| + |n|max R; |g| >= gmin =
//        |beta| - |n|max rMax.
//   r~ = fl(s~ / g~): s~/g~ - s/g = ((s~ - s) g - s (g~ - g)) / (g g~), so
//        |r~ - r| <= (1 + u)(Es + |r| Eg) / (gmin - Eg) + u |r| = Er, with
//        |r| <= (|n|max R + |d|) / gmin.
//   h~ = fl(alpha~ - a~): |h~ - h| <= u hmax + (1 + u)(|alpha~ - alpha| +
//        |a~ - a|) = Eh, hmax = |alpha| + |M0|max R.
//   fl(r~ h~): |r~ h~ - r h| <= Er (hmax + Eh) + |r| Eh; with the rounding,
//        Erh = (1 + u)(that) + u |r| hmax.
//   e~ = fl(a~ + m3~): |e~ - (a + m3)| <= u (abs_a + |m3|) + (1 + u)(|a~ -
//        a| + u |m3|) = Ee (the sum's rounding is of at most abs_a + |m3|
//        plus the errors, which the (1 + u) covers).
//   x~ = fl(e~ - fl(r~ h~)): |x~ - x| <= u |x| + (1 + u)(Ee + Erh), with
//        |x| <= abs_a + |m3| + |r| hmax.
//
// In the products |r| hmax, |r| Eh and Er hmax the ratio hmax / gmin and
// Eh, Eg are taken at rMax (constants), the other factor at R.
long double DoubleRowBound(const Setting& s, const long double w[4], long double alpha,
                           long double alphaError, long double r) {
  const long double u = kU;
  const long double wMax = MaxAbs3(w[0], w[1], w[2]);
  const long double gMin = fabsl(s.beta) - s.betaError - s.nMax * s.rMax;
  const auto errorOfDot = [&](long double wm, long double at) { return Gamma(6, u) * wm * at; };
  const long double errorBCap = errorOfDot(s.nMax, s.rMax);
  const long double es = Gamma(7, u) * (s.nMax * r + fabsl(s.d));
  const long double betaOff = s.betaError + u * (fabsl(s.beta) + s.betaError);
  // Eg appears only beside |r| or in the divisor: at rMax.
  const long double egCap =
      u * (fabsl(s.beta) + s.nMax * s.rMax) + (1 + u) * (betaOff + errorBCap);
  const long double ratio = (s.nMax * r + fabsl(s.d)) / gMin;  // bounds |r|
  const long double er = (1 + u) * (es + ratio * egCap) / (gMin - egCap) + u * ratio;
  const long double errorA = errorOfDot(wMax, r);
  const long double errorACap = errorOfDot(wMax, s.rMax);
  const long double alphaOff = alphaError + u * (fabsl(alpha) + alphaError);
  const long double hMaxCap = fabsl(alpha) + alphaError + wMax * s.rMax;
  const long double ehCap = u * hMaxCap + (1 + u) * (alphaOff + errorACap);
  // |r| hmax <= (|n|max R + |d|) hMaxCap / gmin; Er hmax likewise.
  const long double rhMax = ratio * hMaxCap;
  const long double erh =
      (1 + u) * (er * (hMaxCap + ehCap) + ratio * ehCap) + u * rhMax;
  const long double absA = wMax * r;
  const long double ee = u * (absA + fabsl(w[3])) + (1 + u) * (errorA + u * fabsl(w[3]));
  const long double xMax = absA + fabsl(w[3]) + rhMax;
  return u * xMax + (1 + u) * (ee + erh);
}

// ----- The chain (ProjectPoint), one row of the matrix
//
// Inputs: p^_i = P_i (1 + t), |t| <= e (one rounded division).
//   D^_i = fl(C_i - p^_i): |D^_i - D_i| <= e |P_i| + e (|C_i| + |P_i|)(1 + e);
//        summed, e1 = e (sum |C_i| + (2 + e) R) bounds |D^ - D|.
//   The unit vector: |D^/|D^| - D/|D|| <= 2 e1 / |D|, |D| >= Lmin = |C| -
//        rMax. The length L^ = |D^| (1 + l), |l| <= gamma_e(4) (three
//        squares and two sums, gamma_e(3) under the root, then the root's
//        rounding), and u^_i = fl(D^_i / L^) adds gamma_e(6) relative: |u^
//        - u| <= 2 e1 / Lmin + gamma_e(6) = Eu.
//   den^ = fl(n.u^): |den^ - n.u^| <= gamma_e(3) |n| |u^|, |n.u^ - n.u| <=
//        |n| Eu: Eden = gamma_e(3) |n| (1 + Eu) + |n| Eu. |den| >= denmin
//        = (|beta| - |n| rMax) / (|C| + rMax).
//   num^ = fl(((a p^x + b p^y) + c p^z) + d): |num^ - s| <= gamma_e(5)
//        (|n|max R + |d|) = Es.
//   t^ = fl(num^ / den^): |t^ - t| <= (1 + e)(Es + |t| Eden) / (denmin -
//        Eden) + e |t| = Et, |t| <= (|n|max R + |d|) / denmin.
//   q^_i = fl(p^_i - fl(t^ u^_i)), Q_i = P_i - t u_i: |q^_i - Q_i| <=
//        |p^_i - P_i| + |t^ - t| |u^_i| + |t| |u^_i - u_i| + e |t^ u^_i| +
//        e |q^_i|. Summed over i, with sum |u^_i| <= sqrt(3)(1 + Eu):
//        EQ = e R + sqrt(3) (Et (1 + Eu) + |t| Eu + e (|t| + Et)(1 + Eu))
//             + e (R (1 + e) + sqrt(3)(|t| + Et)(1 + Eu)(1 + e)),
//        and sum |q^_i| <= R + sqrt(3) |t| + EQ = Q1.
//   x^ = fl(fl(fl(fl(m0 q^x) + m1 q^y) + m2 q^z) + m3): |x^ - x| <= |M0|max
//        EQ + gamma_e(4) (|M0|max Q1 + |m3|).
// Eu and Eden are taken at rMax where they multiply |t|.
long double ChainRowBound(const Setting& s, const long double w[4], long double r) {
  const long double e = kE;
  const long double wMax = MaxAbs3(w[0], w[1], w[2]);
  const long double sumC = fabsl(s.c[0]) + fabsl(s.c[1]) + fabsl(s.c[2]);
  const long double lMin = s.centre - s.rMax;
  const auto eu = [&](long double at) {
    return 2 * e * (sumC + (2 + e) * at) / lMin + Gamma(6, e);
  };
  const long double euCap = eu(s.rMax);
  const long double edenCap = Gamma(3, e) * s.nNorm * (1 + euCap) + s.nNorm * euCap;
  const long double denMin =
      (fabsl(s.beta) - s.betaError - s.nNorm * s.rMax) / (s.centre + 1 + s.rMax);
  const long double es = Gamma(5, e) * (s.nMax * r + fabsl(s.d));
  const long double t = (s.nMax * r + fabsl(s.d)) / denMin;
  const long double et = (1 + e) * (es + t * edenCap) / (denMin - edenCap) + e * t;
  const long double root3 = 1.7320508075688773L;
  const long double eq = e * r +
                         root3 * (et * (1 + euCap) + t * euCap + e * (t + et) * (1 + euCap)) +
                         e * (r * (1 + e) + root3 * (t + et) * (1 + euCap) * (1 + e));
  const long double q1 = r + root3 * t + eq;
  return wMax * eq + Gamma(4, e) * (wMax * q1 + fabsl(w[3]));
}

// ----- The depth of the double path
//
//   pp~ = fl(|P~|^2): factors 2 gamma(2), product and 2 sums: gamma(7) |P|^2,
//        and |P|^2 <= R^2 <= R rMax.
//   cp~ = fl(C~.P~): gamma(6) sum |C_i| |P_i| <= gamma(6) |C|max R.
//   Delta~: Delta in 113 bits is off by at most 2^-110 (|C|^2 + K^2) (three
//        squares and three sums); the double by u |Delta| more: EDelta.
//   N~ = fl(fl(Delta~ + pp~) - 2 cp~) (the doubling is exact): |N~ - N| <=
//        u Nabs + (1 + u)(u (|Delta| + EDelta + R rMax + Epp) + EDelta +
//        Epp + 2 Ecp) = EN, Nabs = |Delta| + R rMax + 2 |C|max R + the
//        errors.
//   T~ = fl(K^2 + N~) (K^2 = 1e20 is a double): |T~ - L^2| <= EN + u (Lmax^2
//        + EN) = ET, with L = |C - P|, Lmax = |C| + rMax.
//   fl(sqrt(T~)): |sqrt(T~) - L| <= ET / (sqrt(T~) + L) <= ET / Lmin (since
//        sqrt(T~) + L >= Lmin for ET below Lmin^2), and the root's rounding
//        u (Lmax + ET / Lmin): EL.
//   U~ = fl(L~ + K): |U~ - (L + K)| <= EL + u (Lmax + K + EL) = EU.
//   z~ = fl(N~ / U~), z = N / (L + K): |z~ - z| <= (1 + u)(EN + |z| EU) /
//        (Lmin + K - EU) + u |z|, with |z| = |L - K| <= ||C| - K| + R.
// EU is taken at rMax where it multiplies |z|.
long double DoubleDepthBound(const Setting& s, long double deltaValue, long double r) {
  const long double u = kU;
  const long double cMax = MaxAbs3(s.c[0], s.c[1], s.c[2]);
  const long double lMin = s.centre - s.rMax;
  const long double lMax = s.centre + s.rMax;
  const long double eDelta =
      0x1p-110L * (s.centre * s.centre + kK * kK) * (1 + u) + (u + 2 * kE) * fabsl(deltaValue);
  const auto en = [&](long double at) {
    const long double epp = Gamma(7, u) * at * s.rMax;
    const long double ecp = Gamma(6, u) * cMax * at;
    const long double nAbs =
        fabsl(deltaValue) + at * s.rMax + 2 * cMax * at + eDelta + epp + 2 * ecp;
    return u * (1 + 2 * u) * nAbs +
           (1 + u) * (u * (fabsl(deltaValue) + eDelta + at * s.rMax + epp) + eDelta + epp +
                      2 * ecp);
  };
  const auto eu = [&](long double at) {
    const long double et = en(at) + u * (lMax * lMax + en(at));
    const long double el = et / lMin + u * (lMax + et / lMin);
    return el + u * (lMax + kK + el);
  };
  const long double euCap = eu(s.rMax);
  // |C| here is the 80-bit root, within 1e-8 of the exact one.
  const long double z = fabsl(s.centre - kK) + 1e-8L + r;
  return (1 + u) * (en(r) + z * euCap) / (lMin + kK - euCap) + u * z;
}

// ----- The depth of the chain
//
// The chain's depth is L^ - K, exact (L^ and K are within a factor of two),
// so its error is |L^ - L|, and it is bounded by half spacings, not by
// relative errors: the centre's coordinates are near 1e10, where the
// spacing of the extended reals is 2^-31 to 2^-30, and these steps are the
// whole error. For |P_i| <= pMax, |D_i| <= Dmax_i = |C_i| + pMax:
//   D^_i = fl(C_i - p^_i): off by at most h(Dmax_i) + e |P_i| (the rounding
//        and the input's), where h is HalfSpacing; the length moves by u.e
//        for a move e of D, with |u_i| <= Dmax_i / Lmin, plus |e|^2 / Lmin
//        at most: Ed = sum (Dmax_i / Lmin) h(Dmax_i) + e R max(Dmax_i) /
//        Lmin + second order.
//   The squares, the two sums and the root: the sum S of the rounded
//        squares is off from |D^|^2 by at most h(Dmax_x^2) + h(Dmax_y^2) +
//        h(Dmax_z^2) + h(Dmax_x^2 + Dmax_y^2) + h(sum Dmax^2) = ES, so its
//        root from |D^| by ES / (2 Lmin'), Lmin' = Lmin less Ed; the root's
//        rounding is at most h(Lmax).
// The second-order terms are below 1e-25 for the run's sizes; 1e-20 more
// covers them.
long double ChainDepthBound(const Setting& s, long double r) {
  const long double e = kE;
  const long double lMin = s.centre - std::sqrt(3.0L) * s.pMax;
  const long double lMax = s.centre + std::sqrt(3.0L) * s.pMax;
  long double dMax[3];
  long double ed = 0;
  long double largest = 0;
  for (int i = 0; i < 3; ++i) {
    dMax[i] = (fabsl(s.c[i]) + s.pMax) * (1 + 8 * e);
    ed += dMax[i] / lMin * HalfSpacing(dMax[i]);
    largest = std::max(largest, dMax[i]);
  }
  ed += e * r * largest / lMin;
  // The rounded squares and sums may exceed the squares of the bounds by
  // their own roundings: 1 + 8e covers those.
  const long double sx = dMax[0] * dMax[0] * (1 + 8 * e);
  const long double sy = dMax[1] * dMax[1] * (1 + 8 * e);
  const long double sz = dMax[2] * dMax[2] * (1 + 8 * e);
  const long double es = HalfSpacing(sx) + HalfSpacing(sy) + HalfSpacing(sz) +
                         HalfSpacing((sx + sy) * (1 + 8 * e)) +
                         HalfSpacing((sx + sy + sz) * (1 + 8 * e));
  return ed + es / (2 * (lMin - 1)) + HalfSpacing(lMax + 1) + 1e-20L;
}

// Rounds a bound up to a double, with room for the rounding of the bound's
// own arithmetic (some hundred operations in 80 bits) and of e0 + e1 R in
// double with R~ for R (R <= R~ (1 + 5u)).
double Upward(long double bound) {
  return static_cast<double>(bound * (1 + 0x1p-40L));
}

}  // namespace

FastPointMap FastPointMapOf(const Vec3& centre, const Plane& plane, const Mat4& matrix) {
  FastPointMap f;
  // Coordinates beyond 2^20 go to the chain: the bounds are then well
  // inside the six decimals, and the half spacings of the centre's binades
  // hold over the whole range in nearly every configuration.
  constexpr long double kLimit = 0x1p20L;
  const long double* e = matrix.e;
  if (e[12] != 0 || e[13] != 0 || e[14] != 0 || e[15] != 1) return f;

  Setting s{};
  s.c[0] = centre.x;
  s.c[1] = centre.y;
  s.c[2] = centre.z;
  s.centre = sqrtl(s.c[0] * s.c[0] + s.c[1] * s.c[1] + s.c[2] * s.c[2]);
  if (!(fabsl(s.centre - kK) < 1e3L)) return f;
  s.n[0] = plane.a;
  s.n[1] = plane.b;
  s.n[2] = plane.c;
  s.nMax = MaxAbs3(s.n[0], s.n[1], s.n[2]);
  s.nNorm = sqrtl(s.n[0] * s.n[0] + s.n[1] * s.n[1] + s.n[2] * s.n[2]) * (1 + 4 * kE);
  s.d = plane.d;
  s.pMax = kLimit;
  s.rMax = 3 * kLimit;
  const auto dot80 = [&](const long double w[3]) {
    return (w[0] * s.c[0] + w[1] * s.c[1]) + w[2] * s.c[2];
  };
  const auto dotError = [&](const long double w[3]) {
    return Gamma(3, kE) *
           (fabsl(w[0] * s.c[0]) + fabsl(w[1] * s.c[1]) + fabsl(w[2] * s.c[2])) * (1 + 4 * kE);
  };
  s.beta = dot80(s.n);
  s.betaError = dotError(s.n);
  const long double rowX[4] = {e[0], e[1], e[2], e[3]};
  const long double rowY[4] = {e[4], e[5], e[6], e[7]};
  const long double alphaX = dot80(rowX);
  const long double alphaY = dot80(rowY);

  // The chain takes its plain path for every point within the limit: the
  // length is far above 1, the weight is exactly 1 (the last row is 0 0 0
  // 1), and |den^| stays above its threshold of 1e-3 (denmin less its error,
  // as in ChainRowBound).
  const long double denMin =
      (fabsl(s.beta) - s.betaError - s.nNorm * s.rMax) / (s.centre + 1 + s.rMax);
  if (!(denMin > 2e-3L)) return f;
  if (!(fabsl(s.beta) > 4 * s.nMax * s.rMax)) return f;

  // |C|^2 - K^2 in 113 bits: the squares of 64-bit significands and their
  // sums, each rounded once.
  const __float128 cx = s.c[0];
  const __float128 cy = s.c[1];
  const __float128 cz = s.c[2];
  const __float128 kk = kK;
  const long double delta = static_cast<long double>(((cx * cx + cy * cy) + cz * cz) - kk * kk);

  for (int i = 0; i < 4; ++i) {
    f.mx[i] = static_cast<double>(rowX[i]);
    f.my[i] = static_cast<double>(rowY[i]);
  }
  for (int i = 0; i < 3; ++i) {
    f.n[i] = static_cast<double>(s.n[i]);
    f.c[i] = static_cast<double>(s.c[i]);
  }
  f.d = static_cast<double>(s.d);
  f.alphaX = static_cast<double>(alphaX);
  f.alphaY = static_cast<double>(alphaY);
  f.beta = static_cast<double>(s.beta);
  f.delta = static_cast<double>(delta);
  // A double coordinate at most this stands for a decimal at most kLimit.
  f.limit = static_cast<double>(kLimit * (1 - 0x1p-40L));

  const auto xBound = [&](long double r) {
    return DoubleRowBound(s, rowX, alphaX, dotError(rowX), r) + ChainRowBound(s, rowX, r);
  };
  const auto yBound = [&](long double r) {
    return DoubleRowBound(s, rowY, alphaY, dotError(rowY), r) + ChainRowBound(s, rowY, r);
  };
  const auto depthBound = [&](long double r) {
    return DoubleDepthBound(s, delta, r) + ChainDepthBound(s, r);
  };
  const auto affine = [&](auto bound, int i) {
    const long double at0 = bound(0.0L);
    f.e0[i] = Upward(at0);
    f.e1[i] = Upward((bound(s.rMax) - at0) / s.rMax);
  };
  affine(xBound, 0);
  affine(yBound, 1);
  affine(depthBound, 2);
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(f.e0[i]) || !std::isfinite(f.e1[i])) return f;
  }
  f.usable = true;
  return f;
}

}  // namespace sarvin
