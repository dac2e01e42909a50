#ifndef SARVIN_DXF_ENTITIES_CONIC_H_
#define SARVIN_DXF_ENTITIES_CONIC_H_

#include <vector>

#include "geometry/affine_map.h"
#include "geometry/vec3.h"
#include "geometry/vector_ops.h"

namespace sarvin::entities {

// An ellipse or elliptical arc in world space, as an ELLIPSE entity holds it:
//   point(t) = centre + cos(t) * majorAxis + sin(t) * ratio * (normal x majorAxis),
// t running from startParam to endParam, counter-clockwise about the normal.
// A full ellipse runs from 0 to 2 pi.
struct SpaceEllipse {
  Vec3 centre;
  Vec3 majorAxis{1, 0, 0};
  Vec3 normal{0, 0, 1};
  long double ratio = 1;
  long double startParam = 0;
  long double endParam = 0;
};

// Parameters: equal start and end make an arc of zero length (the caller
// decides whether an entity read so is a full curve); otherwise the arc runs
// counter-clockwise, wrapping through 2 pi when end < start, and a span within
// rounding of a whole turn is the whole turn. Results keep the start in
// [0, 2 pi) and the end in [0, 2 pi], a full ellipse exactly 0 and 2 pi.
Vec3 EllipsePoint(const SpaceEllipse& e, long double t);
// The semi-minor axis, ratio * |majorAxis| along normal x majorAxis (as readers
// of the format build it, so neither a unit normal nor a perpendicular one is
// assumed); zero when the normal is parallel to the major axis.
inline Vec3 MinorAxis(const SpaceEllipse& e) {
  const Vec3 d = Cross(e.normal, e.majorAxis);
  const long double length = Length(d);
  if (!(length > 0)) return {0, 0, 0};
  return Scale(d, e.ratio * Length(e.majorAxis) / length);
}
// The counter-clockwise span from start to end, in [0, 2 pi].
long double ParamSpan(const SpaceEllipse& e);
// True when the parameters cover the whole turn (within rounding).
bool IsFullEllipse(const SpaceEllipse& e);
// The smallest ratio an ELLIPSE entity may hold.
inline constexpr long double kMinEllipseRatio = 1e-6L;
// True when the curve cannot be written as an ELLIPSE: a zero major axis (a
// point) or a ratio below kMinEllipseRatio (in the limit a segment traversed
// back and forth). Every function here still gives finite, exact points for
// it, so its flattened points (FlattenEllipse) are the way to write it.
inline bool IsDegenerateEllipse(const SpaceEllipse& e) {
  return !(Length(e.majorAxis) > 0) || !(e.ratio >= kMinEllipseRatio);
}

// CIRCLE or ARC: centre in the OCS of the extrusion, angles in degrees as the
// file stores them, the arc counter-clockwise about the extrusion from start to
// end. A full circle: 0 and 360; equal angles an arc of zero length. The
// major axis is the OCS x axis times the radius, so parameters are the angles;
// a zero radius gives a zero major axis (IsDegenerateEllipse).
SpaceEllipse CircleToEllipse(Vec3 centreOcs, long double radius, long double startDeg,
                             long double endDeg, Vec3 extrusion);

// The exact image under an affine map with a non-zero linear determinant, as a
// valid ELLIPSE: majorAxis the longer semi-axis, 0 < ratio <= 1, a unit normal,
// and the parameters renumbered so that the arc runs counter-clockwise about the
// new normal from the image of the start to the image of the end: the image of
// the point at source parameter t is at t - phi for one angle phi, so the span
// is kept and a mirroring map simply turns the normal over. A map that
// collapses the ellipse, or one that flattens it below kMinEllipseRatio, gives
// a degenerate one (IsDegenerateEllipse), never NaN.
SpaceEllipse EllipseImage(const AffineMap& map, const SpaceEllipse& e);

// The same curve about the opposite normal: the parameters renumbered, so
// that it is traced the other way, from the old end to the old start. A flat
// drawing writes an ELLIPSE so, read from +Z.
SpaceEllipse TurnedOver(const SpaceEllipse& e);

// A bulge segment of an LWPOLYLINE or 2-D POLYLINE from p1 to p2 (OCS x and y,
// z the elevation, p1's for both); bulge = tan(included angle / 4), negative
// clockwise. The circular arc in world space through the extrusion's OCS,
// always running from p1 (parameter 0) to p2: a negative bulge gets the
// reversed extrusion as its normal. A zero (or non-finite) bulge is the straight segment, returned
// as a degenerate ellipse of ratio 0 about the midpoint running from p1 at 0 to p2 at pi;
// coincident p1 and p2 give a zero major axis at p1.
SpaceEllipse BulgeToEllipse(Vec3 p1Ocs, Vec3 p2Ocs, long double bulge, Vec3 extrusion);

// Points along the curve from its start to its end, both ends exact, no chord
// farther than tolerance from the curve; at most kMaxFlattenPoints points,
// which decides alone for a tolerance too small (or not positive) to meet.
inline constexpr int kMaxFlattenPoints = 4097;
std::vector<Vec3> FlattenEllipse(const SpaceEllipse& e, long double tolerance);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_CONIC_H_
