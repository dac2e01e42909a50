/*
 * Computes distances, angles, directions, planes and line-plane crossings in extended precision,
 * holding no state beyond constant thresholds. UnitDirection feeds PlaneFromNormal, SafeArcCos
 * feeds LinePlaneAngle, and both distance functions feed PointAtDistance. Degenerate input such as
 * coincident points or a parallel line gets a substitute value, with no error signal to the
 * caller.
 */
#include "geometry/vec3.h"

#include <cmath>

namespace sarvin {

namespace {

constexpr long double kUnitThreshold = 1e-7L;
constexpr long double kPointThreshold = 1e-8L;
constexpr long double kLineLengthFloor = 1e-10L;
constexpr long double kParallelThreshold = 1e-7L;

}  // namespace

void RotateVec2(long double x, long double y, long double angle, long double& xOut,
                long double& yOut) {
  const long double c = cosl(angle);
  const long double s = sinl(angle);
  // The sine signs are opposite to those in MatRotationZ: (1, 0) turned by pi/2 becomes (0, -1)
  // here.
  const long double xr = x * c + y * s;
  const long double yr = -x * s + y * c;
  xOut = xr;
  yOut = yr;
}

long double Distance2(long double x1, long double y1, long double x2, long double y2) {
  const long double dx = x2 - x1;
  const long double dy = y2 - y1;
  return sqrtl(dx * dx + dy * dy);
}

long double SafeArcCos(long double x) {
  // Rounding can push a cosine just past +-1; 0 is the agreed answer there,
  // on both sides, rather than a NaN.
  if (fabsl(x) > 1) return 0;
  if (x == 1) return 0;
  if (x == -1) return kPi;
  // The cases above keep the root positive. For x = 0.5 the quotient is about 0.577, its
  // arctangent pi/6, and the result pi/3.
  return kHalfPi - atanl(x / sqrtl(1 - x * x));
}

long double LinePlaneAngle(Vec3 u, Plane plane) {
  const long double s = plane.a * u.x + plane.b * u.y + plane.c * u.z;
  // s is the cosine of the angle to the normal, so its complement is the angle to the plane
  // itself.
  return kHalfPi - SafeArcCos(s);
}

void UnitDirection(Vec3 a, Vec3 b, Vec3& base, Vec3& direction) {
  Vec3 v{b.x - a.x, b.y - a.y, b.z - a.z};
  const long double length = sqrtl(v.x * v.x + v.y * v.y + v.z * v.z);
  // A shorter vector is passed on unscaled, so a caller that needs unit length must rescale it.
  if (length > kUnitThreshold) {
    v.x = v.x / length;
    v.y = v.y / length;
    v.z = v.z / length;
  }
  base = a;
  direction = v;
}

long double Distance3(Vec3 a, Vec3 b) {
  const long double dx = a.x - b.x;
  const long double dy = a.y - b.y;
  const long double dz = a.z - b.z;
  return sqrtl(dx * dx + dy * dy + dz * dz);
}

void PointAtDistance(Vec3 a, Vec3 b, long double s, Vec3& result) {
  s = fabsl(s);
  const long double length = Distance3(a, b);
  if (s <= kPointThreshold || length < kPointThreshold) {
    result = a;
    return;
  }
  // Vertical and horizontal parts apart, so that a point straight above or
  // below a keeps a's x and y to the bit.
  Vec3 r;
  // With a at the origin, b = (3, 0, 4) and s = 10, length is 5 and r.z is 8; below, h = 3 and t =
  // 6 give r.x = 6.
  r.z = (b.z - a.z) * s / length + a.z;
  const long double h = Distance2(a.x, a.y, b.x, b.y);
  if (h <= kPointThreshold) {
    r.x = a.x;
    r.y = a.y;
    result = r;
    return;
  }
  const long double t = s * h / length;
  r.x = (b.x - a.x) * t / h + a.x;
  r.y = (b.y - a.y) * t / h + a.y;
  result = r;
}

void PlaneFromNormal(Vec3 p1, Vec3 p2, Vec3 p3, Plane& plane) {
  Vec3 base;
  Vec3 n;
  UnitDirection(p1, p2, base, n);
  Plane p;
  p.a = n.x;
  p.b = n.y;
  p.c = n.z;
  p.d = -(p.a * p3.x + p.b * p3.y + p.c * p3.z);
  // UnitDirection may have left a very short difference unscaled, so the normal is measured again.
  // Scaling d along with a, b and c keeps the plane through p3.
  const long double m = sqrtl(p.a * p.a + p.b * p.b + p.c * p.c);
  // Coincident p1 and p2 leave no normal at all; the plane z = p3.z is as good
  // an answer as any and keeps every later division finite.
  if (m == 0) {
    plane = Plane{0, 0, 1, -p3.z};
    return;
  }
  const long double k = 1 / m;
  p.a = p.a * k;
  p.b = p.b * k;
  p.c = p.c * k;
  p.d = p.d * k;
  plane = p;
}

void IntersectLinePlane(Vec3 p, Vec3 q, Plane plane, Vec3& result) {
  const long double dx = q.x - p.x;
  const long double dy = q.y - p.y;
  const long double dz = q.z - p.z;
  long double length = sqrtl(dx * dx + dy * dy + dz * dz);
  // If p and q coincide, u becomes zero and so does den, which leads to kNoIntersectionPoint
  // instead of a division by zero.
  if (length < kLineLengthFloor) length = kLineLengthFloor;
  const Vec3 u{dx / length, dy / length, dz / length};
  const long double den = plane.a * u.x + plane.b * u.y + plane.c * u.z;
  const long double num = plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
  if (fabsl(den) <= kParallelThreshold) {
    result = kNoIntersectionPoint;
    return;
  }
  // t is measured backwards along u, hence the minus signs. From p = (0, 0, 10) down to the plane
  // z = 3, num = 7 and den = -1 give t = -7 and a result z of 3.
  const long double t = num / den;
  result = Vec3{p.x - t * u.x, p.y - t * u.y, p.z - t * u.z};
}

void SphericalPoint(long double azimuth, long double zenith, long double radius, Vec3& result) {
  Vec3 r;
  r.x = (radius * sinl(zenith)) * cosl(azimuth);
  r.y = (radius * sinl(zenith)) * sinl(azimuth);
  r.z = radius * cosl(zenith);
  result = r;
}

void PolarAngle(long double x1, long double y1, long double x2, long double y2,
                long double& angle) {
  const long double dx = x2 - x1;
  const long double dy = y2 - y1;
  // Coincident points also end here, with angle 0.
  if (dx >= 0 && dy == 0) {
    angle = 0;
    return;
  }
  if (dx == 0 && dy > 0) {
    angle = kHalfPi;
    return;
  }
  if (dx == 0 && dy < 0) {
    angle = kThreeHalvesPi;
    return;
  }
  // dx is nonzero by now. A zero dy with negative dx gives alpha = 0 and so the angle pi.
  const long double alpha = atanl(fabsl(dy) / fabsl(dx));
  if (dx > 0 && dy > 0) {
    angle = alpha;
  } else if (dx < 0 && dy >= 0) {
    angle = kPi - alpha;
  } else if (dx < 0 && dy < 0) {
    angle = kPi + alpha;
  } else {
    // Reached with dx > 0 and dy < 0: (1, -1) has alpha = pi/4 and gives 7 pi/4.
    angle = kTwoPi - alpha;
  }
}

}  // namespace sarvin
