#include "dxf/entities/conic.h"

#include <algorithm>
#include <cmath>

#include "dxf/entities/ocs.h"
#include "dxf/entities/trig.h"
#include "geometry/angle_remainder.h"
#include "geometry/constants.h"
#include "geometry/vector_ops.h"

namespace sarvin::entities {

namespace {

// A span this close to a whole turn is the whole turn: files hold 2 pi as a
// double, some units in the last place away from the extended value.
constexpr long double kFullTurnTolerance = 1e-14L;
// A normal whose cross products are this small against the axes' lengths is
// no normal: the curve has collapsed into a segment or a point.
constexpr long double kCollapsedNormal = 1e-30L;
// No chord of a flattened curve spans more than a quarter turn of parameter,
// so that even a coarse tolerance keeps the curve's shape.
constexpr long double kMaxFlattenStep = kHalfPi;


// An angle reduced to [0, 2 pi).
long double ReducedAngle(long double a) {
  long double r = AngleRemainder(a, kTwoPi);
  if (r < 0) r += kTwoPi;
  if (r >= kTwoPi) r = 0;
  return r;
}

// The same span in degrees, so that 0 to 360 is a whole turn to the bit.
long double DegreeSpan(long double start, long double end) {
  if (start == end) return 0;
  long double d = AngleRemainder(end - start, 360.0L);
  if (d < 0) d += 360;
  if (d <= 360 * kFullTurnTolerance || d >= 360 - 360 * kFullTurnTolerance) return 360;
  return d;
}

// Writes start and span back as the parameters of e, in the ranges conic.h
// promises.
void SetParams(SpaceEllipse& e, long double start, long double span) {
  if (span >= kTwoPi) {
    e.startParam = 0;
    e.endParam = kTwoPi;
    return;
  }
  e.startParam = ReducedAngle(start);
  if (span == 0) {
    e.endParam = e.startParam;
    return;
  }
  long double end = e.startParam + span;
  if (end > kTwoPi) end -= kTwoPi;
  e.endParam = end;
}

// A unit vector perpendicular to v (v non-zero), from the world axis least
// aligned with it.
Vec3 AnyPerpendicular(Vec3 v) {
  const long double ax = fabsl(v.x), ay = fabsl(v.y), az = fabsl(v.z);
  const Vec3 axis = ax <= ay && ax <= az ? Vec3{1, 0, 0} : ay <= az ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
  const Vec3 p = Cross(v, axis);
  return Scale(p, 1 / Length(p));
}

}  // namespace

Vec3 EllipsePoint(const SpaceEllipse& e, long double t) {
  const Vec3 minor = MinorAxis(e);
  return Add(e.centre, Add(Scale(e.majorAxis, Cos(t)), Scale(minor, Sin(t))));
}

long double ParamSpan(const SpaceEllipse& e) {
  if (e.startParam == e.endParam) return 0;
  long double d = AngleRemainder(e.endParam - e.startParam, kTwoPi);
  if (d < 0) d += kTwoPi;
  if (d <= kFullTurnTolerance || d >= kTwoPi - kFullTurnTolerance) return kTwoPi;
  return d;
}

bool IsFullEllipse(const SpaceEllipse& e) { return ParamSpan(e) == kTwoPi; }

SpaceEllipse CircleToEllipse(Vec3 centreOcs, long double radius, long double startDeg,
                             long double endDeg, Vec3 extrusion) {
  // The OCS x axis as the major axis puts parameter and angle on each other,
  // so the file's angles are the parameters.
  const OcsAxes axes = ArbitraryAxes(extrusion);
  SpaceEllipse e;
  e.centre = OcsToWorld(axes, centreOcs);
  e.majorAxis = Scale(axes.ax, radius);
  e.normal = axes.az;
  e.ratio = 1;
  const long double span = DegreeSpan(startDeg, endDeg);
  SetParams(e, AngleRemainder(startDeg, 360.0L) * kDegToRad,
            span == 360 ? kTwoPi : span * kDegToRad);
  return e;
}

SpaceEllipse EllipseImage(const AffineMap& map, const SpaceEllipse& e) {
  // The image is centre' + cos t a + sin t b with a, b the images of the two
  // semi-axes: conjugate semi-diameters. Its axes are where |cos t a + sin t b|
  // is extreme; with A = a.a, B = b.b, C = a.b that squared length is
  // (A+B)/2 + (A-B)/2 cos 2t + C sin 2t, largest at 2 phi = atan2(2C, A-B)
  // (the singular value decomposition of the 2x2 [a b] in the plane). Then
  // major = p(phi), minor = p(phi + pi/2) and the image of parameter t sits at
  // t - phi, for every t: the identity of cos and sin of a difference.
  const Vec3 a = ApplyToVector(map, e.majorAxis);
  const Vec3 b = ApplyToVector(map, MinorAxis(e));
  const long double A = Dot(a, a);
  const long double B = Dot(b, b);
  const long double C = Dot(a, b);
  const long double phi = 0.5L * Atan2(2 * C, A - B);
  const long double c = Cos(phi);
  const long double s = Sin(phi);
  const Vec3 major = Add(Scale(a, c), Scale(b, s));
  const Vec3 minor = Sub(Scale(b, c), Scale(a, s));

  SpaceEllipse out;
  out.centre = ApplyToPoint(map, e.centre);
  out.majorAxis = major;
  const long double majorLength = Length(major);
  const long double minorLength = Length(minor);
  // The turn from major to minor is the sense of the parameter, mirrored map
  // or not, so their cross product is the normal that keeps it.
  const Vec3 n = Cross(major, minor);
  const long double nLength = Length(n);
  if (majorLength > 0 && nLength > kCollapsedNormal * majorLength * majorLength &&
      minorLength > 0) {
    out.normal = Scale(n, 1 / nLength);
    out.ratio = std::min(minorLength / majorLength, 1.0L);
  } else {
    // Collapsed to a segment (or a point): ratio 0, and a normal that is at
    // least perpendicular to what is left of the major axis.
    out.ratio = 0;
    const Vec3 guess = NormalImage(map, e.normal);
    if (majorLength > 0) {
      const Vec3 unitMajor = Scale(major, 1 / majorLength);
      const Vec3 p = Sub(guess, Scale(unitMajor, Dot(guess, unitMajor)));
      const long double pLength = Length(p);
      out.normal = pLength > kCollapsedNormal * Length(guess) && pLength > 0
                       ? Scale(p, 1 / pLength)
                       : AnyPerpendicular(unitMajor);
    } else {
      const long double gLength = Length(guess);
      out.normal = gLength > 0 ? Scale(guess, 1 / gLength) : Vec3{0, 0, 1};
    }
  }
  const long double span = ParamSpan(e);
  SetParams(out, e.startParam - phi, span);
  return out;
}

SpaceEllipse TurnedOver(const SpaceEllipse& e) {
  // About the opposite normal the point at parameter t is at -t.
  SpaceEllipse out = e;
  out.normal = Scale(e.normal, -1);
  SetParams(out, -e.startParam - ParamSpan(e), ParamSpan(e));
  return out;
}

SpaceEllipse BulgeToEllipse(Vec3 p1Ocs, Vec3 p2Ocs, long double bulge, Vec3 extrusion) {
  const OcsAxes axes = ArbitraryAxes(extrusion);
  // Both ends at the first one's elevation: a polyline has one.
  const Vec3 q1{p1Ocs.x, p1Ocs.y, p1Ocs.z};
  const Vec3 q2{p2Ocs.x, p2Ocs.y, p1Ocs.z};
  const Vec3 chord = Sub(q2, q1);
  const Vec3 mid = Scale(Add(q1, q2), 0.5L);
  SpaceEllipse e;
  e.normal = axes.az;
  if (bulge == 0 || !std::isfinite(bulge)) {
    e.centre = OcsToWorld(axes, mid);
    e.majorAxis = OcsToWorld(axes, Scale(chord, -0.5L));
    e.ratio = 0;
    e.startParam = 0;
    e.endParam = kPi;
    return e;
  }
  // The centre lies off the chord's midpoint, to the left for a positive
  // bulge, by half the chord times cot(included / 2) = (1 - b^2) / (2 b).
  const long double offset = (1 - bulge * bulge) / (4 * bulge);
  const Vec3 left{-chord.y, chord.x, 0};
  const Vec3 centre = Add(mid, Scale(left, offset));
  e.centre = OcsToWorld(axes, centre);
  e.majorAxis = OcsToWorld(axes, Sub(q1, centre));
  e.ratio = 1;
  if (bulge < 0) e.normal = Scale(axes.az, -1);
  const long double included = 4 * Atan(fabsl(bulge));
  e.startParam = 0;
  e.endParam = std::min(included, kTwoPi);
  return e;
}

std::vector<Vec3> FlattenEllipse(const SpaceEllipse& e, long double tolerance) {
  // Over a step d of parameter the chord stays within (1 - cos(d/2)) of the
  // circle it comes from, and the map from that circle to the ellipse
  // stretches nothing by more than the major semi-axis: that bounds the step.
  const long double span = ParamSpan(e);
  const long double major = std::max(Length(e.majorAxis), Length(MinorAxis(e)));
  const int maxSegments = kMaxFlattenPoints - 1;
  int segments = 1;
  if (span > 0 && major > 0) {
    long double step = kMaxFlattenStep;
    if (!(tolerance > 0)) {
      step = 0;
    } else if (tolerance < major) {
      const long double x = 1 - tolerance / major;
      step = std::min(step, x >= 1 ? 0.0L : 2 * Acos(x));
    }
    // The slack keeps a whole number of steps (a full turn in quarters) from
    // gaining a chord by rounding.
    const long double wanted = step > 0 ? ceill(span / step - 1e-12L) : maxSegments;
    segments = !(wanted < maxSegments) ? maxSegments : std::max(1, static_cast<int>(wanted));
  }
  std::vector<Vec3> points;
  points.reserve(segments + 1);
  points.push_back(EllipsePoint(e, e.startParam));
  for (int i = 1; i < segments; ++i) {
    points.push_back(EllipsePoint(e, e.startParam + span * i / segments));
  }
  points.push_back(EllipsePoint(e, e.endParam));
  return points;
}

}  // namespace sarvin::entities
