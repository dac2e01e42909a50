#include "dxf/entities/ocs.h"

#include <cmath>

#include "geometry/vector_ops.h"

namespace sarvin::entities {

namespace {

// The format's own threshold: below it in both x and y the extrusion is "near
// the world Z axis" and the OCS x axis is taken from world Y instead of world Z.
constexpr long double kArbitraryAxisLimit = 1.0L / 64.0L;
// How far a unit extrusion may stray from (0,0,1) and still be the world's:
// a few units in the last place of a double, the precision files are written in.
constexpr long double kWorldExtrusionTolerance = 1e-12L;

// A division by a length of exactly one gives its dividend to the bit: a
// vector already unit (an extrusion an image normal is, often) is kept as it
// is, with no division.
Vec3 Normalised(Vec3 v) {
  const long double length = sqrtl(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 1) return v;
  return {v.x / length, v.y / length, v.z / length};
}

// The extrusion as a unit vector; nothing usable (zero, infinite, NaN) is the
// default (0,0,1), as a missing 210 group would be.
Vec3 UnitExtrusion(Vec3 e) {
  const long double length = sqrtl(e.x * e.x + e.y * e.y + e.z * e.z);
  if (!(length > 0) || !std::isfinite(length)) return {0, 0, 1};
  if (length == 1) return e;
  return {e.x / length, e.y / length, e.z / length};
}

// The same value to the bit, its signed zeros and all: only then are the
// axes computed from it the same. (Compared as reals, which the processor
// loads straight from where they have just been stored.)
bool Identical(long double a, long double b) {
  return a == b && std::signbit(a) == std::signbit(b);
}
bool Identical(Vec3 a, Vec3 b) {
  return Identical(a.x, b.x) && Identical(a.y, b.y) && Identical(a.z, b.z);
}

OcsAxes ComputedAxes(Vec3 extrusion) {
  const Vec3 az = UnitExtrusion(extrusion);
  OcsAxes axes;
  if (IsWorldExtrusion(az)) return axes;
  const Vec3 ax = fabsl(az.x) < kArbitraryAxisLimit && fabsl(az.y) < kArbitraryAxisLimit
                      ? Normalised(Cross(Vec3{0, 1, 0}, az))
                      : Normalised(Cross(Vec3{0, 0, 1}, az));
  axes.ax = ax;
  axes.ay = Normalised(Cross(az, ax));
  axes.az = az;
  axes.world = false;
  return axes;
}

// The axes of the last few extrusions: the pieces written for one source ask
// again and again for the axes of one image plane, the image of the world's
// plane among them, between the planes of texts that are each their own.
struct AxesCache {
  static constexpr unsigned kSize = 4;
  Vec3 extrusion[kSize] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  OcsAxes axes[kSize];
  unsigned next = 0;
};

}  // namespace

OcsAxes ComputedArbitraryAxes(Vec3 extrusion) {
  thread_local AxesCache cache;
  for (unsigned k = 0; k < AxesCache::kSize; ++k) {
    if (Identical(extrusion, cache.extrusion[k])) return cache.axes[k];
  }
  const unsigned k = cache.next;
  cache.next = (k + 1) % AxesCache::kSize;
  cache.axes[k] = ComputedAxes(extrusion);
  cache.extrusion[k] = extrusion;
  return cache.axes[k];
}

bool IsWorldExtrusion(Vec3 extrusion) {
  if (IsExactlyWorldZ(extrusion)) return true;
  // A component this large against the sum of all three is far beyond the
  // tolerance whatever the length: no square root needed to say no (within
  // the magnitudes whose squares neither overflow nor vanish, where the
  // length would count as no extrusion).
  const long double sum = fabsl(extrusion.x) + fabsl(extrusion.y) + fabsl(extrusion.z);
  if (sum < 1e2000L && sum > 1e-2000L && (fabsl(extrusion.x) > 2 * kWorldExtrusionTolerance * sum ||
                        fabsl(extrusion.y) > 2 * kWorldExtrusionTolerance * sum)) {
    return false;
  }
  const Vec3 e = UnitExtrusion(extrusion);
  return fabsl(e.x) <= kWorldExtrusionTolerance && fabsl(e.y) <= kWorldExtrusionTolerance &&
         e.z > 0;
}

Vec3 ExtrusionImage(const AffineMap& map, Vec3 extrusion) {
  // A flat drawing is read from +Z: a plane figure mirrored by the map keeps
  // (0,0,1) and its points say the rest.
  if (IsFlatMap(map)) return {0, 0, 1};
  const OcsAxes a = ArbitraryAxes(extrusion);
  const Vec3 n = Cross(ApplyToVector(map, a.ax), ApplyToVector(map, a.ay));
  const long double length = sqrtl(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0) || !std::isfinite(length)) return {0, 0, 1};
  return {n.x / length, n.y / length, n.z / length};
}

Vec3 NormalImage(const AffineMap& map, Vec3 n) {
  const auto& m = map.m;
  const Vec3 c0{m[0][0], m[1][0], m[2][0]};
  const Vec3 c1{m[0][1], m[1][1], m[2][1]};
  const Vec3 c2{m[0][2], m[1][2], m[2][2]};
  const Vec3 r = Add(Add(Scale(Cross(c1, c2), n.x), Scale(Cross(c2, c0), n.y)),
                     Scale(Cross(c0, c1), n.z));
  return LinearDeterminant(map) < 0 ? Scale(r, -1) : r;
}

}  // namespace sarvin::entities
