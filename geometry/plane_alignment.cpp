#include "geometry/plane_alignment.h"

#include <cmath>

namespace sarvin {

namespace {

constexpr long double kCrossFloor = 1e-30L;
constexpr long double kNormalFloor = 1e-8L;
constexpr long double kHorizontalThreshold = 1e-4L;
constexpr long double kProbeAngleThreshold = 0.001L;
constexpr long double kProbeHeightThreshold = 0.001L;

constexpr Plane kPlaneXY{0, 0, 1, 0};
constexpr Vec3 kProbeStart1{21.234L, 64.678L, 182.451L};
constexpr Vec3 kProbeShift1{-100.34L, 103.45L, -200.98L};
constexpr Vec3 kProbeStart2{-9.478L, -3.568L, 19.987L};
constexpr Vec3 kProbeShift2{123.76L, -80.31L, 30.11L};

}  // namespace

void PlanesIntersection(Plane first, Plane second, Vec3& point, Vec3& direction) {
  const long double a1 = first.a, b1 = first.b, c1 = first.c, d1 = first.d;
  const long double a2 = second.a, b2 = second.b, c2 = second.c, d2 = second.d;
  const Vec3 cross{b1 * c2 - b2 * c1, c1 * a2 - c2 * a1, a1 * b2 - a2 * b1};
  long double s = cross.x * cross.x + cross.y * cross.y + cross.z * cross.z;
  if (s < kCrossFloor) s = kCrossFloor;
  const long double q = 1 / s;
  const long double u = d1 * c2 - c1 * d2;
  const long double v = d1 * b2 - b1 * d2;
  const long double w = a1 * d2 - a2 * d1;
  const Vec3 p{(cross.y * u - cross.z * v) * q, -(cross.x * u + cross.z * w) * q,
               (cross.x * v + cross.y * w) * q};
  const long double rootQ = sqrtl(q);
  point = p;
  direction = Vec3{cross.x * rootQ, cross.y * rootQ, cross.z * rootQ};
}

long double AngleBetweenNormals(Plane first, Plane second) {
  const long double dot = first.a * second.a + first.b * second.b + first.c * second.c;
  const long double p = (second.a * second.a + second.b * second.b + second.c * second.c) *
                        (first.a * first.a + first.b * first.b + first.c * first.c);
  if (fabsl(p) < kNormalFloor) return 0;
  return SafeArcCos(dot / sqrtl(p));
}

RotationSense ProbeRotationSense(Plane plane, Vec3 linePoint, Vec3 lineDirection, long double theta,
                                 Mat4& toXY) {
  // A point of the plane 100 away from the common line, across it. The wrong
  // sense lifts it by 100 * |sin(2 theta)|, which tells the senses apart unless
  // the plane is within about 5e-6 radians of vertical, where either sense lays
  // it within the tolerance.
  const Vec3 across{plane.b * lineDirection.z - plane.c * lineDirection.y,
                    plane.c * lineDirection.x - plane.a * lineDirection.z,
                    plane.a * lineDirection.y - plane.b * lineDirection.x};
  const Vec3 offLine{linePoint.x + 100 * across.x, linePoint.y + 100 * across.y,
                     linePoint.z + 100 * across.z};

  // Every probe line is parallel to one fixed plane, so for planes near that
  // one no pair ever qualifies: the search is bounded, and past the bound the
  // point across the common line serves as the probe point.
  Vec3 p1 = kProbeStart1;
  Vec3 p2 = kProbeStart2;
  bool found = false;
  for (int shifts = 1; shifts <= kMaxProbeShifts && !found; ++shifts) {
    p1 = Vec3{p1.x + kProbeShift1.x, p1.y + kProbeShift1.y, p1.z + kProbeShift1.z};
    p2 = Vec3{p2.x + kProbeShift2.x, p2.y + kProbeShift2.y, p2.z + kProbeShift2.z};
    Vec3 base;
    Vec3 u;
    UnitDirection(p1, p2, base, u);
    found = fabsl(LinePlaneAngle(u, plane)) > kProbeAngleThreshold;
  }
  Vec3 probe = offLine;
  if (found) IntersectLinePlane(p1, p2, plane, probe);

  MatRotationAboutAxis(linePoint, lineDirection, theta, toXY);
  Vec3 movedProbe;
  TransformPoint(toXY, probe, movedProbe);
  // A probe pair whose line crosses the plane close to z = 0 gives a point on
  // or near the common line, which either sense leaves near z = 0; the point
  // across the line has to come down as well before the sense counts as right.
  Vec3 movedOffLine;
  TransformPoint(toXY, offLine, movedOffLine);
  const bool right = fabsl(movedProbe.z) <= kProbeHeightThreshold &&
                     fabsl(movedOffLine.z) <= kProbeHeightThreshold;
  return right ? RotationSense::kRight : RotationSense::kWrong;
}

void AlignPlaneToXY(Plane plane, Mat4& toXY) {
  if (fabsl(plane.a) < kHorizontalThreshold && fabsl(plane.b) < kHorizontalThreshold) {
    Vec3 crossing;
    IntersectLinePlane(Vec3{0, 0, 10}, Vec3{0, 0, 0}, plane, crossing);
    MatTranslation(0, 0, -crossing.z, toXY);
    return;
  }
  Vec3 linePoint;
  Vec3 lineDirection;
  PlanesIntersection(kPlaneXY, plane, linePoint, lineDirection);
  long double theta = AngleBetweenNormals(kPlaneXY, plane);
  if (ProbeRotationSense(plane, linePoint, lineDirection, theta, toXY) == RotationSense::kWrong) {
    theta = -theta;
    ProbeRotationSense(plane, linePoint, lineDirection, theta, toXY);
  }
}

}  // namespace sarvin
